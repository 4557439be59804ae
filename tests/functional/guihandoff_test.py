#!/usr/bin/env python3
"""The single-program hand-off of payment URIs, with the real tovalint-qt under Xvfb: a second start with a
"tovalint:" URI for an address and an amount exits 0 at once, without starting a node, and the running program
shows its send page with the payment filled in; after the running program is killed with SIGKILL, its queue is
left behind with nobody listening, and the next start with a URI starts normally (its node answers, its window
shows the URI) instead of handing the URI to the dead queue and ending."""

import os
import signal
import subprocess
import sys
import time

from framework import check, wait_until
from guiframework import MAIN_WINDOW, GuiTest


class GuiHandOffTest(GuiTest):
    def queue_path(self, node):
        return "/dev/shm/%s-%d" % (node.environment["TOVALINT_URI_QUEUE"], os.geteuid())

    def start_with_uri(self, node, uri):
        """A second program of the same user, started as a desktop starts it for a clicked link."""
        return subprocess.run([self.options.qt, "-devnet", uri], stdin=subprocess.DEVNULL, capture_output=True,
                              env=dict(os.environ, **node.environment), timeout=60)

    def run_test(self):
        first = self.add_gui_node()
        first.start()
        first.wait_for_rpc(120)
        self.wait_for_window(first, MAIN_WINDOW)
        # The listener starts once the window shows; a start before finds no program to hand over to.
        first.wait_for_log("ipcThread started\n")
        address = first.rpc("getnewaddress", "rent")
        uri = "tovalint:%s?amount=12.5&label=Rent" % address

        started = time.monotonic()
        result = self.start_with_uri(first, uri)
        took = time.monotonic() - started
        check(result.returncode == 0, "the second start ended with %d: %s" % (result.returncode, result.stderr))
        print("the second start handed its URI over and ended in %.2f s" % took)
        check(not os.path.exists(os.path.join(first.environment["HOME"], ".zorv2")),
              "the second start made a data directory")
        check(first.running(), "the first program stopped")
        time.sleep(2.0)  # the window's send page takes the URI
        self.screenshot("guihandoff-send-page")

        # Killed: its queue stays, and nobody holds its lock any more.
        first.process.send_signal(signal.SIGKILL)
        first.process.wait()
        check(os.path.exists(self.queue_path(first)), "the killed program's queue is not left behind")

        again = self.add_gui_node()
        again.environment = first.environment
        again.datadir = first.datadir
        mark = len(first.log())
        again.start([uri.replace("12.5", "7")])
        again.wait_for_rpc(120)
        again.wait_for_log("Done loading\n", start=mark)
        self.wait_for_window(again, MAIN_WINDOW)
        again.wait_for_log("ipcThread started\n", start=mark)
        check(again.rpc("getblockcount") == 0, "the restarted node does not answer")
        time.sleep(2.5)  # its own URI comes through its own queue
        self.screenshot("guihandoff-after-kill")
        check(os.stat(self.queue_path(again)).st_mode & 0o777 == 0o600, "the new queue is not the user's alone")
        again.rpc("stop")
        check(again.wait_for_exit(60) == 0, "the restarted program did not stop with status 0")
        check(not os.path.exists(self.queue_path(again)), "the program's orderly end left its queue behind")


if __name__ == "__main__":
    sys.exit(GuiHandOffTest().main())
