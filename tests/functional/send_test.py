#!/usr/bin/env python3
"""A node whose wallet owns the payee key of an imported development chain pays a second node's address, and the
second node has the payment in its pool; sendmany refuses a duplicated address and an empty list; move writes two
cancelling accounting entries; reservebalance and setstakesplitthreshold answer their oracles."""

import os
import subprocess
import sys

from chaintools import SECRET_VERSION_TEST, base58check
from framework import FunctionalTest, check, wait_until

BLOCKS = 40
# The flag byte of a compressed key's private-key text.
COMPRESSED_FLAG = 1
# The DER private key holds its 32-byte secret right after these bytes (version 1, then an octet string of 32).
DER_SECRET_PREFIX = bytes.fromhex("0201010420")


def serialized_text(text):
    return bytes([len(text)]) + text.encode()



def wallet_records(node):
    """The records of the stopped node's wallet file, as (key bytes, value bytes), by db5.3_dump."""
    dump = subprocess.run(["db5.3_dump", "-s", "main", os.path.join(node.netdir, "wallet.dat")],
                          capture_output=True, check=True).stdout.decode()
    lines = dump.split("HEADER=END\n", 1)[1].split("DATA=END", 1)[0].split()
    items = [bytes.fromhex(line) for line in lines]
    return list(zip(items[0::2], items[1::2]))


def default_key_text(node):
    """The private-key text of the wallet's default key, read from its stopped file."""
    records = dict(wallet_records(node))
    pubkey = records[serialized_text("defaultkey")][1:]
    der = records[serialized_text("key") + bytes([len(pubkey)]) + pubkey][1:]
    start = der.index(DER_SECRET_PREFIX) + len(DER_SECRET_PREFIX)
    flag = bytes([COMPRESSED_FLAG]) if len(pubkey) == 33 else b""
    return base58check(SECRET_VERSION_TEST, der[start:start + 32] + flag)




class SendTest(FunctionalTest):
    def run_test(self):
        # First runs make both wallets; their default keys are read from the stopped files.
        payer = self.add_node().start()
        payee = self.add_node().start()
        for node in (payer, payee):
            node.wait_for_rpc()
            check(node.stop() == 0, "node%d did not stop after its first run" % node.index)
        payer_key = default_key_text(payer)
        payee_address = self.write_devchain(1, default_key_text(payee), name="scratch.blk")[1]["payee"]

        chain, printed = self.write_devchain(BLOCKS, payer_key)
        tip = printed["tip"]
        payer.import_chain(chain, ["-enableaccounts=1", "-staking=0"], timeout=120)
        check(payer.rpc("getbestblockhash") == tip, "the payer is not at the written tip")
        unspent = payer.rpc("listunspent")
        check(len(unspent) >= BLOCKS - 10, "the imported coinbases are not spendable: %s" % unspent[:3])
        check(all(entry["confirmations"] >= 10 for entry in unspent), "an immature coinbase is listed")

        payee.start(["-connect=127.0.0.1:%d" % payer.port])
        payee.wait_for_rpc()
        wait_until(lambda: payee.rpc("getbestblockhash") == tip, 60, "the payee to sync the chain")

        txid = payer.rpc("sendtoaddress", payee_address, 12.5, "a comment")
        check(len(txid) == 64, "sendtoaddress gave no transaction id: %r" % txid)
        check(txid in payer.rpc("getrawmempool"), "the payment is not in the payer's pool")
        wait_until(lambda: txid in payee.rpc("getrawmempool"), 60, "the payee to have the payment in its pool")
        check(len(payer.rpc("listunspent", 0)) >= 1, "the change is not listed")

        # sendmany: a member name twice, then no member at all.
        reply = payer.post('{"method":"sendmany","params":["",{"%s":1,"%s":2}],"id":1}' %
                        (payee_address, payee_address))
        check(reply["error"] == {"code": -8, "message": "Invalid parameter, duplicated address: " + payee_address},
              "sendmany with a duplicated address: %s" % reply)
        check(payer.rpc_error("sendmany", "", {}) == (-4, "Transaction creation failed"),
              "sendmany with no outputs did not fail with -4")
        many = payer.rpc("sendmany", "", {payee_address: 1.25})
        wait_until(lambda: many in payee.rpc("getrawmempool"), 60, "the payee to have the sendmany payment")

        # reservebalance and setstakesplitthreshold.
        check(payer.rpc("reservebalance", True, 0.009) == {"reserve": False, "amount": 0.0},
              "a reserve below a cent is not off")
        check(payer.rpc("reservebalance", True, 2.5) == {"reserve": True, "amount": 2.5}, "the reserve is not set")
        check(payer.rpc_error("reservebalance", False, 1)[0] == -1, "turning the reserve off took an amount")
        for text in ("0", "999999"):
            check(payer.rpc("setstakesplitthreshold", text) == {"split stake threshold set to ": int(text),
                                                                 "saved to wallet.dat ": "true"},
                  "the threshold %s was not accepted" % text)
        for text in ("1000000", "-1"):
            check(payer.rpc("setstakesplitthreshold", text) == "out of range - setting split threshold failed",
                  "the threshold %s was not refused" % text)
        check(payer.rpc_error("setstakesplitthreshold", "12a") ==
              (-1, "bad lexical cast: source type value could not be interpreted as target"),
              "the text 12a did not give the lexical-cast error")

        # move, from an account to itself: two entries that cancel, in the file after a clean stop.
        check(payer.rpc("move", "savings", "savings", 1.5, 1, "to and fro") is True, "move did not answer true")
        check(payer.stop() == 0, "the payer did not stop cleanly")
        entry_key = serialized_text("acentry") + serialized_text("savings")
        amounts = [int.from_bytes(value[4:12], "little", signed=True)
                   for key, value in wallet_records(payer) if key.startswith(entry_key)]
        check(sorted(amounts) == [-150000000, 150000000], "move wrote %s" % amounts)
        check(payee.stop() == 0, "the payee did not stop cleanly")


if __name__ == "__main__":
    sys.exit(SendTest().main())
