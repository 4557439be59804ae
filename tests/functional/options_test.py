#!/usr/bin/env python3
"""Start-up options as a user gives them: accepted values start the node, a fee above the limit warns and goes
on, and values that cannot be right stop start-up with exit status 1 and their message; a start that fails after
the database environment was opened (or after the wallet was loaded) still closes it and removes its pid file.
The configuration file is read, and the debug exits end start-up after the block index."""

import os
import sys

from framework import FunctionalTest, check

CAPTION = "Tovalint: "


def summary_lines(log):
    """The wallet's summary lines of the last start in the log."""
    start = log.rfind("setKeyPool.size() = ")
    check(start >= 0, "no wallet summary in the log")
    return log[start:log.index("\n", log.index("mapAddressBook.size()", start))]

# (options, message expected on standard error) of starts that must fail.
REFUSED = [
    (["-paytxfee=abc"], "Invalid amount for -paytxfee=<amount>: 'abc'"),
    (["-mininput=0.0.1"], "Invalid amount for -mininput=<amount>: '0.0.1'"),
    (["-socks=6"], "Unknown -socks proxy version requested: 6"),
    (["-onlynet=ipv5"], "Unknown network specified in -onlynet: 'ipv5'"),
    (["-proxy=notanaddress"], "Invalid -proxy address: 'notanaddress'"),
    (["-reservebalance=x"], "Invalid amount for -reservebalance=<amount>"),
    (["-wallet=sub/wallet.dat"], "Wallet sub/wallet.dat resides outside data directory "),
]

# Options that must leave a node that starts, and the checkpoint policy it then reports: names are exact and
# case-sensitive, an unknown one leaves the strict policy.
ACCEPTED = [
    (["-timeout=0", "-timeout=600000"], "strict"),
    (["-timeout=599999", "-cppolicy=Strict"], "strict"),
    (["-paytxfee=0.25", "-socks=4", "-onlynet=ipv4", "-cppolicy=advisory"], "advisory"),
]


class OptionsTest(FunctionalTest):
    def run_test(self):
        for args, message in REFUSED:
            node = self.add_node().start(args)
            status = node.wait_for_exit()
            check(status == 1, "%s: exit status %d, not 1" % (args, status))
            check(CAPTION + message in node.stderr(), "%s: no %r on standard error: %r" %
                  (args, message, node.stderr()))
            log = node.log()
            check("Loading block index" not in log, "%s: start-up went on" % args)
            check(not os.path.exists(node.pid_path), "%s: the failed start left its pid file" % args)
            # Refusals after the environment was opened close it before the exit.
            if "dbenv.open" in log:
                check(log.rfind("DBFlush(true)") > log.rfind(message), "%s: the environment was left open" % args)

        for args, policy in ACCEPTED:
            node = self.add_node().start(args)
            node.wait_for_log("Done loading\n")
            check("Warning" not in node.log(), "%s: a warning in the log" % args)
            node.wait_for_rpc()
            reported = node.rpc("getcheckpoint").get("policy")
            check(reported == policy, "%s: checkpoint policy %r, not %r" % (args, reported, policy))
            check(node.stop() == 0, "%s: did not stop cleanly" % args)

        # Above the limit the fee is kept, with a warning; the node starts.
        node = self.add_node().start(["-paytxfee=0.25000001"])
        node.wait_for_log("Done loading\n")
        warning = (CAPTION + "Warning: -paytxfee is set very high! This is the transaction fee you will pay if you "
                   "send a transaction.\n")
        log = node.log()
        check(warning in log, "no fee warning in the log")
        check(log.index(warning) < log.index("Done loading"), "the warning came after start-up")
        check(node.stop() == 0, "the node with a high fee did not stop cleanly")

        # The configuration file of the data directory counts like the command line.
        node = self.add_node()
        with open(os.path.join(node.datadir, "zorvconf.txt"), "w") as f:
            f.write("# a fee that warns\npaytxfee=1\n")
        node.start()
        node.wait_for_log("Done loading\n")
        check(warning in node.log(), "the configuration file was not read")
        check(node.stop() == 0, "the configured node did not stop cleanly")

        # A -datadir that does not exist stops the program before anything is written.
        node = self.add_node().start(["-datadir=" + os.path.join(self.tmpdir, "nowhere")])
        check(node.wait_for_exit() == 1, "a missing -datadir did not exit 1")
        check('Error: Specified data directory "%s" does not exist.\n' % os.path.join(self.tmpdir, "nowhere")
              in node.stderr(), "no message naming a missing -datadir: %r" % node.stderr())

        # An index that cannot be opened throws out of start-up: reported, the environment closed, status 1.
        node = self.add_node()
        os.makedirs(node.netdir)
        with open(os.path.join(node.netdir, "txleveldb"), "w") as f:
            f.write("not a database\n")
        node.start()
        check(node.wait_for_exit() == 1, "a start with an unreadable index did not exit 1")
        check("EXCEPTION: " in node.stderr(), "no exception report on standard error: %r" % node.stderr())
        log = node.log()
        check(log.rfind("DBFlush(true)") > log.rfind("EXCEPTION: "), "the environment was left open")
        check(not os.path.exists(node.pid_path), "the failed start left its pid file")

        # A start that fails after the wallet was loaded (a refused downgrade, collected and reported after "Done
        # loading") closes the wallet and the environment before it exits 1; the next start loads the same wallet.
        node = self.add_node().start()
        node.wait_for_log("Done loading\n")
        check(node.stop() == 0, "the first start of the wallet did not stop cleanly")
        figures = summary_lines(node.log())
        start = len(node.log())
        node.start(["-upgradewallet=1"])
        check(node.wait_for_exit() == 1, "a refused wallet downgrade did not exit 1")
        check(CAPTION + "Cannot downgrade wallet\n" in node.stderr(), "no downgrade message: %r" % node.stderr())
        log = node.log()[start:]
        check(log.index("Done loading") < log.index(CAPTION + "Cannot downgrade wallet"), "reported before the end")
        check(log.rfind("DBFlush(true)") > log.rfind(CAPTION + "Cannot downgrade wallet"),
              "the environment was left open after the wallet was loaded")
        check("wallet.dat closed\n" in log[log.rfind(CAPTION + "Cannot downgrade wallet"):], "the wallet file stayed open")
        check(not os.path.exists(node.pid_path), "the failed start left its pid file")
        start = len(node.log())
        node.start()
        node.wait_for_log("Done loading\n", start=start)
        check(summary_lines(node.log()[start:]) == figures, "the wallet came back changed after the failed start")
        check(node.stop() == 0, "the wallet's node did not stop cleanly")

        # The debug exits: the block index is loaded, the asked text logged, and start-up ends with status 1.
        node = self.add_node()
        for args, text in ((["-printblocktree"], "Loading block index"),
                           (["-printblock=0"], "CBlock(hash=0"),
                           (["-printblock=zz"], "No blocks matching zz were found\n")):
            start = len(node.log())
            node.start(args)
            check(node.wait_for_exit() == 1, "%s: start-up did not end with status 1" % args)
            log = node.log()[start:]
            check(text in log, "%s: %r not logged" % (args, text))
            check("Done loading" not in log, "%s: start-up went on" % args)


if __name__ == "__main__":
    sys.exit(OptionsTest().main())
