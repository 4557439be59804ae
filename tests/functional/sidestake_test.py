#!/usr/bin/env python3
"""Side stakes, rescans and clean-up on a development-network node (with a peer) whose wallet owns the payee key of an
imported chain: addstakeout's percentage table over RPC, the 100 % rule, an address with blanks naming the same
entry, liststakeout and delstakeout, the entries kept in stake.dat across a restart; then clearwallettransactions
followed by scanforalltxns brings back the same history (the wallet's listing, its unspent outputs, its balance
and transaction count), with a payment of its own mined through getwork among it."""

import sys

from chaintools import block_template, mine_block
from framework import FunctionalTest, check, wait_until

# Coinbases mature after 10 blocks on the test networks.
BLOCKS = 15
OVER_HUNDRED = ("Stake Percentage would increase total Stakeout over 100%\nPlease Reduce Stakeout Percentage or "
                "Delete another Stakeout to make room.\nCurrent Available Stakeout Percentage: ")
NOT_REAL = "Please only use real numbers with no special characters for Percentage\n"
RELOAD = "Reload with scanforstealthtxns or re-download blockchain."

# Percentage text -> the text stored, or the refusal (an error message).
PERCENT_TABLE = [
    ("12.5", "12.5", None),
    (".5", "0.5", None),
    ("33.3333333", "33.333333", None),
    ("12,5", "12.5", None),
    ("12%", "12.", None),
    ("0", "0", None),
    ("1.2.3", None, NOT_REAL),
    ("abc", None, NOT_REAL),
    ("", None, NOT_REAL),
    ("-5", None, "Negative Percentages are not allowed"),
    ("100.5", None, "Please use a percentage between 0 and 100"),
]


def written(name, address, percent):
    return "\n Successfully written %s, Tovalint Address:%s side-stake %s%% to stake.dat!" % (name, address, percent)


def listing(node):
    """listtransactions. A rescan takes the transactions in anew, so their receive times and their order positions
    (the listing's order) are the rescan's: both are left out."""
    entries = node.rpc("listtransactions", "*", 1000)
    kept = [{k: v for k, v in entry.items() if k not in ("time", "timereceived")} for entry in entries]
    return sorted(kept, key=lambda entry: (entry["txid"], entry["category"], entry.get("address", "")))


def history(node):
    info = node.rpc("getwalletinfo")
    unspent = sorted((entry["txid"], entry["vout"], entry["amount"]) for entry in node.rpc("listunspent", 0))
    return {"listtransactions": listing(node), "listunspent": unspent, "balance": info["balance"],
            "txcount": info["txcount"]}


class SideStakeTest(FunctionalTest):
    def check_side_stakes(self, node, addresses):
        a, b, c = addresses[:3]
        for text, stored, error in PERCENT_TABLE:
            if stored is None:
                check(node.rpc_error("addstakeout", "pool", a, text) == (-1, error),
                      "addstakeout %r was not refused with %r" % (text, error))
            else:
                check(node.rpc("addstakeout", "pool", a, text) == written("pool", a, stored),
                      "addstakeout %r did not store %r" % (text, stored))
        check(node.rpc("liststakeout") == [{"Name: ": "pool", "Address: ": a, "Percentage: ": "0%"}],
              "liststakeout after the table: %s" % node.rpc("liststakeout"))

        # 60 % and 30 %: 15 % more is refused with 10 % available; the first address's own entry does not count.
        check(node.rpc("addstakeout", "a", a, "60") == written("a", a, "60"), "60 % refused")
        check(node.rpc("addstakeout", "b", b, "30") == written("b", b, "30"), "30 % refused")
        check(node.rpc_error("addstakeout", "c", c, "15") == (-1, OVER_HUNDRED + "10.000000"),
              "15 %% more was not refused: %s" % (node.rpc_error("addstakeout", "c", c, "15"),))
        # The same address with blanks around it is the same entry, not a second one that escapes the total.
        check(node.rpc("addstakeout", "a", " %s " % a, "65") == written("a", a, "65"),
              "the address with blanks did not replace its entry")
        check(node.rpc_error("addstakeout", "c", c, "6") == (-1, OVER_HUNDRED + "5.000000"),
              "the entry with blanks was counted twice or not at all")
        check(node.rpc("addstakeout", "c", c, "5") == written("c", c, "5"), "5 % refused")
        entries = sorted(node.rpc("liststakeout"), key=lambda entry: entry["Address: "])
        expected = sorted([{"Name: ": "a", "Address: ": a, "Percentage: ": "65%"},
                           {"Name: ": "b", "Address: ": b, "Percentage: ": "30%"},
                           {"Name: ": "c", "Address: ": c, "Percentage: ": "5%"}], key=lambda e: e["Address: "])
        check(entries == expected, "liststakeout: %s" % entries)

        check(node.rpc("delstakeout", " %s" % b) ==
              "\n Successfully deleted b, Tovalint Address:%s side-stake 30%% from stake.dat." % b,
              "delstakeout of the address with a blank")
        check(node.rpc_error("delstakeout", b) == (-1, "Address not in stake database"), "b deleted twice")
        check(node.rpc_error("delstakeout", "nonsense") == (-1, "Invalid address"), "delstakeout nonsense")
        return sorted([e for e in expected if e["Address: "] != b], key=lambda e: e["Address: "])

    def run_test(self):
        chain, printed = self.write_devchain(BLOCKS)
        node = self.add_node().import_chain(chain, ["-staking=0"], timeout=120)
        check(node.rpc("getblockcount") == BLOCKS, "the node is not at the imported tip")
        # The chain's blocks are older than the wallet's keys: the imported key says that every block may pay it.
        node.rpc("importprivkey", printed["key"])
        check(node.rpc("getwalletinfo")["txcount"] == BLOCKS, "the import did not find the coinbases")

        # A peer, without which the node hands out no work, and the payee of a payment.
        peer = self.add_node().start(["-connect=127.0.0.1:%d" % node.port])
        peer.wait_for_rpc()
        txid = node.rpc("sendtoaddress", peer.rpc("getnewaddress"), 12.5)
        entries = self.check_side_stakes(node, [node.rpc("getnewaddress") for _ in range(3)])

        # The payment in a block, so that the history holds a spend and its change.
        wait_until(lambda: node.rpc("getconnectioncount") > 0, what="the peer to connect")
        block_template(node)
        tip = mine_block(node)
        check(txid in node.rpc("getblock", tip)["tx"], "the mined block does not hold the payment")
        before = history(node)
        check(before["txcount"] >= BLOCKS + 1, "the history is too short: %s" % before)

        cleared = node.rpc("clearwallettransactions")
        check(cleared == {"complete": "Removed %d transactions." % before["txcount"], "": RELOAD},
              "clearwallettransactions answered %s" % cleared)
        empty = history(node)
        check(empty["txcount"] == 0 and empty["listunspent"] == [] and empty["balance"] == 0,
              "transactions are left after clearing: %s" % empty)
        check(node.rpc("scanforalltxns") == {"result": "Scan complete."}, "scanforalltxns")
        after = history(node)
        check(after == before, "the rescan did not restore the history:\nbefore %s\nafter  %s" % (before, after))

        # Both files are kept: the side stakes and the restored history after a restart.
        check(node.stop() == 0, "the node did not stop cleanly")
        node.start(["-staking=0"])
        node.wait_for_rpc()
        listed = sorted(node.rpc("liststakeout"), key=lambda entry: entry["Address: "])
        check(listed == entries, "liststakeout after the restart: %s" % listed)
        check(history(node) == before, "the history after the restart: %s" % history(node))
        for each in (node, peer):
            check(each.stop() == 0, "node%d did not stop cleanly" % each.index)


if __name__ == "__main__":
    sys.exit(SideStakeTest().main())
