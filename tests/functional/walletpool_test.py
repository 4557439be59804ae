#!/usr/bin/env python3
"""The wallet and the memory pool agree, on two nodes of the development network. At the maturity boundary the
wallet counts, lists and offers the chain's grant only once the pool takes a spend of it: one block short it is
immature (balance 0, nothing listed, the grant as newmint, sendtoaddress says "Insufficient funds"), one block
later the youngest coin listed has 11 confirmations and a payment of it enters the pool. Amounts are printed and
read to the base unit (the change of 364,798,999.99 coins, a payment of 1.000000015 coins). A chain of nine
dependent unconfirmed payments comes back whole into the payee's pool after a restart. A payment the pool
refuses (its coin is already spent by a pooled transaction the wallet did not know of) says the pool's reason
and leaves the balance and the spendable coins as they were."""

import sys

from chaintools import block_template, mine_block
from framework import FunctionalTest, check, wait_until

# The grant of block 1 lies 9 blocks below this tip: one block short of what the pool takes (10 blocks below).
BLOCKS = 10
MATURITY_DEPTH = 11
COIN = 100000000
CHAINED_PAYMENTS = 6


def units(amount):
    return int(round(amount * COIN))


def amount_text(n):
    return "%s%d.%08d" % ("-" if n < 0 else "", abs(n) // COIN, abs(n) % COIN)


class WalletPoolTest(FunctionalTest):
    def run_test(self):
        payer = self.add_node()
        payee = self.add_node().start()
        payee.wait_for_rpc()
        chain, printed = self.write_devchain(BLOCKS)
        payer.import_chain(chain, ["-staking=0"])
        payee.stop()
        payee.start(["-connect=127.0.0.1:%d" % payer.port, "-staking=0"])
        payee.wait_for_rpc()
        wait_until(lambda: payee.rpc("getblockcount") == BLOCKS, what="the payee to sync")

        # One block short: the grant is immature everywhere the wallet shows it.
        payer.rpc("importprivkey", printed["key"])
        grant = payer.rpc("getinfo")["newmint"]
        check(grant > 0, "the grant is not counted as immature: %s" % payer.rpc("getinfo"))
        check(payer.rpc("getbalance") == 0, "an immature grant is in the balance: %s" % payer.rpc("getbalance"))
        check(payer.rpc("listunspent") == [], "an immature coin is listed: %s" % payer.rpc("listunspent"))
        categories = [entry["category"] for entry in payer.rpc("listtransactions")]
        check(categories and set(categories) == {"immature"}, "the grant's history: %s" % categories)
        payee_address = payee.rpc("getnewaddress")
        check(payer.rpc_error("sendtoaddress", payee_address, 1000) == (-4, "Insufficient funds"),
              "a payment of immature coins did not say Insufficient funds")

        # One block later the pool takes it, and so does the wallet: the youngest coin it lists is accepted.
        block_template(payer)
        mine_block(payer)
        unspent = payer.rpc("listunspent")
        check(min(entry["confirmations"] for entry in unspent) == MATURITY_DEPTH,
              "the youngest coin listed: %s" % unspent)
        check(payer.rpc("getbalance") == grant and payer.rpc("getinfo")["newmint"] == 0,
              "the mature grant: %s" % payer.rpc("getinfo"))
        # A fee of a cent leaves the grant's change at 364,798,999.99 coins, which no double holds.
        check(payer.rpc("settxfee", 0.01) is True, "settxfee refused a cent")
        first = payer.rpc("sendtoaddress", payee_address, 1000)
        check(first in payer.rpc("getrawmempool"), "the payment of the youngest coin is not pooled")

        # The change is printed from its base units; an amount is read from its text.
        fee = -payer.rpc("gettransaction", first)["fee"]
        change = units(grant) - 1000 * COIN - units(fee)
        check(amount_text(change) == "364798999.99000000", "the change is %s" % amount_text(change))
        listed = self.cli(payer, "listunspent", "0")
        check('"amount" : %s,' % amount_text(change) in listed, "listunspent prints the change as: %s" % listed)
        exact = self.cli(payer, "sendtoaddress", payee_address, "1.000000015").strip()
        decoded = self.cli(payer, "decoderawtransaction", payer.rpc("getrawtransaction", exact))
        check('"value" : 1.00000002,' in decoded, "1.000000015 coins were not paid as 100000002 units: %s" % decoded)

        # A chain of dependent payments, each spending the change of the one before, and the one whose coin the
        # payer will later hold unknowingly spent.
        key_address = payee.rpc("getnewaddress")
        key = payee.rpc("dumpprivkey", key_address)
        chained = [first, exact, payer.rpc("sendtoaddress", key_address, 50)]
        for i in range(CHAINED_PAYMENTS):
            chained.append(payer.rpc("sendtoaddress", payee_address, 1 + i))
        wait_until(lambda: set(chained) <= set(payee.rpc("getrawmempool")), what="the payee to pool the payments")

        # The payee, restarted alone, puts every one of them back: parents before children.
        check(payer.stop() == 0, "the payer did not stop cleanly")
        check(payee.stop() == 0, "the payee did not stop cleanly")
        payee.start(["-staking=0"])
        payee.wait_for_rpc()
        pooled = payee.rpc("getrawmempool")
        check(set(chained) <= set(pooled), "after the restart the payee's pool lacks %d of %d payments" %
              (len(set(chained) - set(pooled)), len(chained)))

        # The payer confirms them all, then the coin paid to the payee's key is spent in its pool by a
        # transaction its wallet does not know of, before the wallet learns the key.
        payer.start(["-staking=0", "-connect=127.0.0.1:%d" % payee.port])
        payer.wait_for_rpc()
        check(set(chained) <= set(payer.rpc("getrawmempool")), "the payer's own payments did not come back")
        block_template(payer)
        tip = mine_block(payer)
        check(set(chained) <= set(payer.rpc("getblock", tip)["tx"]), "the block lacks the payments")
        paid = payer.rpc("decoderawtransaction", payer.rpc("getrawtransaction", chained[2]))
        vout = [o["n"] for o in paid["vout"] if o["scriptPubKey"].get("addresses") == [key_address]][0]
        raw = payer.rpc("createrawtransaction", [{"txid": chained[2], "vout": vout}], {payee_address: 49.99})
        signed = payer.rpc("signrawtransaction", raw, [], [key])
        check(signed["complete"], "the key did not sign the spend")
        spender = payer.rpc("sendrawtransaction", signed["hex"])
        payer.rpc("importprivkey", key)
        balance = payer.rpc("getbalance")
        unspent = sorted((e["txid"], e["vout"]) for e in payer.rpc("listunspent"))
        check((chained[2], vout) in unspent, "the imported key's coin is not listed")

        # The wallet picks that coin (the smallest that covers 10 coins); the pool refuses and says why.
        code, message = payer.rpc_error("sendtoaddress", payee_address, 10)
        check(code == -4 and message.startswith("Error: The transaction was rejected.") and
              message.endswith("(input %s:%d is already spent by %s in the memory pool)" %
                               (chained[2], vout, spender)), "the refusal said: %d %s" % (code, message))
        check(payer.rpc("getbalance") == balance, "the refused payment changed the balance: %s -> %s" %
              (balance, payer.rpc("getbalance")))
        check(sorted((e["txid"], e["vout"]) for e in payer.rpc("listunspent")) == unspent,
              "the refused payment changed the spendable coins")
        check(payer.rpc("getrawmempool") == [spender], "the pool: %s" % payer.rpc("getrawmempool"))

        for node in (payer, payee):
            check(node.stop() == 0, "node%d did not stop cleanly" % node.index)


if __name__ == "__main__":
    sys.exit(WalletPoolTest().main())
