#!/usr/bin/env python3
"""A functional benchmark of whole nodes on loopback, every figure beside the one it is judged against, in one run:

  import   a fresh node imports a chain file with -loadblock (start-up, import, orderly stop)
  sync     a fresh node syncs the same chain from a node that holds it (start-up to the tip)
five pairs of them one after the other (--runs), compared by their medians,
for two chains: 10,000 blocks of coinbases only (tovalint-devchain), and a chain of 10,000 payments made with the
node's own commands (sendtoaddress, blocks mined through getwork, 500 payments a block). Secure messaging is on
in every node. Then, on the node that holds the payment chain:
  getblock  of a 500-transaction block, one call per connection, the median and the 90th percentile
and on the node that holds the 10,000-block chain:
  getinfo   calls per second from 8 concurrent clients (processes, one kept-alive connection each), beside
            getblockcount on the same clients.

The chains are written to --chains (kept there: a second run, for instance with another build's --tovalintd,
measures the same chains). Build in Release first:
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-release
  python3 bench/sync_bench.py --build build-release --chains /tmp/tovalint-bench-chains
"""

import argparse
import base64
import json
import multiprocessing
import os
import shutil
import signal
import socket
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "functional"))

from chaintools import CATCH_UP_TIMEOUT, mine_block  # noqa: E402
from framework import FunctionalTest, RpcError, check, wait_until  # noqa: E402

BLOCKS = 10000
PAYMENTS = int(os.environ.get("TOVALINT_BENCH_PAYMENTS", "10000"))
PAYMENTS_PER_BLOCK = 500
# The coins the payment chain's wallet splits its grant into first, and their value.
SPLIT_COINS = 600
SPLIT_AMOUNT = 100
# The payment chain's start: the development chain pays its grant at height 1, deep below the tip.
FUNDING_BLOCKS = 20
GETBLOCK_CALLS = 200
GETINFO_CLIENTS = 8
GETINFO_SECONDS = 5.0
TIMEOUT = 1800
# Import and sync pairs per chain: one pair alone moves by a tenth or more from run to run on a shared machine.
RUNS = 5
# The figures each row is judged against, printed beside it: sync at most 1.5 times the import of the same chain,
# getblock of a 500-transaction block under 5 ms at the median, getinfo on 8 clients at least 5 times the 2,300
# calls/s it made when it walked the chain on every call.
TARGET_SYNC_RATIO = 1.5
TARGET_GETBLOCK_MS = 5.0
GETINFO_OLD_RATE = 2300
TARGET_GETINFO_FACTOR = 5


def request_bytes(node, method):
    auth = base64.b64encode(("%s:%s" % (node.rpc_user, node.rpc_password)).encode()).decode()
    body = json.dumps({"method": method, "params": [], "id": 1})
    return ("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\n\r\n%s" % (auth, len(body), body)).encode()


def read_reply(sock, pending):
    """Reads one HTTP reply with a Content-Length from the socket; returns the bytes after it."""
    while b"\r\n\r\n" not in pending:
        chunk = sock.recv(65536)
        if not chunk:
            raise OSError("connection closed")
        pending += chunk
    head, rest = pending.split(b"\r\n\r\n", 1)
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise OSError("connection closed")
        rest += chunk
    return rest[length:]


def call_loop(args):
    """One client: calls on one kept-alive connection until the deadline; the number of replies."""
    port, request, start_at, seconds = args
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    while time.time() < start_at:
        time.sleep(0.001)
    deadline = start_at + seconds
    count = 0
    pending = b""
    while time.time() < deadline:
        sock.sendall(request)
        pending = read_reply(sock, pending)
        count += 1
    sock.close()
    return count


def calls_per_second(node, method):
    request = request_bytes(node, method)
    start_at = time.time() + 0.5
    # The clients leave the benchmark's own SIGTERM handling (the clean-up of its nodes) to the benchmark.
    with multiprocessing.Pool(GETINFO_CLIENTS, initializer=signal.signal, initargs=(signal.SIGTERM, signal.SIG_DFL)) as pool:
        counts = pool.map(call_loop, [(node.rpc_port, request, start_at, GETINFO_SECONDS)] * GETINFO_CLIENTS)
    return sum(counts) / GETINFO_SECONDS


def one_call_ms(node, body):
    """One request on a fresh connection, as a command-line client makes it; milliseconds to the whole reply."""
    auth = base64.b64encode(("%s:%s" % (node.rpc_user, node.rpc_password)).encode()).decode()
    request = ("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\nContent-Type: application/json\r\n"
               "Connection: close\r\nContent-Length: %d\r\n\r\n%s" % (auth, len(body), body)).encode()
    started = time.perf_counter()
    sock = socket.create_connection(("127.0.0.1", node.rpc_port))
    sock.sendall(request)
    read_reply(sock, b"")
    elapsed = (time.perf_counter() - started) * 1000.0
    sock.close()
    return elapsed


def kept_alive_calls_ms(node, body, count):
    """The calls one after another on one kept-alive connection, as a client library makes them; milliseconds
    to each whole reply."""
    auth = base64.b64encode(("%s:%s" % (node.rpc_user, node.rpc_password)).encode()).decode()
    request = ("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\nContent-Type: application/json\r\n"
               "Content-Length: %d\r\n\r\n%s" % (auth, len(body), body)).encode()
    sock = socket.create_connection(("127.0.0.1", node.rpc_port))
    times = []
    pending = b""
    for _ in range(count):
        started = time.perf_counter()
        sock.sendall(request)
        pending = read_reply(sock, pending)
        times.append((time.perf_counter() - started) * 1000.0)
    sock.close()
    return times


class SyncBench(FunctionalTest):
    def parse_args(self, argv):
        parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
        parser.add_argument("--build", default=os.path.join(HERE, "..", "build"), help="the build directory")
        parser.add_argument("--chains", default=os.path.join(tempfile.gettempdir(), "tovalint-bench-chains"),
                            help="where the chains are written and found again")
        parser.add_argument("--keep", action="store_true", help="keep the data directories")
        parser.add_argument("--blocks-only", action="store_true",
                            help="only the 10,000-block chain (no payment chain, no getblock row)")
        parser.add_argument("--runs", type=int, default=RUNS,
                            help="import and sync pairs per chain, whose medians are compared (default %d)" % RUNS)
        options = parser.parse_args(argv)
        options.tovalintd = os.path.join(options.build, "src", "tovalintd")
        options.devchain = os.path.join(options.build, "tools", "devchain", "tovalint-devchain")
        options.cli = os.path.join(options.build, "src", "tovalint-cli")
        return options

    def blocks_chain(self):
        path = os.path.join(self.options.chains, "blocks.blk")
        if not os.path.exists(path):
            written, _ = self.write_devchain(BLOCKS, timeout=TIMEOUT)
            shutil.move(written, path)
        return path

    def payments_chain(self):
        """The chain of payments: the development chain's grant in one wallet, which pays itself in sendtoaddress
        calls; a second node mines them into blocks of 500 through getwork (so that the paying wallet gets no
        young coinbases); the paying node's own block file is the chain file."""
        path = os.path.join(self.options.chains, "payments.blk")
        if os.path.exists(path):
            return path
        _, printed = self.write_devchain(1, name="key.blk")
        funding, _ = self.write_devchain(FUNDING_BLOCKS, printed["key"], name="funding.blk")
        maker = self.add_node()
        maker.import_chain(funding, ["-staking=0", "-nosmsg"], timeout=TIMEOUT)
        maker.rpc("importprivkey", printed["key"], "", timeout=TIMEOUT)
        payee = maker.rpc("getnewaddress")
        miner = self.add_node().start(["-staking=0", "-nosmsg", "-connect=127.0.0.1:%d" % maker.port])
        miner.wait_for_rpc(TIMEOUT)
        wait_until(lambda: miner.rpc("getblockcount") == maker.rpc("getblockcount"), TIMEOUT,
                   "the miner to sync the funding chain")

        def mine():
            """One block of the miner's pool, once it holds every payment of the payer's, and the payer at it."""
            # The payer's wallet takes a while over a block of its own 500 payments: its calls wait for that.
            wait_until(lambda: len(miner.rpc("getrawmempool", timeout=TIMEOUT)) >=
                       len(maker.rpc("getrawmempool", timeout=TIMEOUT)), TIMEOUT,
                       "the miner to have every payment")

            def mined():
                try:
                    mine_block(miner)
                    return True
                except RpcError as error:
                    check(error.code == -10, "getwork failed: %s" % error)
                    return False

            wait_until(mined, 2 * CATCH_UP_TIMEOUT, "the miner to take work")
            height = miner.rpc("getblockcount")
            wait_until(lambda: maker.rpc("getblockcount", timeout=TIMEOUT) == height, TIMEOUT,
                       "the payer to take the block")

        # The grant split into coins enough for a block's payments, so that a payment spends a confirmed coin
        # rather than the unconfirmed change of the one before (whose chains the wallet walks back).
        coins = {maker.rpc("getnewaddress"): SPLIT_AMOUNT for _ in range(SPLIT_COINS)}
        maker.rpc("sendmany", "", coins, timeout=TIMEOUT)
        mine()
        made = 0
        refused = 0
        while made < PAYMENTS:
            try:
                maker.rpc("sendtoaddress", payee, 1.0, timeout=TIMEOUT)
                made += 1
            except RpcError as error:
                refused += 1
                check(refused < 100, "too many payments refused: %s" % error.message)
                continue
            if made % PAYMENTS_PER_BLOCK == 0:
                mine()
                print("%d payments" % made, flush=True)
        check(maker.stop() == 0, "the payment chain's node did not stop cleanly")
        miner.stop()
        shutil.copyfile(os.path.join(maker.netdir, "blk0001.dat"), path)
        return path

    def fresh_node(self):
        """A node whose first run (wallet, key pool) is behind it."""
        node = self.add_node().start(["-staking=0"])
        node.wait_for_rpc(TIMEOUT)
        check(node.stop() == 0, "node%d did not stop after its first run" % node.index)
        return node

    def import_seconds(self, chain):
        node = self.fresh_node()
        started = time.monotonic()
        node.start(["-loadblock=" + chain, "-staking=0"])
        check(node.wait_for_exit(TIMEOUT) == 0, "the import did not end with status 0")
        return time.monotonic() - started, node

    def sync_seconds(self, source, height):
        node = self.fresh_node()
        started = time.monotonic()
        node.start(["-connect=127.0.0.1:%d" % source.port, "-staking=0"])

        def at_height():
            check(node.running(), "node%d exited while syncing" % node.index)
            try:
                return node.rpc("getblockcount") >= height
            except (OSError, RpcError):
                return False

        deadline = time.monotonic() + TIMEOUT
        while not at_height():
            check(time.monotonic() < deadline, "the sync did not finish")
            time.sleep(0.005)
        seconds = time.monotonic() - started
        check(node.stop() == 0, "the syncing node did not stop cleanly")
        return seconds

    def run_test(self):
        os.makedirs(self.options.chains, exist_ok=True)
        chains = [("10,000 blocks", self.blocks_chain())]
        if not self.options.blocks_only:
            chains.append(("10,000 payments", self.payments_chain()))
        rows = []
        sources = {}
        for name, chain in chains:
            # The node that serves the syncs holds the chain by an import of its own, not counted; it stays up (idle)
            # through every counted pair, so that each import and each sync runs beside the same processes.
            _, source = self.import_seconds(chain)
            source.start(["-staking=0"])
            source.wait_for_rpc(TIMEOUT)
            height = source.rpc("getblockcount")
            sources[name] = source
            pairs = []
            for _ in range(max(1, self.options.runs)):
                imported, _ = self.import_seconds(chain)
                pairs.append((imported, self.sync_seconds(source, height)))
            rows.append((name, height, pairs))

        print()
        print("| chain | blocks | import | sync from a peer | sync / import | target |")
        print("|---|---|---|---|---|---|")
        for name, height, pairs in rows:
            imported = statistics.median(p[0] for p in pairs)
            synced = statistics.median(p[1] for p in pairs)
            print("| %s | %d | %.2f s | %.2f s | %.2f | <= %.1f |" % (name, height, imported, synced, synced / imported,
                                                                  TARGET_SYNC_RATIO))
        print("(the medians of %d import and sync pairs, run one after the other; each pair, import / sync:)" %
              len(rows[0][2]))
        for name, _, pairs in rows:
            print("  %s: %s" % (name, ", ".join("%.2f / %.2f s" % p for p in pairs)))

        payments = sources.get("10,000 payments")
        big = None
        if payments is None:
            big = {"tx": []}
        for h in range(payments.rpc("getblockcount") if payments else 0, 0, -1):
            block = payments.rpc("getblock", payments.rpc("getblockhash", h))
            if len(block["tx"]) >= PAYMENTS_PER_BLOCK:
                big = block
                break
        check(big is not None, "the payment chain has no block of %d transactions" % PAYMENTS_PER_BLOCK)
        if payments is None:
            payments = sources["10,000 blocks"]
            big = payments.rpc("getblock", payments.rpc("getbestblockhash"))
        body = json.dumps({"method": "getblock", "params": [big["hash"]], "id": 1})
        for how, times in (("a connection each", [one_call_ms(payments, body) for _ in range(GETBLOCK_CALLS)]),
                           ("one kept-alive connection", kept_alive_calls_ms(payments, body, GETBLOCK_CALLS))):
            times = sorted(times)
            print("getblock of a %d-transaction block, %s: median %.2f ms (target < %.0f ms), 90th percentile %.2f ms "
                  "(%d calls)" % (len(big["tx"]), how, statistics.median(times), TARGET_GETBLOCK_MS,
                                  times[int(0.9 * len(times))], len(times)))

        blocks = sources["10,000 blocks"]
        rates = {method: calls_per_second(blocks, method) for method in ("getinfo", "getblockcount")}
        print("%d clients on the 10,000-block chain: getinfo %.0f calls/s (target >= %d, %d times the %d of a walk "
              "per call), getblockcount %.0f calls/s" % (
                  GETINFO_CLIENTS, rates["getinfo"], TARGET_GETINFO_FACTOR * GETINFO_OLD_RATE, TARGET_GETINFO_FACTOR,
                  GETINFO_OLD_RATE, rates["getblockcount"]))
        for source in sources.values():
            check(source.stop() == 0, "node%d did not stop cleanly" % source.index)


if __name__ == "__main__":
    sys.exit(SyncBench().main())
