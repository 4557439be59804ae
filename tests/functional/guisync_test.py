#!/usr/bin/env python3
"""The node inside tovalint-qt works as tovalintd's does: it syncs a 5,000-block development chain from a tovalintd
peer and then stakes a block with its wallet's coins, which the peer takes. While it syncs, the window stays
responsive: the program's event-loop probe (TOVALINT_EVENT_LOOP_PROBE) writes the longest gap of each second, and
the longest gap during the sync stays under 100 ms. The figures are printed. A sanitizer build syncs 1,000 blocks
and only reports its gap: its instrumented interface thread is no measure of the program's."""

import os
import sys
import time

from framework import check, wait_for_staked_block, wait_until
from guiframework import MAIN_WINDOW, GuiTest, sanitized

FULL_BLOCKS = 5000
SANITIZED_BLOCKS = 1000
LONGEST_GAP_MS = 100
SYNC_TIMEOUT = 600
STAKE_TIMEOUT = 120


def probe_lines(path):
    """(UTC milliseconds, longest gap in ms) of each second the probe reported."""
    try:
        with open(path) as f:
            return [tuple(int(x) for x in line.split()) for line in f if len(line.split()) == 2]
    except FileNotFoundError:
        return []


class GuiSyncTest(GuiTest):
    def run_test(self):
        is_sanitized = sanitized(self.options.qt)
        blocks = SANITIZED_BLOCKS if is_sanitized else FULL_BLOCKS
        wallet = self.add_gui_node()
        peer = self.add_node()

        # The program's first run makes its wallet; the chain writer pays one of its keys.
        wallet.start(["-staking=0"])
        wallet.wait_for_rpc(120)
        address = wallet.rpc("getnewaddress")
        key = wallet.rpc("dumpprivkey", address)
        wallet.rpc("stop")
        check(wallet.wait_for_exit(60) == 0, "the program's first run did not stop with status 0")

        chain, written = self.write_devchain(blocks, key, timeout=300)
        peer.import_chain(chain, timeout=600)
        check(peer.rpc("getblockcount") == blocks, "the peer did not import the chain")

        probe = os.path.join(self.tmpdir, "event-loop-gaps.txt")
        wallet.environment = dict(wallet.environment, TOVALINT_EVENT_LOOP_PROBE=probe)
        wallet.start(["-connect=127.0.0.1:%d" % peer.port, "-debug", "-printcoinstake"])
        wallet.wait_for_rpc(120)
        self.wait_for_window(wallet, MAIN_WINDOW)
        wait_until(lambda: probe_lines(probe), 30, "the event-loop probe's first report")
        started = time.time()
        wait_until(lambda: wallet.rpc("getblockcount") == blocks, SYNC_TIMEOUT, "the program to sync the chain")
        synced = time.time()
        self.screenshot("guisync-synced")
        time.sleep(1.5)  # the probe's report of the last second of the sync
        check(wallet.rpc("getbestblockhash") == written["tip"], "the program is not at the written tip")

        lines = probe_lines(probe)
        # The first second holds the window's first paint, before the loop serves the user.
        during = [gap for stamp, gap in lines[1:] if stamp <= synced * 1000 + 1000]
        check(during, "the probe reported nothing during the sync")
        print("synced %d blocks in about %.1f s after the window showed; longest event-loop gap during the sync: "
              "%d ms over %d seconds (first second, with the first paint: %d ms)" % (
                  blocks, synced - started, max(during), len(during), lines[0][1]))
        if not is_sanitized:
            check(max(during) < LONGEST_GAP_MS, "the event loop stalled for %d ms while syncing" % max(during))

        block = wait_for_staked_block(wallet, peer, blocks + 1, STAKE_TIMEOUT)
        print("the program staked block %d (%s), which the peer took" % (blocks + 1, block["flags"]))
        # The window's models read the chain twice a second: the photograph waits for their reading of the new
        # tip, which ends the out-of-sync marks and the sync spinner and moves the coins to Stake.
        time.sleep(1.5)
        self.screenshot("guisync-staked")
        wallet.rpc("stop")
        check(wallet.wait_for_exit(60) == 0, "the program did not stop with status 0")


if __name__ == "__main__":
    sys.exit(GuiSyncTest().main())
