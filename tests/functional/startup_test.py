#!/usr/bin/env python3
"""A fresh start logs the banner and the start-up lines in order, ends with "Done loading" and writes the pid file.
-? and --help print the option help text and end with status 0 without starting anything."""

import os
import sys

from framework import FunctionalTest, check


HEADINGS = ["Options:", "Block creation options:", "SSL options: (see the Ardlume Wiki for SSL setup instructions)",
            "Secure messaging options:", "Debugging and testing options:"]


class StartupTest(FunctionalTest):
    def check_help(self):
        datadir = os.path.join(self.tmpdir, "help")
        os.makedirs(datadir)
        texts = [self.run_program([self.options.tovalintd, "-datadir=" + datadir, flag]) for flag in ("-?", "--help")]
        check(texts[0] == texts[1], "-? and --help print different texts")
        lines = texts[0][texts[0].index("Options:\n"):].split("\n")
        check(lines[-1] == "", "the help text does not end with a line feed")
        check([line for line in lines if line and not line.startswith("  ")] == HEADINGS,
              "the group headings are not the five expected")
        check(sum(1 for line in lines if line.startswith("  -")) == 94, "not 94 option lines")
        check("  -timeout=<n>" + " " * 11 + "Specify connection timeout in milliseconds (default: 5000)" in lines,
              "the -timeout line is not in its column")
        check(not os.path.exists(os.path.join(datadir, "debug.log")), "the help request started the node")

    def run_test(self):
        self.check_help()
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
            "Loading wallet...\n",
            " wallet      ",
            "Loading addresses...\n",
            "Invalid or missing peers.dat; recreating\n",
            "Loaded 0 addresses from peers.dat  ",
            "mapBlockIndex.size() = 1\n",
            "nBestHeight = 0\n",
            "setKeyPool.size() = ",
            "mapWallet.size() = 0\n",
            "mapAddressBook.size() = 1\n",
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
