#!/usr/bin/env python3
"""-loadblock imports a 1,000-block development chain written by tovalint-devchain and ends the process with
status 0 after an orderly stop; a restart keeps the tip. A missing -loadblock file imports nothing and exits 0;
a stop request during the import still ends in order; a bootstrap.dat is imported once and renamed."""

import os
import shutil
import signal
import sys

from framework import FunctionalTest, check

BLOCKS = 1000
# Generous for sanitizer builds, where an import of the chain takes tens of seconds.
IMPORT_TIMEOUT = 120.0


class LoadBlockTest(FunctionalTest):
    def run_test(self):
        chain = os.path.join(self.tmpdir, "chain.dat")
        out = self.run_program([self.options.devchain, str(BLOCKS), chain], timeout=IMPORT_TIMEOUT)
        check("blocks %d\n" % BLOCKS in out, "tovalint-devchain wrote no %d-block chain: %r" % (BLOCKS, out))

        # Import, then the orderly stop and status 0. The stop leaves the address file of an earlier run as it
        # was: the import runs before the addresses are read, so there are none to save.
        node = self.add_node().start()
        node.wait_for_log("Done loading\n")
        check(node.stop() == 0, "the first start did not stop cleanly")
        with open(os.path.join(node.netdir, "peers.dat"), "rb") as f:
            peers = f.read()
        start = len(node.log())
        node.start(["-loadblock=" + chain])
        status = node.wait_for_exit(IMPORT_TIMEOUT)
        check(status == 0, "the import exited with %d" % status)
        log = node.log()[start:]
        check("Tovalint exited\n\n" in log, "the import ended without the orderly stop")
        check("Done loading" not in log, "the import went on to a running node")
        check(not os.path.exists(node.pid_path), "the pid file outlived the import")
        with open(os.path.join(node.netdir, "peers.dat"), "rb") as f:
            check(f.read() == peers, "the import's stop rewrote peers.dat")

        # A restart keeps the imported tip.
        start = len(node.log())
        node.start()
        node.wait_for_log("Done loading\n", start=start)
        check("nBestHeight = %d\n" % BLOCKS in node.log()[start:], "the restart lost the imported tip")
        node.wait_for_rpc()
        check(node.rpc("getblockcount") == BLOCKS, "getblockcount is not %d" % BLOCKS)
        tip = [line.split()[1] for line in out.splitlines() if line.startswith("tip ")]
        check(tip and node.rpc("getbestblockhash") == tip[0], "the best block is not the generator's tip")
        check(node.stop() == 0, "the restarted node did not stop cleanly")

        # A missing file: nothing imported, status 0.
        fresh = self.add_node().start(["-loadblock=" + os.path.join(self.tmpdir, "missing.dat")])
        check(fresh.wait_for_exit() == 0, "-loadblock of a missing file did not exit 0")
        check("Tovalint exited\n\n" in fresh.log(), "no orderly stop after the missing file")

        # A stop request while importing (or just after): status 0 and the orderly stop either way.
        stopped = self.add_node().start(["-loadblock=" + chain])
        stopped.wait_for_log(" block index ")
        stopped.send_signal(signal.SIGTERM)
        check(stopped.wait_for_exit(IMPORT_TIMEOUT) == 0, "a stop during the import did not exit 0")
        check("Tovalint exited\n\n" in stopped.log(), "no orderly stop after a stop during the import")

        # bootstrap.dat in the data directory is imported at start-up and then renamed; an import cut short by a
        # stop request keeps the file for the next start, which imports the rest. Whenever the stop comes, a
        # renamed file was imported whole.
        cut = self.add_node()
        os.makedirs(cut.netdir, exist_ok=True)
        shutil.copyfile(chain, os.path.join(cut.netdir, "bootstrap.dat"))
        cut.start()
        cut.wait_for_log(" block index ")
        cut.send_signal(signal.SIGTERM)
        check(cut.wait_for_exit(IMPORT_TIMEOUT) == 0, "a stop during the bootstrap import did not exit 0")
        whole = "Loaded %d blocks from external file" % BLOCKS in cut.log()
        renamed = os.path.exists(os.path.join(cut.netdir, "bootstrap.dat.old"))
        check(whole or not renamed, "bootstrap.dat renamed after a partial import")
        check(renamed != os.path.exists(os.path.join(cut.netdir, "bootstrap.dat")),
              "bootstrap.dat both kept and renamed, or neither")
        if not renamed:
            start = len(cut.log())
            cut.start()
            cut.wait_for_log("Done loading\n", timeout=IMPORT_TIMEOUT, start=start)
            check("nBestHeight = %d\n" % BLOCKS in cut.log()[start:], "the next start did not finish the import")
            check(os.path.exists(os.path.join(cut.netdir, "bootstrap.dat.old")), "the finished import kept its name")


if __name__ == "__main__":
    sys.exit(LoadBlockTest().main())
