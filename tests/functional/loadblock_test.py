#!/usr/bin/env python3
"""-loadblock imports a 1,000-block development chain written by tovalint-devchain and ends the process with
status 0 after an orderly stop; a restart keeps the tip. A -loadblock file that is missing, holds no block or
only blocks the node has is named on standard error and the run exits 1; a stop request during the import still
ends in order with status 0; a disk that is too full stops the import at its first block, with status 1 and
without filling the disk, and the node imports the file once there is room; a bootstrap.dat is imported once and
renamed."""

import ctypes
import os
import shutil
import signal
import subprocess
import sys

from framework import FunctionalTest, check

BLOCKS = 1000
# The small disk: room for the node's files, and then filled up to leave less than the node's reserve of 50 MiB.
SMALL_DISK_BYTES = 96 << 20
FREE_BYTES_LEFT = 40 << 20
CLONE_NEWNS = 0x00020000


def private_tmpfs(path, size):
    """Mounts a file system of the given size on path, seen only by this process and its children (a mount
    namespace of its own); false where that cannot be done (not root)."""
    if os.geteuid() != 0:
        return False
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        return False
    if subprocess.run(["mount", "--make-rprivate", "/"], capture_output=True).returncode != 0:
        return False
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tovalint-test", path],
                          capture_output=True).returncode == 0
# Generous for sanitizer builds, where an import of the chain takes tens of seconds.
IMPORT_TIMEOUT = 120.0


class LoadBlockTest(FunctionalTest):
    def check_full_disk(self, chain):
        """A node whose data directory is on a file system with less free space than the node keeps in reserve:
        the disk-space check refuses the first block, the import stops there (no orphans, nothing counted) and
        the run exits 1 after its orderly stop. With room again, the same file imports whole."""
        disk = os.path.join(self.tmpdir, "small-disk")
        os.makedirs(disk)
        if not private_tmpfs(disk, SMALL_DISK_BYTES):
            print("no private file system can be mounted here: the full disk is not tested")
            return
        try:
            node = self.add_node()
            node.datadir = disk
            node.start()
            node.wait_for_log("Done loading\n")
            check(node.stop() == 0, "the first start on the small disk did not stop cleanly")
            filler = os.path.join(disk, "filler")
            usage = os.statvfs(disk)
            with open(filler, "wb") as f:
                f.write(b"\0" * (usage.f_bavail * usage.f_frsize - FREE_BYTES_LEFT))

            start = len(node.log())
            node.start(["-loadblock=" + chain])
            status = node.wait_for_exit(IMPORT_TIMEOUT)
            log = node.log()[start:]
            check(status == 1, "the import on a full disk exited with %d" % status)
            lines = node.stderr().split("\n")
            check(lines[0] == "Tovalint: Warning: Disk space is low!", "full disk: %r on standard error" % lines)
            check(lines[1] == "Tovalint: The import of the -loadblock file %s stopped early, after 0 blocks" % chain,
                  "full disk: %r on standard error" % lines)
            check("Loaded 0 blocks from external file" in log, "the import counted blocks it did not accept")
            check("ORPHAN BLOCK" not in log, "the import went on after the refusal")
            check("Tovalint exited\n\n" in log, "no orderly stop after the full disk")

            os.remove(filler)
            open(node.stderr_path, "w").close()
            start = len(node.log())
            node.start(["-loadblock=" + chain])
            check(node.wait_for_exit(IMPORT_TIMEOUT) == 0, "the import with room again did not exit 0")
            check("Loaded %d blocks from external file" % BLOCKS in node.log()[start:], "the import was not whole")
            check(node.stderr() == "", "the import with room said %r" % node.stderr())
            print("a full disk stopped the import at its first block; with room again it imported %d" % BLOCKS)
        finally:
            for node in self.nodes:
                node.stop()
            subprocess.run(["umount", disk], capture_output=True)

    def run_test(self):
        chain = os.path.join(self.tmpdir, "chain.dat")
        out = self.run_program([self.options.devchain, str(BLOCKS), chain], timeout=IMPORT_TIMEOUT)
        check("blocks %d\n" % BLOCKS in out, "tovalint-devchain wrote no %d-block chain: %r" % (BLOCKS, out))

        # Import, then the orderly stop and status 0. The stop leaves the address file of an earlier run as it
        # was: the import runs before the addresses are read, so there are none to save.
        node = self.add_node().start()
        node.wait_for_log("Done loading\n")
        check(node.stop() == 0, "the first start did not stop cleanly")
        with open(os.path.join(node.netdir, "peers.dat"), "rb") as f:
            peers = f.read()
        start = len(node.log())
        node.start(["-loadblock=" + chain])
        status = node.wait_for_exit(IMPORT_TIMEOUT)
        check(status == 0, "the import exited with %d" % status)
        log = node.log()[start:]
        check("Tovalint exited\n\n" in log, "the import ended without the orderly stop")
        check("Done loading" not in log, "the import went on to a running node")
        check(not os.path.exists(node.pid_path), "the pid file outlived the import")
        with open(os.path.join(node.netdir, "peers.dat"), "rb") as f:
            check(f.read() == peers, "the import's stop rewrote peers.dat")

        # A restart keeps the imported tip.
        start = len(node.log())
        node.start()
        node.wait_for_log("Done loading\n", start=start)
        check("nBestHeight = %d\n" % BLOCKS in node.log()[start:], "the restart lost the imported tip")
        node.wait_for_rpc()
        check(node.rpc("getblockcount") == BLOCKS, "getblockcount is not %d" % BLOCKS)
        tip = [line.split()[1] for line in out.splitlines() if line.startswith("tip ")]
        check(tip and node.rpc("getbestblockhash") == tip[0], "the best block is not the generator's tip")
        check(node.stop() == 0, "the restarted node did not stop cleanly")

        # Files that import nothing are named on standard error, and the run exits 1 after its orderly stop: a
        # missing file, one without a block record, and one whose blocks the node has already. The good file
        # beside them is still imported.
        missing = os.path.join(self.tmpdir, "missing.dat")
        junk = os.path.join(self.tmpdir, "junk.dat")
        with open(junk, "wb") as f:
            f.write(b"no block here\n" * 1000)
        for files, node_given, first in (
                ([missing], None, "Tovalint: Cannot open the -loadblock file %s: No such file or directory" % missing),
                ([self.tmpdir], None, "Tovalint: Cannot open the -loadblock file %s: Is a directory" % self.tmpdir),
                ([junk], None, "Tovalint: The -loadblock file %s holds no block records" % junk),
                ([chain], node, "Tovalint: No block imported from the -loadblock file %s: none of its %d block "
                                "records was accepted" % (chain, BLOCKS)),
                ([missing, chain], None, "Tovalint: Cannot open the -loadblock file %s: No such file or directory"
                                         % missing)):
            importer = node_given or self.add_node()
            start = len(importer.log())
            importer.start(["-loadblock=" + name for name in files])
            status = importer.wait_for_exit(IMPORT_TIMEOUT)
            check(status == 1, "%s: the import exited with %d, not 1" % (files, status))
            check(importer.stderr().split("\n")[0] == first, "%s: %r on standard error" % (files, importer.stderr()))
            check("Tovalint exited\n\n" in importer.log()[start:], "%s: no orderly stop" % files)
            open(importer.stderr_path, "w").close()
        check("Loaded %d blocks from external file" % BLOCKS in importer.log(), "the file beside a missing one")

        # A stop request while importing (or just after): status 0 and the orderly stop either way.
        stopped = self.add_node().start(["-loadblock=" + chain])
        stopped.wait_for_log(" block index ")
        stopped.send_signal(signal.SIGTERM)
        check(stopped.wait_for_exit(IMPORT_TIMEOUT) == 0, "a stop during the import did not exit 0")
        check("Tovalint exited\n\n" in stopped.log(), "no orderly stop after a stop during the import")

        self.check_full_disk(chain)

        # bootstrap.dat in the data directory is imported at start-up and then renamed; an import cut short by a
        # stop request keeps the file for the next start, which imports the rest. Whenever the stop comes, a
        # renamed file was imported whole.
        cut = self.add_node()
        os.makedirs(cut.netdir, exist_ok=True)
        shutil.copyfile(chain, os.path.join(cut.netdir, "bootstrap.dat"))
        cut.start()
        cut.wait_for_log(" block index ")
        cut.send_signal(signal.SIGTERM)
        check(cut.wait_for_exit(IMPORT_TIMEOUT) == 0, "a stop during the bootstrap import did not exit 0")
        whole = "Loaded %d blocks from external file" % BLOCKS in cut.log()
        renamed = os.path.exists(os.path.join(cut.netdir, "bootstrap.dat.old"))
        check(whole or not renamed, "bootstrap.dat renamed after a partial import")
        check(renamed != os.path.exists(os.path.join(cut.netdir, "bootstrap.dat")),
              "bootstrap.dat both kept and renamed, or neither")
        if not renamed:
            start = len(cut.log())
            cut.start()
            cut.wait_for_log("Done loading\n", timeout=IMPORT_TIMEOUT, start=start)
            check("nBestHeight = %d\n" % BLOCKS in cut.log()[start:], "the next start did not finish the import")
            check(os.path.exists(os.path.join(cut.netdir, "bootstrap.dat.old")), "the finished import kept its name")


if __name__ == "__main__":
    sys.exit(LoadBlockTest().main())
