#!/usr/bin/env python3
"""A first start creates the wallet with its key pool and default address; a kill -9 right after it took the default
key from the pool loses no key record; a restart loads the same file; a wallet file that cannot be salvaged stops the start with its
message, and every later start too, naming the damaged file the salvage set aside, until the user moves it away."""

import os
import re
import signal
import struct
import sys

from framework import FunctionalTest, check
from walletfiles import check_unsalvageable

# Berkeley DB's meta page keeps the page size at this offset; a page header is this long.
META_PAGE_SIZE_OFFSET = 20
PAGE_HEADER_BYTES = 26
# The start of a "key" record's key: the type text with its length, then a compressed public key's length.
KEY_RECORD_KEY = b"\x03key\x21"


def summary(log, start=0):
    """The wallet's summary figures logged after position start."""
    figures = {}
    for name in ("setKeyPool.size()", "mapWallet.size()", "mapAddressBook.size()"):
        match = re.compile(re.escape(name) + r" = (\d+)\n").search(log, start)
        check(match is not None, "no %s line after position %d" % (name, start))
        figures[name] = int(match.group(1))
    return figures


def check_same_wallet(node, first, when):
    """The node starts again on its wallet file without a first run's upgrade, loads the figures of the first start
    and stops cleanly."""
    mark = len(node.log())
    node.start()
    node.wait_for_log("Done loading\n", start=mark)
    log = node.log()
    check("Performing wallet upgrade to " not in log[mark:], "the start %s upgraded the wallet again" % when)
    check(summary(log, mark) == first, "the start %s loaded other wallet figures: %s" % (when, summary(log, mark)))
    check(node.stop() == 0, "the node did not stop cleanly %s" % when)


class WalletTest(FunctionalTest):
    def run_test(self):
        node = self.add_node().start()
        node.wait_for_log("Done loading\n")
        log = node.log()
        loading = log.find("Loading wallet...\n")
        check(loading >= 0 and log.find(" wallet ", loading) > loading, "no wallet load lines")
        check("Performing wallet upgrade to " in log, "a first run upgrades the new file")
        first = summary(log, loading)
        check(first["setKeyPool.size()"] > 0, "the first run made no key pool: %s" % first)
        check(first["mapAddressBook.size()"] == 1, "the default address is not labelled: %s" % first)
        wallet_path = os.path.join(node.netdir, "wallet.dat")
        check(os.path.exists(wallet_path), "no wallet.dat after the first start")

        # Killed right after the first run took its default key from the pool: the environment's log brings
        # back every record at the next start.
        node.send_signal(signal.SIGKILL)
        node.wait_for_exit()
        check_same_wallet(node, first, "after the kill")

        # Stopped in order, the same file comes back again: no new default key, no upgrade, the same pool.
        check_same_wallet(node, first, "after the stop")

        with open(wallet_path, "rb") as f:
            sound = f.read()
        self.salvage_that_loses_pool_keys(sound)

        # A file that is no database at all cannot be salvaged.
        check_unsalvageable(self, "wallet.dat", b"not a wallet" * 1000)

        # A database whose pages after the first are garbage: the salvage sets it aside and finds no record.
        with open(wallet_path, "rb") as f:
            damaged = bytearray(f.read())
        page_size = struct.unpack_from("<I", damaged, META_PAGE_SIZE_OFFSET)[0]
        damaged[page_size:] = b"\xff" * (len(damaged) - page_size)
        self.start_beside_the_backup(damaged)

    def salvage_that_loses_pool_keys(self, sound):
        """A page of key records garbled: the salvage keeps the pool records whose keys it lost. The load drops them
        and says how many, and every key the pool hands out afterwards is one the wallet holds."""
        damaged = bytearray(sound)
        page_size = struct.unpack_from("<I", damaged, META_PAGE_SIZE_OFFSET)[0]
        key_records = [m.start() for m in re.finditer(re.escape(KEY_RECORD_KEY), damaged)]
        # A page that holds key records and nothing of the pool or the default key.
        pages = [at // page_size for at in key_records]
        page = None
        for candidate in sorted(set(pages), key=pages.count, reverse=True):
            text = bytes(damaged[candidate * page_size:(candidate + 1) * page_size])
            if candidate > 0 and b"\x04pool" not in text and b"defaultkey" not in text:
                page = candidate
                break
        check(page is not None, "no page of key records alone in the wallet file")
        lost = pages.count(page)
        damaged[page * page_size:page * page_size + PAGE_HEADER_BYTES] = b"\xff" * PAGE_HEADER_BYTES

        node = self.add_node()
        os.makedirs(node.netdir, exist_ok=True)
        with open(os.path.join(node.netdir, "wallet.dat"), "wb") as f:
            f.write(damaged)
        node.start()
        node.wait_for_log("Done loading\n")
        node.wait_for_rpc()
        log = node.log()
        check("Warning: wallet.dat corrupt, data salvaged!" in node.stderr(), "the wallet was not salvaged")
        match = re.search(r"LoadWallet\(\) : dropped (\d+) key pool entries whose keys are not in the wallet\n", log)
        check(match is not None and 0 < int(match.group(1)) <= lost,
              "the load did not drop the pool entries of the %d lost keys" % lost)
        pool = summary(log, log.find("Loading wallet...\n"))["setKeyPool.size()"]
        for _ in range(pool + 1):
            address = node.rpc("getnewaddress")
            check(node.rpc("validateaddress", address)["ismine"], "the pool handed out a key the wallet lacks")
        check(node.stop() == 0, "the node on the salvaged wallet did not stop cleanly")
        # The next start finds nothing more to drop.
        mark = len(node.log())
        node.start()
        node.wait_for_log("Done loading\n", start=mark)
        check("dropped" not in node.log()[mark:], "a second load dropped pool entries again")
        check(node.stop() == 0, "the node did not stop cleanly after the second start")

    def start_beside_the_backup(self, damaged):
        """A salvage that fails sets the damaged file aside; while it lies there, a start does not make a new, empty
        wallet in its place but says what to do."""
        node = self.add_node()
        os.makedirs(node.netdir, exist_ok=True)
        with open(os.path.join(node.netdir, "wallet.dat"), "wb") as f:
            f.write(damaged)
        node.start()
        check(node.wait_for_exit() == 1, "a start on a wallet that cannot be salvaged did not fail")
        check("wallet.dat corrupt, salvage failed" in node.stderr(), "no salvage-failed message")
        backups = [name for name in os.listdir(node.netdir) if re.fullmatch(r"wallet\.\d+\.bak", name)]
        check(len(backups) == 1, "the failed salvage left %r" % backups)
        check(not os.path.exists(os.path.join(node.netdir, "wallet.dat")), "the failed salvage left a wallet.dat")
        for _ in range(2):
            node.start()
            check(node.wait_for_exit() == 1, "a start beside the backup of a failed salvage did not fail")
            stderr = node.stderr()
            text = ("Error: wallet.dat is missing, but %s, the damaged wallet that a salvage set aside, is in %s"
                    % (backups[0], node.netdir))
            check(text in stderr and "move %s out of that folder to start with a new wallet" % backups[0] in stderr,
                  "the refusal does not name the backup and what to do: %r" % stderr)
            check(text in node.log(), "the refusal is not in the log")
            check(not os.path.exists(os.path.join(node.netdir, "wallet.dat")), "a refused start made a wallet.dat")
        # Moved away by the user, the backup no longer holds the start: a new wallet is made.
        os.rename(os.path.join(node.netdir, backups[0]), os.path.join(node.datadir, backups[0]))
        mark = len(node.log())
        node.start()
        node.wait_for_log("Done loading\n", start=mark)
        check(os.path.exists(os.path.join(node.netdir, "wallet.dat")), "no new wallet.dat once the backup was moved")
        check(node.stop() == 0, "the node with its new wallet did not stop cleanly")


if __name__ == "__main__":
    sys.exit(WalletTest().main())
