#!/usr/bin/env python3
"""A fresh start logs the banner and the start-up lines in order, ends with "Done loading" and writes the pid file."""

import os
import sys

from framework import FunctionalTest, check


class StartupTest(FunctionalTest):
    def run_test(self):
        node = self.add_node().start()
        node.wait_for_log("Done loading\n")
        log = node.log()
        expected = [
            "\n" * 20 + "Tovalint version v2.1.0.2 (",
            "Using OpenSSL version ",
            "Using BerkeleyDB version ",
            "Startup time: ",
            "Default data directory ",
            "Used data directory %s\n" % node.netdir,
            "Loading block index...\n",
            " block index ",
            "mapBlockIndex.size() = 1\n",
            "nBestHeight = 0\n",
            "Done loading\n",
        ]
        pos = 0
        for text in expected:
            found = log.find(text, pos)
            check(found >= 0, "%r missing from the log after position %d" % (text, pos))
            pos = found + len(text)
        check(os.path.exists(os.path.join(node.datadir, "devnet", ".lock")), "no .lock in the data directory")
        with open(node.pid_path) as f:
            check(f.read() == "%d\n" % node.process.pid, "the pid file does not name the process")
        check(node.running(), "the node did not keep running")


if __name__ == "__main__":
    sys.exit(StartupTest().main())
