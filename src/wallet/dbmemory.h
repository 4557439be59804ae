// Berkeley DB's own heap use. Its page buffers (a split builds pages in a scratch buffer and copies them whole)
// reach the files with whatever their free space held, and it frees the buffers in which it built log records
// without wiping them: a private key written once could so reappear in the free space of another page, or of a
// file rewritten to be rid of it. With this allocator every block Berkeley DB takes comes zeroed and every block
// it gives back is wiped first.
#pragma once

// Installs the allocator for every Berkeley DB call of the process; later calls do nothing. The blocks remain
// the C library's, so blocks taken before the install are released correctly after it.
void InstallWipingDbAllocator();
