#!/usr/bin/env python3
"""A node killed with SIGKILL in the middle of a sync keeps an intact chain: the restart loads a tip no higher
than the one it had, on the chain it was syncing, catches up from its peer, and loads the same wallet with its
default key."""

import os
import re
import signal
import sys

from framework import FunctionalTest, check, wait_until

BLOCKS = 1000
# Killed once it holds this many blocks, well before the tip.
KILL_AT = 100
SYNC_TIMEOUT = 600
WALLET_FIGURES = ("setKeyPool.size()", "mapWallet.size()", "mapAddressBook.size()")


def logged_number(log, pattern, start=0):
    """The number of the last match of pattern (one group) in the log after start."""
    matches = re.findall(pattern, log[start:])
    check(matches, "no %r in the log" % pattern)
    return int(matches[-1])


def stopped(pid):
    """Whether every thread of the process has stopped (a SIGSTOP takes effect some time after it was sent)."""
    task_dir = "/proc/%d/task" % pid
    for task in os.listdir(task_dir):
        try:
            with open(os.path.join(task_dir, task, "stat")) as f:
                # The state follows the parenthesised command name, which may hold spaces.
                if f.read().rsplit(")", 1)[1].split()[0] not in ("T", "t"):
                    return False
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return True


def wallet_summary(log, start):
    return {name: logged_number(log, re.escape(name) + r" = (\d+)\n", start) for name in WALLET_FIGURES}


class CrashTest(FunctionalTest):
    def run_test(self):
        chain, printed = self.write_devchain(BLOCKS, timeout=SYNC_TIMEOUT)
        tip = printed["tip"]
        source = self.add_node().import_chain(chain, timeout=SYNC_TIMEOUT)
        connect = "-connect=127.0.0.1:%d" % source.port

        # -debug logs every new tip, so the height the node had when it was frozen can be read from its log.
        node = self.add_node().start([connect, "-debug"])
        node.wait_for_log("Done loading\n")
        first_wallet = wallet_summary(node.log(), 0)
        node.wait_for_rpc()

        def syncing():
            check(node.running(), "the syncing node exited")
            return node.rpc("getblockcount") >= KILL_AT

        wait_until(syncing, SYNC_TIMEOUT, "node1 to hold %d blocks" % KILL_AT)
        # Frozen first, so that the log holds its last tip when the kill comes.
        node.send_signal(signal.SIGSTOP)
        wait_until(lambda: stopped(node.process.pid), what="node1 to stop")
        killed_height = logged_number(node.log(), r"SetBestChain: new best=\w+  height=(\d+)")
        node.send_signal(signal.SIGKILL)
        node.wait_for_exit()
        check(killed_height < BLOCKS, "the sync had ended before the kill (height %d)" % killed_height)

        mark = len(node.log())
        node.start([connect])
        node.wait_for_log("Done loading\n", start=mark, timeout=SYNC_TIMEOUT)
        log = node.log()
        loaded = logged_number(log, r"nBestHeight = (\d+)\n", mark)
        # The block being connected at the freeze may have been stored before its line was logged.
        check(loaded <= killed_height + 1, "the restart loaded height %d, above the %d it had" % (loaded, killed_height))
        check(wallet_summary(log, mark) == first_wallet, "the wallet came back changed: %s, was %s" %
              (wallet_summary(log, mark), first_wallet))
        check("Performing wallet upgrade to " not in log[mark:], "the restart took the wallet for a new one")
        print("killed at height %d, restarted at %d" % (killed_height, loaded))

        node.wait_for_rpc()
        wait_until(lambda: node.rpc("getbestblockhash") == tip, SYNC_TIMEOUT, "node1 to catch up after the kill")
        check(node.rpc("getblockhash", loaded) == source.rpc("getblockhash", loaded),
              "the tip loaded after the kill is not a block of the chain")
        check(node.stop() == 0, "the restarted node did not stop cleanly")
        check(source.stop() == 0, "the source node did not stop cleanly")


if __name__ == "__main__":
    sys.exit(CrashTest().main())
