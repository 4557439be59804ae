#!/usr/bin/env python3
"""scripts/run.sh, the README's run command, where a display is: its first node runs in the desktop wallet
tovalint-qt, whose window shows the wallet that holds the development network's coins while the command's steps
(import, sync, stake, payment, message) run through it as through tovalintd; the command's last lines say so, and
`run.sh stop` ends the program with its node. Without a display the same command runs tovalintd alone
(runscript_test.py)."""

import os
import subprocess
import sys
import time

from framework import check, free_port, node_environment, wait_until
from guiframework import MAIN_WINDOW, GuiTest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "run.sh")
RUN_TIMEOUT = 400


class GuiRunScriptTest(GuiTest):
    def run_test(self):
        build = os.path.dirname(os.path.dirname(os.path.abspath(self.options.tovalintd)))
        check(os.path.samefile(os.path.join(build, "src", "tovalint-qt"), self.options.qt),
              "%s is not in the build directory of %s" % (self.options.qt, self.options.tovalintd))
        folder = os.path.join(self.tmpdir, "devnet")
        # The desktop session of the run: the test's display, home and payment-URI queue.
        session = self.add_gui_node().environment
        env = dict(node_environment(), **session)
        ports = ",".join(str(free_port()) for _ in range(4))
        command = ["bash", SCRIPT, "--no-build", "--dir=" + folder, "--build-dir=" + build, "--ports=" + ports]
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env,
                                timeout=RUN_TIMEOUT)
        sys.stderr.write("---- run.sh: status %d ----\n%s%s" % (result.returncode, result.stdout, result.stderr))
        check(result.returncode == 0, "run.sh ended with status %d" % result.returncode)
        check("The first node runs in the desktop wallet" in result.stdout, "the output does not name the window")

        with open(os.path.join(folder, "node1", "tovalint-qt.pid")) as f:
            pid = int(f.read())
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            cmdline = f.read().split(b"\0")
        check(os.path.basename(cmdline[0].decode()) == "tovalint-qt", "the first node runs %r" % cmdline[0])
        wait_until(lambda: self.display.windows(pid, MAIN_WINDOW), 60, "the desktop wallet's main window")
        time.sleep(1.0)
        self.screenshot("guirunscript-window")

        stopped = subprocess.run(["bash", SCRIPT, "stop", "--dir=" + folder, "--build-dir=" + build],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env, timeout=120)
        check(stopped.returncode == 0, "run.sh stop ended with %d: %s" % (stopped.returncode, stopped.stderr))
        check(not os.path.exists("/proc/%d" % pid) or open("/proc/%d/stat" % pid).read().split()[2] == "Z",
              "the desktop wallet still runs after run.sh stop")


if __name__ == "__main__":
    sys.exit(GuiRunScriptTest().main())
