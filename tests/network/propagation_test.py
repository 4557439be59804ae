#!/usr/bin/env python3
"""Block propagation: 30 nodes on a random graph of degree 4 whose every link delays each packet by 50 ms ± 20 ms
in each direction. One node at a time mines a block through getwork; every node has it within the bound. Prints
the median and the slowest arrival over all nodes and blocks."""

import sys
import threading
import time

from cluster import PEER_PORT, NetworkTest, check, figures, random_regular_edges, connect_options, wait_until
from chaintools import mine_block

NODES = 30
DEGREE = 4
DELAY_MS, JITTER_MS = 50, 20
BLOCKS = 5
# Measured here: median 1.65 s, slowest 2.3 s (some five hops of inv, getdata and block over 50 ms links, and
# each node's message loop). The bound leaves room for a loaded machine.
BOUND = 10.0
POLL = 0.02


class PropagationTest(NetworkTest):
    RUN_LIMIT = 240

    def run_network(self):
        nodes = self.add_nodes(NODES)
        edges = random_regular_edges(NODES, DEGREE, self.rng)
        for a, b in edges:
            self.box.delay_link(nodes[a].host, nodes[b].host, DELAY_MS, JITTER_MS)
        self.start_all(nodes, connect_options(nodes, edges), ["-staking=0", "-keypool=1"])

        def linked():
            counts = self.parallel(lambda node: len(node.try_rpc("getpeerinfo") or []), nodes)
            return all(count == DEGREE for count in counts)

        wait_until(linked, 60, "every node to be connected to its %d neighbours" % DEGREE)
        # The links' delay is real: a TCP handshake over one takes a round trip of two delayed packets.
        a, b = edges[0]
        handshake = self.box.handshake_seconds(nodes[a].host, nodes[b].address, PEER_PORT)
        print("TCP handshake node%d -> node%d: %.0f ms" % (a, b, handshake * 1000))
        check(handshake >= 2 * (DELAY_MS - JITTER_MS) / 1000, "the link does not delay: %.3f s" % handshake)

        arrivals = []
        for n in range(BLOCKS):
            miner = nodes[self.rng.randrange(NODES)]
            height = n + 1
            times = [None] * NODES
            done = threading.Event()

            def watch(node):
                while not done.is_set():
                    count = node.try_rpc("getblockcount")
                    if count is not None and count >= height:
                        times[node.index] = time.monotonic()
                        return
                    time.sleep(POLL)

            watchers = [threading.Thread(target=watch, args=(node,), daemon=True) for node in nodes]
            wait_until(lambda: self.ready_to_mine(miner), 60, "node%d to hand out work" % miner.index)
            started = time.monotonic()
            for watcher in watchers:
                watcher.start()
            mine_block(miner)
            deadline = started + BOUND
            for watcher in watchers:
                watcher.join(max(0.0, deadline - time.monotonic()))
            done.set()
            late = [node.index for node in nodes if times[node.index] is None]
            check(not late, "block %d from node%d had not reached nodes %s after %.0f s" %
                  (height, miner.index, late, BOUND))
            seconds = [t - started for t in times]
            median, slowest = figures(seconds)
            print("block %d from node%d: median %.3f s, slowest %.3f s (node%d)" %
                  (height, miner.index, median, slowest, seconds.index(slowest)))
            arrivals += [s for i, s in enumerate(seconds) if i != miner.index]
        median, slowest = figures(arrivals)
        print("propagation over %d blocks, %d nodes, degree %d, links %d ms +- %d ms: median %.3f s, slowest %.3f s "
              "(bound %.0f s)" % (BLOCKS, NODES, DEGREE, DELAY_MS, JITTER_MS, median, slowest, BOUND))
        check(slowest <= BOUND, "the slowest arrival took %.3f s" % slowest)

    def ready_to_mine(self, node):
        """Whether getwork answers (a node refuses work while it counts itself as catching up)."""
        try:
            node.rpc("getwork")
            return True
        except Exception:
            return False


if __name__ == "__main__":
    sys.exit(PropagationTest().main())
