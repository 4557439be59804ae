#!/usr/bin/env python3
"""A payment made through the desktop send page reaches a second node's pool: the payer is a node with the send
page (the interface's test program gui_sendpage_node, a node in the same process as the page), whose wallet owns
the payee key of an imported development chain; it takes a payment URI as the main window hands it over, sends
with a confirmation answered Yes, and the second node has the payment in its pool. Without the interface built
there is no such program and the test has nothing to do."""

import os
import sys

from framework import FunctionalTest, check, wait_until
from send_test import default_key_text

BLOCKS = 40
AMOUNT = 12.5


class SendPageTest(FunctionalTest):
    def parse_args(self, argv):
        options = super().parse_args(argv)
        build = os.path.dirname(os.path.dirname(os.path.abspath(options.tovalintd)))
        options.sendpage_node = os.path.join(build, "tests", "gui", "gui_sendpage_node")
        return options

    def run_test(self):
        if not os.path.exists(self.options.sendpage_node):
            print("no %s: the interface is not built" % self.options.sendpage_node)
            return
        payer = self.add_node()
        payer.binary = self.options.sendpage_node
        payee = self.add_node()
        # First runs make both wallets; their default keys are read from the stopped files.
        for node in (payer, payee):
            node.start()
            node.wait_for_rpc()
            check(node.stop() == 0, "node%d did not stop after its first run" % node.index)
        payee_address = self.write_devchain(1, default_key_text(payee), name="scratch.blk")[1]["payee"]
        chain, printed = self.write_devchain(BLOCKS, default_key_text(payer))
        payer.import_chain(chain, ["-staking=0"], timeout=120)
        check(payer.rpc("getbestblockhash") == printed["tip"], "the payer is not at the written tip")
        payee.start(["-connect=127.0.0.1:%d" % payer.port])
        payee.wait_for_rpc()
        wait_until(lambda: payee.rpc("getbestblockhash") == printed["tip"], 60, "the payee to sync the chain")

        # The page takes the URI as the main window hands it over, and the test's person presses Send.
        with open(os.path.join(payer.netdir, "sendpage.uri"), "w") as uri:
            uri.write("tovalint:%s?amount=%s&label=Payee\n" % (payee_address, AMOUNT))
        result_path = os.path.join(payer.netdir, "sendpage.result")

        def result():
            if not os.path.exists(result_path):
                return None
            with open(result_path) as f:
                lines = f.read().splitlines()
            return lines if lines and lines[-1] == "done" else None

        wait_until(lambda: result() is not None, 60, "the send page to send")
        lines = result()
        check(lines[0] == "accepted", "the page refused the payment URI: %s" % lines)
        boxes = [line for line in lines if line.startswith("box ")]
        check(len(boxes) == 1 and boxes[0].startswith("box Confirm send coins: Are you sure you want to send "
                                                      "<b>12.50 ZORV</b> to Payee (%s)?" % payee_address),
              "the page showed other boxes than the confirmation: %s" % boxes)

        sent = [entry for entry in payer.rpc("listtransactions") if entry["category"] == "send"]
        check(len(sent) == 1 and sent[0]["address"] == payee_address and sent[0]["amount"] == -AMOUNT,
              "the payer's wallet does not list the payment: %s" % sent)
        txid = sent[0]["txid"]
        wait_until(lambda: txid in payee.rpc("getrawmempool"), 60, "the payee to have the payment in its pool")
        check(payer.stop() == 0, "the payer did not stop cleanly")
        check(payee.stop() == 0, "the payee did not stop cleanly")


if __name__ == "__main__":
    sys.exit(SendPageTest().main())
