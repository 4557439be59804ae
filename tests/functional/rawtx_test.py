#!/usr/bin/env python3
"""Chain and raw-transaction commands on two nodes of the development network: the chain's height and hashes, the
genesis block with its members in order (with and without transaction details), decodescript of an empty script,
createrawtransaction's refusal of a duplicated address, and a payment out of an imported coinbase that is created,
signed with the chain's payee key, sent, seen in the other node's pool and then in the next block, which the test
mines through getwork (fixed hash1, scrypt solved here) and both nodes accept. With it the block carries a payment to
a 2-of-2 multisig script address, which is then spent by two variants each signed with one key and merged into a
complete spend; SINGLE over more inputs than outputs stays incomplete; a variant with fewer inputs adds nothing
where it has none; and settxfee rounds to the cent."""

import json
import sys

from chaintools import KEY_ADDRESS_VERSION_TEST, SCRIPT_ADDRESS_VERSION_TEST, base58check, block_template, hash160, \
    mine_block
from framework import FunctionalTest, check, wait_until

# Coinbases mature after 10 blocks on the test networks: block 1's is spendable at this height.
BLOCKS = 15
GENESIS_HASH = "0ed34c0d1dea91e66f3b53965790b9fb4a7f56cdf7d0b420cd3e777540d6c768"
FEE = 0.01
# HASH160 of the empty script.
EMPTY_SCRIPT_HASH160 = "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb"

BLOCK_MEMBERS = ["hash", "confirmations", "size", "height", "version", "merkleroot", "mint", "time", "nonce",
                 "bits", "difficulty", "blocktrust", "chaintrust", "nextblockhash", "flags", "proofhash",
                 "entropybit", "modifier", "tx"]


def new_key(node):
    """A new key of node's wallet: its public key's hex and its secret's text."""
    pubkey = node.rpc("getnewpubkey")
    address = base58check(KEY_ADDRESS_VERSION_TEST, hash160(bytes.fromhex(pubkey)))
    return pubkey, node.rpc("dumpprivkey", address)


def push(data_hex):
    return "%02x" % (len(data_hex) // 2) + data_hex


def variant_hex(node, unsigned, secret):
    return node.rpc("signrawtransaction", unsigned, [], [secret])["hex"]


def rpc_text(node, method, params_text):
    """A call whose parameters are given as JSON text, answered as (result, error) with every object as its list of
    (name, value) pairs, so that member order and repeated names show."""
    reply = node.post('{"method": %s, "params": %s, "id": 1}' % (json.dumps(method), params_text), ordered=True)
    return reply.get("result"), dict(reply["error"]) if reply.get("error") else None


def names(pairs):
    return [name for name, _ in pairs]


class RawTransactionTest(FunctionalTest):
    def run_test(self):
        chain, printed = self.write_devchain(BLOCKS)
        payee, payee_key = printed["payee"], printed["key"]

        miner = self.add_node().import_chain(chain)
        other = self.add_node().start(["-connect=127.0.0.1:%d" % miner.port])
        other.wait_for_rpc()
        wait_until(lambda: other.rpc("getblockcount") == BLOCKS, what="node1 to sync the chain")

        # The chain's height and genesis block, the same on both nodes.
        for node in (miner, other):
            check(node.rpc("getblockcount") == BLOCKS, "getblockcount is not %d" % BLOCKS)
            check(node.rpc("getblockhash", 0) == GENESIS_HASH, "getblockhash 0 is not the genesis block")
        genesis, error = rpc_text(miner, "getblock", json.dumps([GENESIS_HASH]))
        check(error is None, "getblock failed: %s" % error)
        check(names(genesis) == BLOCK_MEMBERS, "genesis block members: %s" % names(genesis))
        block = dict(genesis)
        check(block["hash"] == GENESIS_HASH and block["height"] == 0, "genesis hash or height")
        check(block["confirmations"] == BLOCKS + 1, "genesis confirmations %s" % block["confirmations"])
        check(block["nextblockhash"] == miner.rpc("getblockhash", 1), "genesis nextblockhash")
        check(block["flags"] == "proof-of-work stake-modifier", "genesis flags %r" % block["flags"])
        check(len(block["tx"]) == 1 and isinstance(block["tx"][0], str), "genesis tx without details")
        detailed, error = rpc_text(miner, "getblock", json.dumps([GENESIS_HASH, True]))
        check(error is None and names(detailed) == BLOCK_MEMBERS, "detailed genesis members")
        tx = dict(detailed)["tx"]
        check(len(tx) == 1, "detailed genesis holds %d transactions" % len(tx))
        check(names(tx[0]) == ["txid", "txid", "version", "time", "locktime", "vin", "vout"],
              "detailed transaction members: %s" % names(tx[0]))
        check(tx[0][0][1] == tx[0][1][1] == block["tx"][0], "the detailed transaction's ids")

        # An empty script and a duplicated address.
        p2sh = base58check(SCRIPT_ADDRESS_VERSION_TEST, bytes.fromhex(EMPTY_SCRIPT_HASH160))
        decoded, error = rpc_text(miner, "decodescript", '[""]')
        check(error is None and decoded == [("asm", ""), ("type", "nonstandard"), ("p2sh", p2sh)],
              "decodescript of the empty script: %s %s" % (decoded, error))
        _, error = rpc_text(miner, "createrawtransaction", '[[], {"%s": 1, "%s": 2}]' % (payee, payee))
        check(error == {"code": -8, "message": "Invalid parameter, duplicated address: " + payee},
              "a duplicated address gave %s" % error)

        # A 2-of-2 multisig script of two keys of the first node's wallet, behind a script address.
        (pub1, secret1), (pub2, secret2) = new_key(miner), new_key(miner)
        redeem = "52" + push(pub1) + push(pub2) + "52ae"
        multisig = miner.rpc("decodescript", redeem)
        check(multisig["type"] == "multisig" and multisig["reqSigs"] == 2, "decodescript of the 2-of-2: %s" % multisig)

        # A payment out of block 1's coinbase (the chain's only reward) to the payee and the multisig address,
        # signed with the payee key alone.
        block1 = miner.rpc("getblock", miner.rpc("getblockhash", 1), True)
        coinbase = block1["tx"][0]
        output = coinbase["vout"][0]
        check(output["scriptPubKey"]["addresses"] == [payee], "block 1 does not pay the devchain payee")
        funded = round((output["value"] - FEE) / 2, 8)
        amount = round(output["value"] - FEE - funded, 8)
        unsigned = miner.rpc("createrawtransaction", [{"txid": coinbase["txid"], "vout": 0}],
                             {payee: amount, multisig["p2sh"]: funded})
        # The spent output is read from the node's transaction index: no previous outputs need to be given.
        signed = miner.rpc("signrawtransaction", unsigned, [], [payee_key])
        check(signed["complete"] is True, "signing with the payee key left the payment incomplete")
        unsigned_again = miner.rpc("signrawtransaction", unsigned, [], [])
        check(unsigned_again["complete"] is False, "signing without a key completed the payment")
        txid = miner.rpc("sendrawtransaction", signed["hex"])
        check(miner.rpc("decoderawtransaction", signed["hex"])["txid"] == txid, "sendrawtransaction's txid")
        wait_until(lambda: txid in other.rpc("getrawmempool"), what="node1 to see the payment in its pool")

        # The next block, mined through getwork on the first node, carries it to both.
        block_template(miner)
        tip = mine_block(miner)
        check(txid in miner.rpc("getblock", tip)["tx"], "the mined block does not hold the payment")
        wait_until(lambda: other.rpc("getbestblockhash") == tip, what="node1 to take the mined block")
        check(txid in other.rpc("getblock", tip)["tx"], "node1's copy of the block lacks the payment")
        check(txid not in other.rpc("getrawmempool"), "the mined payment stayed in node1's pool")

        # The multisig output spent by two variants, each signed with one of its keys, merged into one.
        funding_txid = txid
        funding_output = [o for o in miner.rpc("decoderawtransaction", signed["hex"])["vout"]
                          if o["scriptPubKey"]["type"] == "scripthash"][0]
        previous = [{"txid": funding_txid, "vout": funding_output["n"],
                     "scriptPubKey": "a914" + hash160(bytes.fromhex(redeem)).hex() + "87", "redeemScript": redeem}]
        spend = miner.rpc("createrawtransaction", [{"txid": funding_txid, "vout": funding_output["n"]}],
                          {payee: round(funded - FEE, 8)})
        variant1 = miner.rpc("signrawtransaction", spend, previous, [secret1])
        variant2 = miner.rpc("signrawtransaction", spend, previous, [secret2])
        check(not variant1["complete"] and not variant2["complete"], "one key of two completed the spend")
        merged = miner.rpc("signrawtransaction", variant1["hex"] + variant2["hex"], previous, [])
        check(merged["complete"] is True, "the two merged variants are incomplete")

        # A variant lacking an input adds nothing there: the merge of a two-input spend with a one-input variant.
        block3 = miner.rpc("getblock", miner.rpc("getblockhash", 3), True)["tx"][0]
        block4 = miner.rpc("getblock", miner.rpc("getblockhash", 4), True)["tx"][0]
        two_inputs = [{"txid": block3["txid"], "vout": 0}, {"txid": block4["txid"], "vout": 0}]
        both = miner.rpc("createrawtransaction", two_inputs, {payee: 1})
        one = miner.rpc("createrawtransaction", two_inputs[:1], {payee: 1})
        short_merge = miner.rpc("signrawtransaction", both + variant_hex(miner, one, payee_key), [], [])
        check(short_merge["complete"] is False, "a one-input variant completed a two-input spend")
        # SINGLE signs each input with the output of its own index: the second input has none.
        single = miner.rpc("signrawtransaction", both, [], [payee_key], "SINGLE")
        check(single["complete"] is False, "SINGLE over more inputs than outputs completed")

        merged_txid = miner.rpc("sendrawtransaction", merged["hex"])
        wait_until(lambda: merged_txid in other.rpc("getrawmempool"), what="node1 to see the multisig spend")

        # settxfee rounds down to the cent; an amount below it is refused with the usage.
        check(miner.rpc("settxfee", 0.019) is True, "settxfee 0.019 refused")
        check(miner.rpc("getinfo")["paytxfee"] == 0.01, "settxfee 0.019 did not set 0.01")
        code, message = miner.rpc_error("settxfee", 0.00009)
        check(code == -1 and message.startswith("settxfee "), "settxfee 0.00009 gave %d %s" % (code, message))
        for node in (miner, other):
            check(node.stop() == 0, "node%d did not stop cleanly" % node.index)


if __name__ == "__main__":
    sys.exit(RawTransactionTest().main())
