#!/usr/bin/env python3
"""A node whose block index lies on a disk that fills up while it syncs: the first write LevelDB refuses stops the
node by itself, in order and with exit status 1, with the reason on standard error and in the log, instead of
leaving it running stuck at its height. The small disk is a tmpfs mounted in a mount namespace of the node's own, so it goes with the process;
without the rights for that (not root) the test passes without running."""

import os
import shutil
import subprocess
import sys

from framework import FunctionalTest, Node, check, wait_until

BLOCKS = 600
# A few index records per block: the disk is full long before the last block.
INDEX_DISK = "96k"
MESSAGE = "Error: writing the block index failed ("
ADVICE = ("). Tovalint is shutting down: free some disk space or repair the disk, then start it again.")


class SmallIndexDiskNode(Node):
    """A node whose "txleveldb" folder is a tmpfs of INDEX_DISK, mounted in a mount namespace of its own."""

    def args(self, extra):
        index = os.path.join(self.netdir, "txleveldb")
        os.makedirs(index, exist_ok=True)
        return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                'mount -t tmpfs -o size=%s tmpfs "$0" && exec "$@"' % INDEX_DISK, index] + super().args(extra)


def can_mount():
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                            "mount -t tmpfs -o size=4k tmpfs /mnt"], capture_output=True)
    return probe.returncode == 0


class IndexDiskTest(FunctionalTest):
    def run_test(self):
        if not can_mount():
            print("skipped: mounting a tmpfs in a mount namespace needs root")
            return
        chain, printed = self.write_devchain(BLOCKS)
        source = self.add_node().import_chain(chain)
        check(source.rpc("getbestblockhash") == printed["tip"], "the importing node is not at the written tip")

        node = SmallIndexDiskNode(len(self.nodes), self.options.tovalintd,
                                  os.path.join(self.tmpdir, "node%d" % len(self.nodes)))
        self.nodes.append(node)
        node.start(["-connect=127.0.0.1:%d" % source.port])
        status = node.wait_for_exit(120)
        stderr = node.stderr()
        log = node.log()
        check(MESSAGE in stderr and ADVICE in stderr, "standard error does not say why the node stopped: %r" % stderr)
        check("No space left on device" in stderr, "the disk's own error is not named: %r" % stderr)
        check("*** " + MESSAGE in log, "the log does not say why the node stopped")
        check("LevelDB" in log and "failure" in log, "the refused write itself is not logged")
        check(status == 1, "the node that stopped for the full disk did not exit with status 1 (status %d)" % status)
        # It stopped part of the way: the disk held the first blocks only.
        check("Done loading" in log, "the node did not get as far as running")
        check(source.stop() == 0, "the source node did not stop cleanly")


if __name__ == "__main__":
    sys.exit(IndexDiskTest().main())
