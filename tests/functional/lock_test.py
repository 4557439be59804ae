#!/usr/bin/env python3
"""A second node on the data directory of a running one refuses to start (exit status 1, the lock message) and
leaves the first node and its pid file alone."""

import sys

from framework import FunctionalTest, check


class LockTest(FunctionalTest):
    def run_test(self):
        first = self.add_node().start()
        first.wait_for_log("Done loading\n")
        second = self.add_node()
        # The same data directory under another node's ports.
        second.datadir = first.datadir
        second.stderr_path = first.stderr_path + ".second"
        second.start()
        status = second.wait_for_exit()
        check(status == 1, "the second node exited with %d, not 1" % status)
        message = ("Tovalint: Cannot obtain a lock on data directory %s.  Tovalint is probably already running.\n"
                   % first.netdir)
        check(message in second.stderr(), "no lock message on standard error: %r" % second.stderr())
        log = first.log()
        check(message in log, "no lock message in the log")
        check("Flush(" not in log[log.index(message):], "the refused node touched the running node's database")
        check(first.running(), "the first node stopped")
        with open(first.pid_path) as f:
            check(f.read() == "%d\n" % first.process.pid, "the pid file no longer names the first node")
        check(first.stop() == 0, "the first node did not stop cleanly")


if __name__ == "__main__":
    sys.exit(LockTest().main())
