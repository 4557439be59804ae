#!/usr/bin/env python3
"""Address relay: nodes that know only a seed node (-addnode), joining one after the other, learn the others'
addresses through it and through each other, and open outbound connections to them, one per network group
(each host is a group of its own), until every node is linked to half the network at least. Prints how long
that took and each node's links."""

import sys
import time

from cluster import NetworkTest, RpcError, check, wait_until
from chaintools import mine_block

NODES = 12
# Every node ends linked to half the others at least, not to all: the connection thread picks one known
# address a pass at random, gives up the pass when that is a group it is linked to already, and leaves an
# address alone for ten minutes after a try (a failed or ended link counts), so the last pairs may wait that long.
LINKED = NODES // 2
# Measured here: 22 s from the seed's start. The bound is for a loaded machine.
BOUND = 90


class AddrRelayTest(NetworkTest):
    RUN_LIMIT = 240

    def run_network(self):
        nodes = self.add_nodes(NODES)
        seed, others = nodes[0], nodes[1:]
        common = ["-staking=0", "-keypool=1"]
        join = common + ["-addnode=" + seed.endpoint]
        started = time.monotonic()
        self.start_all([seed], {}, common)
        self.start_all(others[:1], {}, join)
        # A tip of now, as a live network has: a node on a tip as old as the genesis block counts as catching up,
        # and one that is catching up names its own address to nobody. (The seed hands out work once it has a
        # peer and is past its catching-up state.)
        wait_until(lambda: self.hands_out_work(seed), 60, "the seed to hand out work")
        mine_block(seed)
        # The others come one after the other, as nodes join a network: each finds in the seed's answer to its
        # "getaddr" the nodes that came before it.
        for node in others[1:]:
            self.start_all([node], {}, join)
        by_address = {node.address: node for node in nodes}

        def links(node):
            """The node's peers as (index, inbound)."""
            peers = node.try_rpc("getpeerinfo") or []
            return [(by_address[p["addr"].rsplit(":", 1)[0]].index, p["inbound"]) for p in peers
                    if p["addr"].rsplit(":", 1)[0] in by_address]

        found = {}

        def linked():
            found["links"] = self.parallel(links, nodes)
            for node in nodes:
                check(node.running(), "node%d exited" % node.index)
            return (all(len({i for i, _ in peer_links}) >= LINKED for peer_links in found["links"]) and
                    all(any(not inbound and i != seed.index for i, inbound in peer_links)
                        for peer_links in found["links"][1:]))

        try:
            wait_until(linked, BOUND, "every node to be linked to %d others, and to relayed addresses" % LINKED)
        finally:
            for node, peer_links in zip(nodes, found.get("links", [])):
                print("node%d: %d peers, outbound to %s" % (node.index, len(peer_links),
                                                            sorted(i for i, inbound in peer_links if not inbound)))
        seconds = time.monotonic() - started
        pairs = {frozenset((node.index, i)) for node, peer_links in zip(nodes, found["links"]) for i, _ in peer_links}
        print("%d nodes that knew only the seed: each linked to at least %d others, through relayed addresses, "
              "in %.1f s (bound %d s); %d of %d pairs linked" % (NODES - 1, LINKED, seconds, BOUND, len(pairs),
                                                               NODES * (NODES - 1) // 2))

    @staticmethod
    def hands_out_work(node):
        try:
            node.rpc("getwork")
            return True
        except RpcError:
            return False


if __name__ == "__main__":
    sys.exit(AddrRelayTest().main())
