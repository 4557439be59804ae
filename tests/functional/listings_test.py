#!/usr/bin/env python3
"""A node whose wallet owns the payee key of an imported development chain builds a real history through the node:
it pays a second node and one of its own account addresses, and mines a block through getwork, whose coinbase is
immature. The address commands (validateaddress for an owned and a foreign address, validatepubkey, a 2-of-3
multisignature address, getaccountaddress before and after a payment) and the listing commands (listtransactions
with its window, listsinceblock, gettransaction, listaddressgroupings, getbalance) are checked on that history, and
the accounting commands with and without the accounting options."""

import os
import sys

from chaintools import block_template, mine_block
from framework import FunctionalTest, check, wait_until
from send_test import default_key_text

# Coinbases mature after 10 blocks on the test networks: the early ones of this chain are spendable.
BLOCKS = 15
DEPRECATED_TEXT = ("Accounting API is deprecated and will be removed in future.\nIt can easily result in negative "
                   "or odd balances if misused or misunderstood, which has happened in the field.\nIf you still "
                   "want to enable it, add to your config file enableaccounts=1\n")
STAKING_TEXT = "If you want to use accounting API, staking must be disabled, add to your config file staking=0\n"
OWNED_KEY_MEMBERS = ["isvalid", "address", "ismine", "isscript", "pubkey", "iscompressed", "account"]
FOREIGN_MEMBERS = ["isvalid", "address", "ismine", "account"]
MULTISIG_MEMBERS = ["isvalid", "address", "ismine", "isscript", "script", "hex", "addresses", "sigsrequired",
                    "account"]


class ListingsTest(FunctionalTest):
    def run_test(self):
        payer = self.add_node().start()
        payer.wait_for_rpc()
        check(payer.stop() == 0, "the payer did not stop after its first run")
        chain = os.path.join(self.tmpdir, "chain.blk")
        self.run_program([self.options.devchain, str(BLOCKS), chain, default_key_text(payer)])
        payer.start(["-loadblock=" + chain])
        check(payer.wait_for_exit(120) == 0, "the import did not end with status 0")
        payer.start()
        payer.wait_for_rpc()
        payee = self.add_node().start(["-connect=127.0.0.1:%d" % payer.port])
        payee.wait_for_rpc()
        wait_until(lambda: payee.rpc("getblockcount") == BLOCKS, what="the payee to sync the chain")

        # Without the accounting options the account forms refuse; all accounts together need none.
        for method, params in (("getbalance", [""]), ("listaccounts", []), ("getreceivedbyaccount", [""]),
                               ("listreceivedbyaccount", [])):
            check(payer.rpc_error(method, *params) == (-1, DEPRECATED_TEXT), "%s without accounting" % method)
        spendable = payer.rpc("getbalance")
        check(spendable > 0 and payer.rpc("getbalance", "*") == spendable, "the balances differ: %s" % spendable)

        # Validation: an owned labelled key, a foreign labelled address, a public key, a 2-of-3 script.
        rent = payer.rpc("getaccountaddress", "rent")
        check(payer.rpc("getaccountaddress", "rent") == rent, "the account address changed without a payment")
        owned = payer.rpc("validateaddress", rent)
        check(list(owned) == OWNED_KEY_MEMBERS and owned["ismine"] and owned["account"] == "rent",
              "validateaddress of an owned address: %s" % owned)
        foreign = payee.rpc("getnewaddress")
        payer.rpc("setaccount", foreign, "friend")
        reply = payer.rpc("validateaddress", foreign)
        check(list(reply) == FOREIGN_MEMBERS and reply["ismine"] is False, "a foreign address: %s" % reply)
        check(payer.rpc("getaccount", foreign) == "friend", "the foreign address lost its label")
        check(payer.rpc("validateaddress", "x" + foreign) == {"isvalid": False}, "a bad text is valid")
        pubkey = owned["pubkey"]
        reply = payer.rpc("validatepubkey", pubkey)
        check(reply["address"] == rent and reply["ismine"] and reply["pubkey"] == pubkey,
              "validatepubkey of the owned key: %s" % reply)
        check(payer.rpc("validatepubkey", pubkey[:-2]) == {"isvalid": False}, "a 32-byte key is valid")
        payee_pubkey = payee.rpc("getnewpubkey")
        multisig = payer.rpc("addmultisigaddress", 2, [rent, pubkey, payee_pubkey], "joint")
        reply = payer.rpc("validateaddress", multisig)
        check(list(reply) == MULTISIG_MEMBERS and reply["script"] == "multisig" and reply["sigsrequired"] == 2 and
              len(reply["addresses"]) == 3 and reply["account"] == "joint", "the 2-of-3 address: %s" % reply)
        check(payer.rpc_error("addmultisigaddress", 1, [payee_pubkey] * 17)[0] == -8, "17 keys were taken")

        # The history: a payment out, a payment to the own account address, then a mined block.
        paid = payer.rpc("sendtoaddress", foreign, 12.5, "out")
        wait_until(lambda: paid in payee.rpc("getrawmempool"), what="the payee to have the payment")
        to_self = payer.rpc("sendtoaddress", rent, 3.0)
        renewed = payer.rpc("getaccountaddress", "rent")
        check(renewed != rent and payer.rpc("getaccount", renewed) == "rent",
              "the account address did not change after a payment: %s" % renewed)
        before_block = payer.rpc("getbestblockhash")
        block_template(payer)
        tip = mine_block(payer)
        mined = payer.rpc("getblock", tip)["tx"]
        check(paid in mined and to_self in mined, "the mined block lacks the payments")
        wait_until(lambda: payee.rpc("getbestblockhash") == tip, what="the payee to take the mined block")

        history = payer.rpc("listtransactions", "*", 1000)
        categories = [entry["category"] for entry in history]
        for category in ("generate", "immature", "send", "receive"):
            check(category in categories, "no %s entry in %s" % (category, categories))
        check(history[-1]["category"] == "immature" and history[-1]["txid"] == mined[0],
              "the newest entry is not the mined coinbase: %s" % history[-1])
        check(payer.rpc("listtransactions", "*", 2, 1) == history[-3:-1], "the window of two skipping one")
        check(payer.rpc("listtransactions", "*", 0) == [], "count 0 listed entries")

        details = payer.rpc("gettransaction", paid)
        check(details["txid"] == paid and details["confirmations"] == 1 and details["blockhash"] == tip,
              "gettransaction of the payment: %s" % details)
        check(details["fee"] < 0 and details["amount"] == -12.5, "the payment's amount and fee: %s" % details)
        sends = [entry for entry in history if entry["category"] == "send"]
        check(all(entry["fee"] == payer.rpc("gettransaction", entry["txid"])["fee"] for entry in sends),
              "a send entry lacks its transaction's fee: %s" % sends)
        self_entries = [entry for entry in history if entry["txid"] == to_self]
        check(sorted(entry["category"] for entry in self_entries) == ["receive", "send"],
              "the payment to oneself: %s" % self_entries)
        foreign_view = payer.rpc("gettransaction", mined[0])
        check(foreign_view["details"][0]["category"] == "immature", "the coinbase: %s" % foreign_view)

        since = payer.rpc("listsinceblock", before_block)
        check(since["lastblock"] == tip, "listsinceblock's last block: %s" % since["lastblock"])
        check({entry["txid"] for entry in since["transactions"]} == set(mined),
              "listsinceblock lists other transactions: %s" % since["transactions"])
        check(payer.rpc("listsinceblock", before_block, 2)["lastblock"] == before_block,
              "two confirmations do not point at the block before")
        check(payer.rpc_error("listsinceblock", before_block, 0) == (-8, "Invalid parameter"), "target 0 was taken")

        groups = payer.rpc("listaddressgroupings")
        grouped = {line[0]: line for group in groups for line in group}
        check(rent in grouped and grouped[rent][1] == 3.0 and grouped[rent][2] == "rent",
              "listaddressgroupings: %s" % groups)
        check(payer.rpc("getreceivedbyaddress", rent) == 3.0, "getreceivedbyaddress of the account address")
        check(payer.rpc("getreceivedbyaddress", foreign) == 0, "a foreign address received something")
        after = payer.rpc("getbalance")
        check(after < spendable - 12.5 and after > spendable - 13, "the balance after paying: %s" % after)

        # With accounting on, the default account holds what is left and "rent" what it received.
        check(payer.stop() == 0, "the payer did not stop cleanly")
        payer.start(["-enableaccounts=1"])
        payer.wait_for_rpc()
        check(payer.rpc_error("listaccounts") == (-1, STAKING_TEXT), "listaccounts while staking")
        check(payer.stop() == 0, "the payer did not stop cleanly")
        payer.start(["-enableaccounts=1", "-staking=0"])
        payer.wait_for_rpc()
        accounts = payer.rpc("listaccounts")
        check(accounts["rent"] == 3.0 and accounts["joint"] == 0, "listaccounts: %s" % accounts)
        check(payer.rpc("getbalance", "rent") == 3.0 and payer.rpc("getreceivedbyaccount", "rent") == 3.0,
              "the account balance of rent")
        received = payer.rpc("listreceivedbyaccount")
        check({"account": "rent", "amount": 3.0, "confirmations": 1} in received, "listreceivedbyaccount: %s" % received)
        for node in (payer, payee):
            check(node.stop() == 0, "node%d did not stop cleanly" % node.index)


if __name__ == "__main__":
    sys.exit(ListingsTest().main())
