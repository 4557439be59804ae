#!/usr/bin/env python3
"""The main window of tovalint-qt on a development network, once in each theme that ships beside the program: the
program's wallet holds the coins of a 200-block chain that a tovalintd peer imported, and the program syncs it from
that peer. The remembered theme (the settings key "Template") is the one the window loads at its start, and each
start is photographed with its real status bar (one peer, the chain synced, the wallet's staking indicator) for a
person to look at."""

import sys
import time

from framework import check, wait_until
from guiframework import MAIN_WINDOW, GuiTest, remember_settings, remembered_settings

BLOCKS = 200
THEMES = ("Default", "Celestial")


class GuiWindowTest(GuiTest):
    def run_test(self):
        wallet = self.add_gui_node()
        peer = self.add_node()

        # The program's first run makes its wallet; the chain writer pays one of its keys.
        wallet.start(["-staking=0"])
        wallet.wait_for_rpc(120)
        key = wallet.rpc("dumpprivkey", wallet.rpc("getnewaddress"))
        wallet.rpc("stop")
        check(wallet.wait_for_exit(60) == 0, "the program's first run did not stop with status 0")

        chain, written = self.write_devchain(BLOCKS, key, timeout=120)
        peer.import_chain(chain, timeout=120)
        check(peer.rpc("getblockcount") == BLOCKS, "the peer did not import the chain")

        for theme in THEMES:
            remember_settings(wallet, {"Template": theme})
            wallet.start(["-connect=127.0.0.1:%d" % peer.port])
            wallet.wait_for_rpc(120)
            self.wait_for_window(wallet)
            wait_until(lambda: wallet.rpc("getblockcount") == BLOCKS, 120, "the program to sync the chain")
            check(wallet.rpc("getbestblockhash") == written["tip"], "the program is not at the written tip")
            check(wallet.rpc("getconnectioncount") == 1, "the program is not connected to its peer")
            time.sleep(2)  # two polls of the models: the status bar shows the synced chain
            # The development network runs on the test network's rules, and the window says so once its models
            # are bound.
            self.wait_for_window(wallet, MAIN_WINDOW, 30)
            self.screenshot("guiwindow-%s" % theme.lower())
            wallet.rpc("stop")
            check(wallet.wait_for_exit(60) == 0, "the program did not stop with status 0")
            check(theme in remembered_settings(wallet, "Template"), "the window did not keep the theme %s" % theme)
            print("the window started in the theme %s, synced %d blocks and was photographed" % (theme, BLOCKS))


if __name__ == "__main__":
    sys.exit(GuiWindowTest().main())
