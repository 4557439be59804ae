#!/usr/bin/env python3
"""SIGTERM and SIGINT each stop a running node within seconds with exit status 0, "Tovalint exited" in its log
and its pid file removed."""

import os
import signal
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


if __name__ == "__main__":
    sys.exit(StopTest().main())
