#!/usr/bin/env python3
"""Nodes on loopback sync a development chain from the node that imported it: a second node connected to it
reaches the same tip, a third that joins later catches up, and a restart keeps the tip."""

import sys
import time

from framework import FunctionalTest, check, wait_until

BLOCKS = 1000
SYNC_TIMEOUT = 600


class SyncTest(FunctionalTest):
    def run_test(self):
        chain, printed = self.write_devchain(BLOCKS, timeout=SYNC_TIMEOUT)
        tip = printed["tip"]
        source = self.add_node().import_chain(chain, timeout=SYNC_TIMEOUT)
        check(source.rpc("getbestblockhash") == tip, "the importing node is not at the written tip")

        def synced(node):
            def at_tip():
                check(node.running(), "node%d exited while syncing" % node.index)
                try:
                    return node.rpc("getbestblockhash") == tip
                except OSError:
                    return False
            return at_tip

        started = time.monotonic()
        second = self.add_node().start(["-connect=127.0.0.1:%d" % source.port])
        second.wait_for_rpc()
        wait_until(synced(second), SYNC_TIMEOUT, "node1 to sync the chain")
        seconds = time.monotonic() - started
        print("synced %d blocks in %.1f s (%.0f blocks/s)" % (BLOCKS, seconds, BLOCKS / seconds))

        third = self.add_node().start(["-connect=127.0.0.1:%d" % second.port])
        third.wait_for_rpc()
        wait_until(synced(third), SYNC_TIMEOUT, "node2 to catch up through node1")

        check(second.stop() == 0, "node1 did not stop cleanly")
        second.start(["-connect=127.0.0.1:%d" % source.port])
        second.wait_for_rpc()
        check(second.rpc("getblockcount") == BLOCKS, "the restart lost the tip")
        for node in (source, second, third):
            check(node.stop() == 0, "node%d did not stop cleanly" % node.index)


if __name__ == "__main__":
    sys.exit(SyncTest().main())
