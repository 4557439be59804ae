#!/usr/bin/env python3
"""The desktop program tovalint-qt under Xvfb, started as a person starts it: on a fresh development-network data
directory the splash screen draws the start-up's messages and then the main window shows; -datadir naming no
directory gives its box and exit status 1, and --help the usage box and status 1 (a helper answers each box as a
person would); -lang=pt_BR installs the Brazilian catalogue alone; the RPC command stop ends the program with
status 0, its data directory unlocked and its wallet closed, so that tovalintd opens the same directory at once."""

import fcntl
import os
import sys
import time

from framework import TestFailure, check, wait_until
from guiframework import MAIN_WINDOW, GuiTest


class GuiStartTest(GuiTest):
    def answer_box(self, node, title, screenshot):
        """Waits for the program's box of that title, photographs it and presses its default button."""
        box = self.wait_for_window(node, title)
        time.sleep(0.3)  # the box's first paint
        self.screenshot(screenshot)
        self.display.press(box)
        return node.wait_for_exit(60)

    def check_boxes(self):
        node = self.add_gui_node()
        missing = os.path.join(self.tmpdir, "no-such-directory")
        node.datadir = missing
        node.stderr_path = os.path.join(self.tmpdir, "missing-stderr.txt")
        node.start(["--help"])
        check(self.answer_box(node, "Tovalint", "guistart-datadir-missing") == 1,
              "a missing data directory did not end with status 1")
        check(not os.path.exists(missing), "the missing data directory was made")

        helped = self.add_gui_node()
        helped.start(["--help"])
        check(self.answer_box(helped, "Tovalint-Qt", "guistart-help") == 1, "--help did not end with status 1")
        check(not os.path.exists(helped.netdir), "--help made the network's data directory")

    def check_start_and_stop(self):
        node = self.add_gui_node()
        node.start(["-lang=pt_BR"])
        # The splash shows while the node starts (a first run makes its wallet and key pool).
        splash = self.wait_for_window(node)
        self.screenshot("guistart-splash")
        check(self.display.window_title(splash) != MAIN_WINDOW, "the first window is the main window, not the splash")
        node.wait_for_rpc(120)
        node.wait_for_log("Done loading\n")
        window = self.wait_for_window(node, MAIN_WINDOW)
        time.sleep(1.0)  # the models' first poll
        self.screenshot("guistart-window")

        log = node.log()
        check("Installed the translation catalogue :/translations/pt_BR\n" in log,
              "the pt_BR catalogue was not installed:\n%s" % log[:2000])
        check("catalogue :/translations/pt\n" not in log, "a catalogue pt that the bundle lacks was installed")

        check(node.rpc("getblockcount") == 0, "a fresh node is not at the genesis block")
        node.rpc("stop")
        check(node.wait_for_exit(60) == 0, "the RPC stop did not end the program with status 0")
        check("Tovalint exited\n" in node.log(), "the shutdown did not finish: no 'Tovalint exited'")
        with open(os.path.join(node.netdir, ".lock"), "a") as lock:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                raise TestFailure("the data directory stays locked after the program ended")
        # The node without the interface opens the same directory and wallet at once.
        headless = self.add_node()
        headless.datadir = node.datadir
        headless.start()
        headless.wait_for_rpc(120)
        check(headless.rpc("getinfo")["keypoolsize"] > 0, "the wallet the program made has no key pool")
        check("needed to be rewritten" not in headless.log(), "the wallet was left unclosed")
        check(headless.stop() == 0, "tovalintd did not stop cleanly")

    def run_test(self):
        self.check_boxes()
        self.check_start_and_stop()


if __name__ == "__main__":
    sys.exit(GuiStartTest().main())
