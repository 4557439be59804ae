// Secure messaging for the fuzz targets that reach it through the chain or the commands: enabled as the node's
// start-up enables it, only without its threads, and forgotten again with its files.
#pragma once

// The options file, the local keys of the main wallet (if any) and the bucket store read, and the flag set.
void EnableSecureMsgWithoutThreads();

// The flag cleared, the threads ended (if smsgenable started them), the buckets and local keys dropped, the key
// directory closed, and the key directory, the bucket store and the options file removed from the data directory.
void ForgetSecureMsg();
