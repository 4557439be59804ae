#!/usr/bin/env python3
"""Key and wallet-maintenance commands on two development-network nodes: importprivkey and dumpprivkey of one key;
dumpwallet writes an owner-only file whose keys importwallet brings into the other node's fresh wallet with the
same addresses and labels; sendalert signed with the development network's alert key reaches the other node;
backupwallet, checkwallet and repairwallet answer; getblocktemplate has its members in order and a block the node
already has is "rejected" by submitblock."""

import hashlib
import os
import stat
import sys

from chaintools import SECRET_VERSION_TEST, base58check, block_template
from framework import FunctionalTest, RpcError, check, wait_until

BLOCKS = 3
# The private half of the development network's alert master key (DER, hex). That network exists for tests
# alone; this key signs nothing any other network takes.
DEVNET_ALERT_KEY = ("30540201010420274d2baf010d6643606364256f662b4c553fa95278b192542ca4d31c33834f2ea00706052b8104"
                    "000aa124032200022fad3e6aebf6b031904fdca18434fc5f22bff6a361eadc9ebf2405e663ed6a4d")
NET_MAGIC_SIZE = 4
TEMPLATE_MEMBERS = ["version", "previousblockhash", "transactions", "coinbaseaux", "coinbasevalue", "target",
                    "mintime", "mutable", "noncerange", "sigoplimit", "sizelimit", "curtime", "bits", "height"]



def dump_keys(path):
    """address -> (secret text, role field) of every key line of a dump file, and the file's lines."""
    with open(path, "r", encoding="ascii") as f:
        lines = f.read().split("\n")
    keys = {}
    for line in lines:
        if not line or line.startswith("#"):
            continue
        fields = line.split(" ")
        check(len(fields) == 5 and fields[3] == "#" and fields[4].startswith("addr="), "a key line %r" % line)
        keys[fields[4][len("addr="):]] = (fields[0], fields[2])
    return keys, lines


def first_block_hex(chain_path):
    """The first block of a tovalint-devchain file, in its wire form."""
    with open(chain_path, "rb") as f:
        data = f.read()
    size = int.from_bytes(data[NET_MAGIC_SIZE:NET_MAGIC_SIZE + 4], "little")
    start = NET_MAGIC_SIZE + 4
    return data[start:start + size].hex()


class WalletKeysTest(FunctionalTest):
    def run_test(self):
        chain, printed = self.write_devchain(BLOCKS)
        tip = printed["tip"]
        source = self.add_node().import_chain(chain)
        fresh = self.add_node().start(["-connect=127.0.0.1:%d" % source.port])
        fresh.wait_for_rpc()
        wait_until(lambda: fresh.rpc("getblockcount") == BLOCKS, what="node1 to sync the chain")

        # One key in and out again.
        secret = base58check(SECRET_VERSION_TEST, hashlib.sha256(b"walletkeys test key").digest() + b"\x01")
        check(source.rpc("importprivkey", secret, "imported key") is None, "importprivkey did not answer null")
        try:
            source.rpc("importprivkey", secret[:-1] + ("1" if secret[-1] != "1" else "2"))
            raise AssertionError("a damaged private key was imported")
        except RpcError as e:
            check(e.code == -5 and e.message == "Invalid private key", "a damaged key gave %s" % e)

        # The dump: the owner's alone, with the imported key under its label.
        dump = os.path.join(self.tmpdir, "source.dump")
        check(source.rpc("dumpwallet", dump) is None, "dumpwallet did not answer null")
        mode = stat.S_IMODE(os.stat(dump).st_mode)
        check(mode == 0o600, "the dump file has mode %o" % mode)
        keys, lines = dump_keys(dump)
        check(lines[0].startswith("# Wallet dump created by Tovalint v"), "dump line 1: %r" % lines[0])
        check(lines[2] == "# * Best block at time of backup was %d (%s)," % (BLOCKS, tip), "dump line 3: %r" % lines[2])
        check(lines[-3:] == ["", "# End of dump", ""], "the dump's end: %r" % lines[-3:])
        imported = [address for address, (text, role) in keys.items() if text == secret]
        check(len(imported) == 1 and keys[imported[0]][1] == "label=imported%20key", "the imported key's line")
        check(source.rpc("dumpprivkey", imported[0]) == secret, "dumpprivkey does not give the imported key")
        check(any(role == "reserve=1" for _, role in keys.values()), "the dump shows no key-pool key")
        check(any(role == "label=" for _, role in keys.values()), "the dump shows no default address")

        # Into the other node's fresh wallet: every address comes along, each label with it.
        check(fresh.rpc("importwallet", dump) is None, "importwallet did not answer null")
        again = os.path.join(self.tmpdir, "fresh.dump")
        check(fresh.rpc("dumpwallet", again) is None, "the second dumpwallet did not answer null")
        fresh_keys, _ = dump_keys(again)
        check(set(keys) <= set(fresh_keys), "addresses missing after the import: %s" % (set(keys) - set(fresh_keys)))
        for address, (text, role) in keys.items():
            check(fresh_keys[address][0] == text, "another key for %s after the import" % address)
            if role.startswith("label="):
                check(fresh_keys[address][1] == role, "the label of %s became %s" % (address, fresh_keys[address][1]))
        check(fresh.rpc("dumpprivkey", imported[0]) == secret, "dumpprivkey on the importing node")

        # An alert signed with the development network's key, accepted here and by the other node.
        result = source.rpc("sendalert", "functional alert", DEVNET_ALERT_KEY, 0, 999999, 5, 77)
        check(list(result) == ["strStatusBar", "nVersion", "nMinVer", "nMaxVer", "nPriority", "nID"],
              "sendalert members: %s" % list(result))
        check(result["strStatusBar"] == "functional alert" and result["nID"] == 77, "sendalert result %s" % result)
        fresh.wait_for_log("accepted alert 77, ")

        # The wallet file's backup is the owner's alone; check and repair find nothing to do.
        backups = os.path.join(self.tmpdir, "backups")
        os.makedirs(backups)
        check(source.rpc("backupwallet", backups) is None, "backupwallet did not answer null")
        copy = os.path.join(backups, "wallet.dat")
        check(stat.S_IMODE(os.stat(copy).st_mode) == 0o600, "the backup is not mode 0600")
        check(os.path.getsize(copy) > 0, "the backup is empty")
        for command in ("checkwallet", "repairwallet"):
            check(source.rpc(command) == {"wallet check passed": True}, "%s answered otherwise" % command)

        # Block work: a template's members, and a block the node has is refused.
        work = block_template(source)
        check(list(work) == TEMPLATE_MEMBERS, "getblocktemplate members: %s" % list(work))
        check(work["previousblockhash"] == tip and work["height"] == BLOCKS + 1, "the template's parent")
        check(work["mutable"] == ["time", "transactions", "prevblock"], "the template's mutable list")
        check(source.rpc("submitblock", first_block_hex(chain)) == "rejected", "a known block was not rejected")
        for node in (source, fresh):
            check(node.stop() == 0, "node%d did not stop cleanly" % node.index)


if __name__ == "__main__":
    sys.exit(WalletKeysTest().main())
