#!/usr/bin/env python3
"""A first start creates the wallet with its key pool and default address; a kill -9 right after it took the default
key from the pool loses no key record; a restart loads the same file; a wallet file that cannot be salvaged stops the start with its
message."""

import os
import re
import signal
import sys

from framework import FunctionalTest, check
from walletfiles import check_unsalvageable


def summary(log, start=0):
    """The wallet's summary figures logged after position start."""
    figures = {}
    for name in ("setKeyPool.size()", "mapWallet.size()", "mapAddressBook.size()"):
        match = re.compile(re.escape(name) + r" = (\d+)\n").search(log, start)
        check(match is not None, "no %s line after position %d" % (name, start))
        figures[name] = int(match.group(1))
    return figures


def check_same_wallet(node, first, when):
    """The node starts again on its wallet file without a first run's upgrade, loads the figures of the first start
    and stops cleanly."""
    mark = len(node.log())
    node.start()
    node.wait_for_log("Done loading\n", start=mark)
    log = node.log()
    check("Performing wallet upgrade to " not in log[mark:], "the start %s upgraded the wallet again" % when)
    check(summary(log, mark) == first, "the start %s loaded other wallet figures: %s" % (when, summary(log, mark)))
    check(node.stop() == 0, "the node did not stop cleanly %s" % when)


class WalletTest(FunctionalTest):
    def run_test(self):
        node = self.add_node().start()
        node.wait_for_log("Done loading\n")
        log = node.log()
        loading = log.find("Loading wallet...\n")
        check(loading >= 0 and log.find(" wallet ", loading) > loading, "no wallet load lines")
        check("Performing wallet upgrade to " in log, "a first run upgrades the new file")
        first = summary(log, loading)
        check(first["setKeyPool.size()"] > 0, "the first run made no key pool: %s" % first)
        check(first["mapAddressBook.size()"] == 1, "the default address is not labelled: %s" % first)
        wallet_path = os.path.join(node.netdir, "wallet.dat")
        check(os.path.exists(wallet_path), "no wallet.dat after the first start")

        # Killed right after the first run took its default key from the pool: the environment's log brings
        # back every record at the next start.
        node.send_signal(signal.SIGKILL)
        node.wait_for_exit()
        check_same_wallet(node, first, "after the kill")

        # Stopped in order, the same file comes back again: no new default key, no upgrade, the same pool.
        check_same_wallet(node, first, "after the stop")

        # A file that is no database at all cannot be salvaged.
        check_unsalvageable(self, "wallet.dat", b"not a wallet" * 1000)


if __name__ == "__main__":
    sys.exit(WalletTest().main())
