"""Address texts and block work for functional tests: Base58Check, HASH160, and mining one block through a node's
getwork with the scrypt header hash solved here (the development network's target passes about half of all
hashes)."""

import hashlib

from framework import RpcError, check, wait_until

BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
# Address and secret versions of the test networks.
KEY_ADDRESS_VERSION_TEST = 55
SCRIPT_ADDRESS_VERSION_TEST = 196
SECRET_VERSION_TEST = 183
# getwork's second-hash buffer: 32 zero bytes, the padding byte, zeros and the bit length 256, each word reversed.
HASH1 = "00" * 32 + "00000080" + "00" * 24 + "00010000"
# The node leaves the catching-up state 15 s after it first saw its (old) tip.
CATCH_UP_TIMEOUT = 30.0


def base58check(version, payload):
    data = bytes([version]) + payload
    data += hashlib.sha256(hashlib.sha256(data).digest()).digest()[:4]
    n = int.from_bytes(data, "big")
    text = ""
    while n:
        n, r = divmod(n, 58)
        text = BASE58[r] + text
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + text


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


def swap_words(data):
    """Reverses the byte order of each four-byte word, as getwork's data is sent."""
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def solve_work(work):
    """The work data with a nonce whose scrypt header hash meets the target."""
    data = bytearray(swap_words(bytes.fromhex(work["data"])))
    target = int.from_bytes(bytes.fromhex(work["target"]), "little")
    for nonce in range(1 << 16):
        data[76:80] = nonce.to_bytes(4, "little")
        header = bytes(data[:80])
        digest = hashlib.scrypt(header, salt=header, n=1024, r=1, p=1, dklen=32)
        if int.from_bytes(digest, "little") <= target:
            return swap_words(bytes(data)).hex()
    raise AssertionError("no nonce met the target")


def mine_block(node):
    """One block from node's getwork, solved and handed back; returns the new tip's hash."""
    before = node.rpc("getblockcount")
    work = node.rpc("getwork")
    check(list(work) == ["midstate", "data", "hash1", "target"], "getwork members: %s" % list(work))
    check(work["hash1"] == HASH1, "getwork hash1 is %s" % work["hash1"])
    check(len(work["data"]) == 256 and len(work["midstate"]) == 64, "getwork buffer sizes")
    check(node.rpc("getwork", solve_work(work)) is True, "the solved work was refused")
    check(node.rpc("getblockcount") == before + 1, "the solved work made no block")
    return node.rpc("getbestblockhash")


def block_template(node):
    """getblocktemplate's answer once the node no longer counts itself as catching up (it refuses with -10
    until then)."""
    found = []

    def ready():
        try:
            found.append(node.rpc("getblocktemplate"))
            return True
        except RpcError as e:
            check(e.code == -10, "getblocktemplate failed: %s" % e)
            return False

    wait_until(ready, CATCH_UP_TIMEOUT, "node%d to stop catching up" % node.index)
    return found[-1]
