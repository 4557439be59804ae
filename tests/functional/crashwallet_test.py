#!/usr/bin/env python3
"""A node killed with SIGKILL while a client keeps it writing its wallet (new addresses, labels, key-pool refills,
payments, side stakes) comes back whole, round after round: it starts without salvaging anything, checkwallet
passes, every address, label, payment and side stake it had acknowledged before the kill is still there, its
balance is the sum of its unspent outputs and the grant less what it paid, no coin spent by one of its own
payments is listed as unspent, its tip is where it was, and with a peer it catches up to the peer's tip."""

import http.client
import itertools
import signal
import sys
import threading

from framework import FunctionalTest, check, wait_until

# The wallet node holds the short chain (its grant is mature); the peer holds the same chain, longer.
SHORT_BLOCKS = 15
LONG_BLOCKS = 30
COIN = 100000000
PAYMENT = 0.5
STAKE_PERCENT = "1"
# At most this many side stakes at once: the oldest is deleted to make room, so deletions are in the stream too.
MAX_STAKES = 3
# Acknowledged operations after which each round's kill comes; the in-flight operation is a different kind in each
# round. A file name: the writer pauses after a few operations and the kill comes the moment that file, idle for
# long enough, begins to be flushed (detached from the database log).
KILL_AFTER = [4, 9, "stake.dat", 20, 31, 2, "wallet.dat", 14, 25, 7]
PAUSE_AFTER = 8
# What a start after an unclean end must not say: the files needed no salvage, no rewrite and no restore.
REFUSALS = ("Salvage", "salvage", "corrupt", "Renamed", "Error loading", "error reading", "Error reading",
            "Error initializing", "Rewriting", "restored", "needed to be rewritten", "Cannot", "CDB() : can't open")


def base_units(amount):
    return int(round(amount * COIN))


class WalletState:
    """What the node acknowledged to the client: a reply received means the write was made before it."""

    def __init__(self):
        self.accounts = {}  # address -> label
        self.payments = set()  # txid
        self.stakes = {}  # address -> (name, percentage)
        self.stake_order = []
        # The operation whose reply never came: it may or may not have reached the file.
        self.in_flight = None


class Writer(threading.Thread):
    """Calls wallet-writing commands in a fixed cycle until the node dies (or, with pause_after, until that many
    have been acknowledged). Each acknowledged result goes into the state."""

    CYCLE = ("getnewaddress", "setaccount", "sendtoaddress", "keypoolrefill", "addstakeout", "sendtoaddress")

    def __init__(self, node, state, payee, counter, pause_after=None, signal_after=None):
        super().__init__(daemon=True)
        # Set once signal_after operations are acknowledged: the kill then lands in the next one or two.
        self.reached = threading.Event()
        self.signal_after = signal_after
        self.node = node
        self.state = state
        self.payee = payee
        self.counter = counter
        self.pause_after = pause_after
        self.acknowledged = 0
        self.error = None
        self.failed = False

    def step(self, kind, n):
        state = self.state
        if kind == "getnewaddress":
            label = "acct%d" % (n % 4)
            state.in_flight = (kind, None)
            address = self.node.rpc("getnewaddress", label)
            state.accounts[address] = label
        elif kind == "setaccount":
            address = sorted(state.accounts)[n % len(state.accounts)]
            label = "moved%d" % n
            state.in_flight = (kind, address)
            check(self.node.rpc("setaccount", address, label) is None, "setaccount answered something")
            state.accounts[address] = label
        elif kind == "sendtoaddress":
            state.in_flight = (kind, None)
            txid = self.node.rpc("sendtoaddress", self.payee, PAYMENT)
            check(len(txid) == 64, "sendtoaddress gave %r" % txid)
            state.payments.add(txid)
        elif kind == "keypoolrefill":
            state.in_flight = (kind, None)
            self.node.rpc("keypoolrefill")
        elif kind == "addstakeout":
            if len(state.stake_order) >= MAX_STAKES:
                address = state.stake_order[0]
                state.in_flight = ("delstakeout", address)
                reply = self.node.rpc("delstakeout", address)
                check(reply.startswith("\n Successfully deleted"), "delstakeout answered %r" % reply)
                del state.stakes[address]
                state.stake_order.pop(0)
            else:
                address = self.node.rpc("getnewaddress", "stakes")
                state.accounts[address] = "stakes"
                name = "side%d" % n
                state.in_flight = (kind, address)
                reply = self.node.rpc("addstakeout", name, address, STAKE_PERCENT)
                check(reply.startswith("\n Successfully written"), "addstakeout answered %r" % reply)
                state.stakes[address] = (name, STAKE_PERCENT)
                state.stake_order.append(address)
        state.in_flight = None

    def run(self):
        try:
            while self.pause_after is None or self.acknowledged < self.pause_after:
                n = next(self.counter)
                self.step(self.CYCLE[n % len(self.CYCLE)], n)
                self.acknowledged += 1
                if self.acknowledged == self.signal_after:
                    self.reached.set()
        except (OSError, http.client.HTTPException) as error:
            # The kill: the call in flight got no reply.
            self.error = error
        except Exception as error:  # a wrong answer while the node still ran
            self.error = error
            self.failed = True
        finally:
            self.reached.set()


class CrashWalletTest(FunctionalTest):
    def start_wallet_node(self, node, extra=()):
        mark = len(node.log())
        node.start(["-staking=0"] + list(extra))
        node.wait_for_log("Done loading\n", start=mark, timeout=60)
        node.wait_for_rpc()
        said = node.log()[mark:]
        refused = [text for text in REFUSALS if text in said]
        check(not refused, "the start after the kill said %s:\n%s" % (refused, said))
        return mark

    def check_wallet(self, node, state, grant, tip_height):
        check(node.rpc("checkwallet") == {"wallet check passed": True},
              "checkwallet answered %s" % node.rpc("checkwallet"))
        height = node.rpc("getblockcount")
        check(height <= tip_height, "the tip rose above the %d it had" % tip_height)
        check(node.rpc("getbestblockhash") == self.peer.rpc("getblockhash", height),
              "the tip at height %d is not a block of the chain" % height)
        skip_label = state.in_flight[1] if state.in_flight and state.in_flight[0] == "setaccount" else None

        by_label = {}
        for address, label in state.accounts.items():
            info = node.rpc("validateaddress", address)
            check(info.get("ismine") is True, "the acknowledged address %s is no longer the wallet's: %s" %
                  (address, info))
            if address == skip_label:
                continue
            check(info.get("account") == label, "%s has the label %r, acknowledged %r" %
                  (address, info.get("account"), label))
            by_label.setdefault(label, set()).add(address)
        for label, addresses in by_label.items():
            listed = set(node.rpc("getaddressesbyaccount", label))
            check(addresses <= listed, "getaddressesbyaccount %r lacks %s" % (label, addresses - listed))

        entries = node.rpc("listtransactions", "*", 100000)
        listed = {entry["txid"] for entry in entries}
        check(state.payments <= listed, "acknowledged payments are gone: %s" % (state.payments - listed))
        for txid in state.payments:
            check(node.rpc("gettransaction", txid)["txid"] == txid, "gettransaction %s" % txid)

        # The balance: the sum of the unspent outputs, and the grant less every payment and fee in the history.
        unspent = node.rpc("listunspent", 0)
        balance = base_units(node.rpc("getbalance"))
        check(balance == sum(base_units(entry["amount"]) for entry in unspent),
              "getbalance %d is not the sum of listunspent %s" % (balance, unspent))
        paid = sum(base_units(e["amount"]) + base_units(e.get("fee", 0)) for e in entries if e["category"] == "send")
        check(balance == grant + paid, "the balance %d is not the grant %d less the payments %d" %
              (balance, grant, -paid))
        # No coin that one of the wallet's own transactions spends may be listed as unspent.
        spent = set()
        for txid in listed:
            for txin in node.rpc("getrawtransaction", txid, 1)["vin"]:
                if "txid" in txin:
                    spent.add((txin["txid"], txin["vout"]))
        doubly = [entry for entry in unspent if (entry["txid"], entry["vout"]) in spent]
        check(not doubly, "outputs spent by the wallet's own payments are listed as unspent: %s" % doubly)

        stakes = {entry["Address: "]: (entry["Name: "], entry["Percentage: "].rstrip("%"))
                  for entry in node.rpc("liststakeout")}
        uncertain = state.in_flight[1] if state.in_flight and state.in_flight[0] in ("addstakeout",
                                                                                       "delstakeout") else None
        stakes.pop(uncertain, None)
        expected = {address: value for address, value in state.stakes.items() if address != uncertain}
        check(stakes == expected, "liststakeout %s, acknowledged %s" % (stakes, expected))
        self.settle_in_flight(node, state)

    def settle_in_flight(self, node, state):
        """The operation in flight at the kill either happened or not; the state takes what the node says."""
        if state.in_flight is None:
            return
        kind, address = state.in_flight
        state.in_flight = None
        if kind == "setaccount":
            state.accounts[address] = node.rpc("getaccount", address)
        elif kind in ("addstakeout", "delstakeout"):
            present = {entry["Address: "]: entry for entry in node.rpc("liststakeout")}
            if address in present and address not in state.stakes:
                state.stakes[address] = (present[address]["Name: "], present[address]["Percentage: "].rstrip("%"))
                state.stake_order.append(address)
            elif address not in present and address in state.stakes:
                del state.stakes[address]
                state.stake_order.remove(address)

    def kill_round(self, node, state, counter, kill_after):
        mark = len(node.log())
        height = node.rpc("getblockcount")
        flushed = kill_after if isinstance(kill_after, str) else None
        writer = Writer(node, state, self.payee, counter, PAUSE_AFTER if flushed else None,
                        None if flushed else kill_after)
        writer.start()
        if not flushed:
            check(writer.reached.wait(60), "the writer made fewer than %d writes in time" % kill_after)
            check(writer.is_alive(), "the writer stopped: %r" % writer.error)
        else:
            writer.join(60)
            check(writer.error is None, "the writer failed: %r" % writer.error)
            # The kill comes as soon as the flush of the idle file has begun.
            wait_until(lambda: "Flushing %s\n" % flushed in node.log()[mark:], 30, "a flush of %s" % flushed)
        node.send_signal(signal.SIGKILL)
        node.wait_for_exit()
        writer.join(30)
        check(not writer.is_alive(), "the writer hangs after the kill")
        check(not writer.failed, "a write failed before the kill: %r" % writer.error)
        print("killed after %d acknowledged writes (in flight: %s)" % (writer.acknowledged, state.in_flight))
        return height

    def run_test(self):
        long_chain, printed = self.write_devchain(LONG_BLOCKS)
        short_chain, short_printed = self.write_devchain(SHORT_BLOCKS, printed["key"], name="short.blk")
        peer = self.peer = self.add_node().import_chain(long_chain, timeout=120)
        check(peer.rpc("getblockhash", SHORT_BLOCKS) == short_printed["tip"],
              "the short chain is not the start of the long one")
        self.payee = peer.rpc("getnewaddress")

        node = self.add_node().import_chain(short_chain, ["-staking=0"], timeout=120)
        node.rpc("importprivkey", printed["key"])
        grant = base_units(node.rpc("getbalance"))
        check(grant > 0, "the imported key brought no coins")
        check(node.rpc("getbestblockhash") == short_printed["tip"], "the node is not at the short chain's tip")

        state = WalletState()
        state.accounts[node.rpc("getnewaddress", "first")] = "first"
        counter = itertools.count()
        for kill_after in KILL_AFTER:
            height = self.kill_round(node, state, counter, kill_after)
            self.start_wallet_node(node)
            self.check_wallet(node, state, grant, height)
        check(len(state.payments) >= 5, "too few payments were made: %d" % len(state.payments))

        # The last restart with the peer: the node catches up to the peer's tip and its wallet stays whole.
        check(node.stop() == 0, "the wallet node did not stop cleanly")
        self.start_wallet_node(node, ["-connect=127.0.0.1:%d" % peer.port])
        peer_tip = peer.rpc("getbestblockhash")
        wait_until(lambda: node.rpc("getbestblockhash") == peer_tip, 60, "the node to catch up to its peer")
        self.check_wallet(node, state, grant, LONG_BLOCKS)
        check(node.stop() == 0, "the wallet node did not stop cleanly")
        check(peer.stop() == 0, "the peer did not stop cleanly")


if __name__ == "__main__":
    sys.exit(CrashWalletTest().main())
