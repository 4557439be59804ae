#!/usr/bin/env python3
"""Stealth payments between two development-network nodes: the payer takes the key of an imported development
chain, the receiver makes a stealth address, the payer pays its text through sendtoaddress (and
sendtostealthaddress, with a note), and the receiver lists both payments as its own, first from its pool and then
from a block mined through getwork; liststealthaddresses with and without secrets; importstealthaddress cases."""

import os
import sys

from framework import FunctionalTest, RpcError, check, wait_until
from chaintools import block_template, mine_block

BLOCKS = 15
SCAN_HEX = "11" * 32
SPEND_HEX = "22" * 32


def rpc_error(node, method, *params):
    try:
        node.rpc(method, *params)
    except RpcError as error:
        return error.code, error.message
    raise AssertionError("%s %s did not fail" % (method, params))


def unspent_of(node, txid, minconf):
    return [entry for entry in node.rpc("listunspent", minconf) if entry["txid"] == txid]


class StealthTest(FunctionalTest):
    def run_test(self):
        chain = os.path.join(self.tmpdir, "chain.blk")
        out = self.run_program([self.options.devchain, str(BLOCKS), chain])
        printed = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)

        payer = self.add_node().start(["-loadblock=" + chain])
        check(payer.wait_for_exit() == 0, "the import did not end with status 0")
        payer.start(["-staking=0"])
        payer.wait_for_rpc()
        payer.rpc("importprivkey", printed["key"], "devchain")
        check(len(payer.rpc("listunspent")) >= 1, "the payer owns no mature coin of the chain")
        receiver = self.add_node().start(["-connect=127.0.0.1:%d" % payer.port, "-staking=0"])
        receiver.wait_for_rpc()
        wait_until(lambda: receiver.rpc("getblockcount") == BLOCKS, what="the receiver to sync the chain")

        # The receiver's address, listed with and without its secrets.
        address = receiver.rpc("getnewstealthaddress", "donations")
        check(len(address) > 75, "a stealth address text of %d characters" % len(address))
        listed = receiver.rpc("liststealthaddresses")
        check(listed == [{"label": "donations", "address": address}], "liststealthaddresses: %s" % listed)
        secret = receiver.rpc("liststealthaddresses", "true")[0]
        check(sorted(secret) == ["address", "label", "scan-secret", "spend-secret"] and
              len(secret["scan-secret"]) == 64 and len(secret["spend-secret"]) == 64,
              "liststealthaddresses with secrets: %s" % secret)
        check(receiver.rpc("liststealthaddresses", "false") == listed, "secrets shown for \"false\"")

        # The payer pays the text as a plain address would be paid, then through the stealth command with a note.
        txid = payer.rpc("sendtoaddress", address, 7.5)
        noted = payer.rpc("sendtostealthaddress", address, 1.25, "", "", "for the roof")
        check(payer.rpc("sendtostealthaddress", "nonsense", 1) == {"result": "Invalid Tovalint stealth address."},
              "an invalid stealth address")
        for paid, amount in ((txid, 7.5), (noted, 1.25)):
            wait_until(lambda: len(unspent_of(receiver, paid, 0)) == 1, what="the receiver to own %s" % paid)
            entry = unspent_of(receiver, paid, 0)[0]
            check(entry["amount"] == amount, "the receiver owns %s of %s" % (entry["amount"], paid))
            check(unspent_of(payer, paid, 0) == [] or all(e["amount"] != amount for e in unspent_of(payer, paid, 0)),
                  "the payer owns the stealth payment too")

        # Mined, both stay the receiver's, now confirmed.
        block_template(payer)
        tip = mine_block(payer)
        wait_until(lambda: receiver.rpc("getbestblockhash") == tip, what="the receiver to take the mined block")
        for paid in (txid, noted):
            check(len(unspent_of(receiver, paid, 1)) == 1, "the mined payment %s is not the receiver's" % paid)
        scan = receiver.rpc("scanforstealthtxns")
        check(scan == {"result": "Scan complete.", "found": "0 new stealth transactions."}, "rescan: %s" % scan)

        # Imports: a new one, the same again, and refusals.
        imported = receiver.rpc("importstealthaddress", SCAN_HEX, SPEND_HEX, "imported")
        check(imported["result"].startswith("Success, imported "), "import: %s" % imported)
        again = receiver.rpc("importstealthaddress", SCAN_HEX, SPEND_HEX)
        check(again == {"result": "Import failed - stealth address exists."}, "second import: %s" % again)
        for params, message in (((SCAN_HEX, "0O"), "Could not decode spend secret as hex or base58."),
                                (("abcd", SPEND_HEX), "Scan secret is not 32 bytes.")):
            check(rpc_error(receiver, "importstealthaddress", *params) == (-1, message),
                  "importstealthaddress %s" % (params,))
        check(len(receiver.rpc("liststealthaddresses")) == 2, "the import is not listed")

        for node in (payer, receiver):
            check(node.stop() == 0, "node%d did not stop cleanly" % node.index)


if __name__ == "__main__":
    sys.exit(StealthTest().main())
