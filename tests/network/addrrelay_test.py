#!/usr/bin/env python3
"""Address relay: nodes that know only a seed node (-addnode), joining one after the other, learn the others'
addresses through it and through each other, and open outbound connections to them, one per network group
(each host is a group of its own), until every node is linked to half the network at least. Prints how long
that took and each node's links.

The joining nodes start on the seed's tip (a bootstrap.dat of its one block), as nodes of a live network that come
back do: a node whose tip is old counts as catching up and names its own address in no handshake, and announces it
only once it has the tip. By then the seed may have answered its "getaddr" with a share of its table that held the
node's own address (the seed keeps every peer's address from its "version"), and an address a peer has named counts
as known to that peer, so the late announcement is never sent and nobody relays the address; the node is then left
to the shares that later nodes happen to draw. On the tip, the node queues its address in its handshake, before it
asks for any, and the seed relays it to other nodes at once."""

import os
import re
import sys
import time

from cluster import PEER_PORT, NetworkTest, RpcError, check, wait_until
from chaintools import mine_block
import wire

NODES = 12
# Every node ends linked to half the others at least, not to all: the connection thread picks one known
# address a pass at random, gives up the pass when that is a group it is linked to already, and leaves an
# address alone for ten minutes after a try (a failed or ended link counts), so the last pairs may wait that long.
LINKED = NODES // 2
# Measured here: 4 to 7 s from the first joining node's start (the seed's pause before it hands out work, some
# 15 s, comes before and is not counted). The bound is for a loaded machine.
BOUND = 90


class AddrRelayTest(NetworkTest):
    RUN_LIMIT = 240

    def run_network(self):
        nodes = self.add_nodes(NODES)
        seed, others = nodes[0], nodes[1:]
        common = ["-staking=0", "-keypool=1"]
        join = common + ["-addnode=" + seed.endpoint]
        self.start_all([seed], {}, common)
        tip = self.mine_tip(seed, others[0].host)
        # The others come one after the other, as nodes join a network: each finds in the seed's answer to its
        # "getaddr" the nodes that came before it.
        started = time.monotonic()
        for node in others:
            os.makedirs(node.netdir, exist_ok=True)
            with open(os.path.join(node.netdir, "bootstrap.dat"), "wb") as f:
                f.write(wire.import_record(tip))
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
        for node in others:
            greeting = re.search(r"send version message: version \d+, blocks=(\d+), us=\S+, them=%s," %
                                 re.escape(seed.endpoint), node.log())
            check(greeting is not None and greeting.group(1) == "1",
                  "node%d greeted the seed from height %s, not from the tip" %
                  (node.index, greeting.group(1) if greeting else "(no greeting)"))
        pairs = {frozenset((node.index, i)) for node, peer_links in zip(nodes, found["links"]) for i, _ in peer_links}
        print("%d nodes that knew only the seed: each linked to at least %d others, through relayed addresses, "
              "in %.1f s (bound %d s); %d of %d pairs linked" % (NODES - 1, LINKED, seconds, BOUND, len(pairs),
                                                               NODES * (NODES - 1) // 2))

    def mine_tip(self, seed, host):
        """A tip of now, as a live network has, mined on the seed; returns the block as the wire carries it. The
        seed hands out work once it has a peer and is past its catching-up state: the peer is one of our own,
        from the host of a node that has not started yet, and names no address of its own, so that the seed
        keeps none for it."""
        peer = wire.WirePeer(host, seed.address, PEER_PORT)
        try:
            peer.handshake(announce=False)
            wait_until(lambda: self.hands_out_work(seed), 60, "the seed to hand out work")
            return peer.fetch_block(mine_block(seed))
        finally:
            peer.close()

    @staticmethod
    def hands_out_work(node):
        try:
            node.rpc("getwork")
            return True
        except RpcError:
            return False


if __name__ == "__main__":
    sys.exit(AddrRelayTest().main())
