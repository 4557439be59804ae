#!/usr/bin/env python3
"""The wallet reports list their members in order; new addresses and public keys are labelled with their account
and listed by it; key pairs, script addresses and the stake reports answer; the side-stake file is created at the
first start and its entries are read back at the next; a side-stake file that cannot be salvaged stops the start."""

import os
import shutil
import subprocess
import sys

from framework import FunctionalTest, check
from walletfiles import check_unsalvageable

GETINFO_MEMBERS = ["version", "protocolversion", "walletversion", "balance", "newmint", "stake", "blocks",
                   "timeoffset", "moneysupply", "connections", "proxy", "ip", "difficulty", "testnet",
                   "keypoololdest", "keypoolsize", "paytxfee", "mininput", "errors"]
GETWALLETINFO_MEMBERS = ["walletversion", "balance", "txcount", "keypoololdest", "keypoolsize"]



def text_escaped(data):
    """Bytes in the text form of db_load -T: every byte as a backslash and two hex digits."""
    return "".join("\\%02x" % b for b in data)


def serialized_text(text):
    data = text.encode()
    check(len(data) < 253, "a test text too long for a one-byte length")
    return bytes([len(data)]) + data


class WalletInfoTest(FunctionalTest):
    def run_test(self):
        node = self.add_node().start()
        node.wait_for_rpc()

        info = node.rpc("getinfo")
        check(list(info) == GETINFO_MEMBERS, "getinfo members: %s" % list(info))
        check(info["protocolversion"] == 60013 and info["testnet"] is True, "getinfo values: %s" % info)
        check(list(info["difficulty"]) == ["proof-of-work", "proof-of-stake", "proof-of-stake (flash)"],
              "getinfo difficulty: %s" % info["difficulty"])
        walletinfo = node.rpc("getwalletinfo")
        check(list(walletinfo) == GETWALLETINFO_MEMBERS, "getwalletinfo members: %s" % list(walletinfo))
        check(walletinfo["txcount"] == 0 and walletinfo["keypoolsize"] > 0, "getwalletinfo values: %s" % walletinfo)

        address = node.rpc("getnewaddress", "savings")
        second = node.rpc("getnewaddress", "savings")
        check(address != second, "two new addresses are the same")
        check(sorted(node.rpc("getaddressesbyaccount", "savings")) == sorted([address, second]),
              "getaddressesbyaccount does not list the account's addresses")
        check(node.rpc("getaddressesbyaccount", "nobody") == [], "an unknown account lists addresses")
        check(node.rpc_error("getnewaddress", "*")[0] == -11, "the account name * was accepted")
        pubkey = node.rpc("getnewpubkey")
        check(len(pubkey) == 66 and pubkey[:2] in ("02", "03"), "getnewpubkey: %s" % pubkey)

        pair = node.rpc("makekeypair")
        check(list(pair) == ["PrivateKey", "PublicKey"], "makekeypair members: %s" % list(pair))
        check(len(pair["PublicKey"]) == 130 and pair["PublicKey"].startswith("04"), "makekeypair: %s" % pair)

        # A script paying the public key above: its script address is labelled with the account.
        script = "21" + pubkey + "ac"
        script_address = node.rpc("addredeemscript", script, "multi")
        check(node.rpc("getaddressesbyaccount", "multi") == [script_address], "the script address is not listed")
        check(node.rpc_error("addredeemscript", "xyz")[0] == -8, "a script that is not hex was accepted")

        check(node.rpc("getstakesplitthreshold") == {"split stake threshold set to ": 1000},
              "getstakesplitthreshold: %s" % node.rpc("getstakesplitthreshold"))
        check(node.rpc("getstakeoutinfo") == "Currently under development.", "getstakeoutinfo")
        check(node.stop() == 0, "the node did not stop cleanly")

        stake_path = os.path.join(node.netdir, "stake.dat")
        check(os.path.exists(stake_path), "no stake.dat after the first start")
        check("Side-stake entries loaded: 0\n" in node.log(), "the new side-stake file did not load empty")

        # An entry put into the stopped node's side-stake file comes back at the next start.
        entries = 0
        loader = shutil.which("db5.3_load") or shutil.which("db_load")
        if loader is not None:
            lines = []
            for kind, value in (("name", "pool"), ("percent", "12.5")):
                lines.append(text_escaped(serialized_text(kind) + serialized_text(address)))
                lines.append(text_escaped(serialized_text(value)))
            result = subprocess.run([loader, "-T", "-t", "btree", "-c", "database=main", stake_path],
                                    input=("\n".join(lines) + "\n").encode(), capture_output=True, timeout=30)
            check(result.returncode == 0, "db_load failed: %s" % result.stderr.decode(errors="replace"))
            entries = 1
        mark = len(node.log())
        node.start()
        node.wait_for_rpc()
        node.wait_for_log("Side-stake entries loaded: %d\n" % entries, start=mark)
        check(sorted(node.rpc("getaddressesbyaccount", "savings")) == sorted([address, second]),
              "the labels did not survive the restart")
        check(node.stop() == 0, "the restarted node did not stop cleanly")

        # A side-stake file that is no database at all cannot be salvaged: the start stops with its message.
        check_unsalvageable(self, "stake.dat", b"not a side-stake file" * 500)


if __name__ == "__main__":
    sys.exit(WalletInfoTest().main())
