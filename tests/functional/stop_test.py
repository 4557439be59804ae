#!/usr/bin/env python3
"""SIGTERM and SIGINT each stop a running node within seconds with exit status 0, "Tovalint exited" in its log
and its pid file removed; a signal and an RPC stop at the same moment stop it once."""

import os
import signal
import subprocess
import sys
import time

from framework import FunctionalTest, check

STOP_WITHIN = 5.0


class StopTest(FunctionalTest):
    def run_test(self):
        node = self.add_node()
        for sig in (signal.SIGTERM, signal.SIGINT):
            start = len(node.log())
            node.start()
            node.wait_for_log("Done loading\n", start=start)
            sent = time.monotonic()
            node.send_signal(sig)
            status = node.wait_for_exit(STOP_WITHIN)
            took = time.monotonic() - sent
            check(status == 0, "%s: exit status %d" % (sig.name, status))
            log = node.log()[start:]
            check("Tovalint exited\n\n" in log, "%s: no \"Tovalint exited\" in the log" % sig.name)
            check(log.index("Done loading") < log.index("Tovalint exited"), "stopped before it had started")
            check(not os.path.exists(node.pid_path), "%s: the pid file is still there" % sig.name)
            print("%s stopped the node in %.2f s" % (sig.name, took))

        # Two requests at once: the stop runs once.
        start = len(node.log())
        node.start()
        node.wait_for_log("Done loading\n", start=start)
        node.wait_for_rpc()
        cli = subprocess.Popen([self.options.cli, "-datadir=" + node.datadir, "-devnet", "-rpcport=%d" % node.rpc_port]
                               + node.rpc_args() + ["stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        node.send_signal(signal.SIGTERM)
        cli.wait(STOP_WITHIN)
        check(node.wait_for_exit(STOP_WITHIN) == 0, "two stop requests: exit status not 0")
        log = node.log()[start:]
        check(log.count("Tovalint exited") == 1, "two stop requests: the stop ran %d times" % log.count("Tovalint exited"))


if __name__ == "__main__":
    sys.exit(StopTest().main())
