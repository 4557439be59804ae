#!/usr/bin/env python3
"""Bans: hostile peers on routable addresses of their own are scored and banned by every honest node they speak
to, their reconnects are refused for the ban time, and accepted again after it. Two kinds of hostility:

- a garbage speaker, which sends framed messages before any version (each scores 1; the 100th bans);
- a flooder, which shakes hands properly and then sends inv messages one item longer than allowed (each scores
  20, seen in getpeerinfo's banscore; the fifth bans).

The honest nodes keep their links to each other all along. Prints the time from the first hostile message to
the ban."""

import sys
import time

from cluster import PEER_PORT, NetworkTest, check, connect_options, figures, wait_until
import wire

HONEST = 4
BAN_TIME = 20
GARBAGE_MESSAGES = 100
FLOOD_SCORE = 20
BAN_SCORE = 100
# Measured here: garbage bans in 0.1 s, floods in 1.0 s (five 1.8 MB messages). The bound is for a loaded machine.
BAN_BOUND = 15.0


def garbage(peer):
    for n in range(GARBAGE_MESSAGES):
        peer.send("ping", n.to_bytes(8, "little"))


class BanTest(NetworkTest):
    RUN_LIMIT = 200

    def run_network(self):
        honest = self.add_nodes(HONEST)
        ring = [(i, (i + 1) % HONEST) for i in range(HONEST)]
        self.start_all(honest, connect_options(honest, ring), ["-staking=0", "-keypool=1",
                                                               "-bantime=%d" % BAN_TIME])
        hostile = self.box.add_hosts(2)

        def peer_count(node):
            return len(node.try_rpc("getpeerinfo") or [])

        wait_until(lambda: all(peer_count(node) == 2 for node in honest), 60, "the honest ring")

        kinds = [("garbage", hostile[0], self.garbage), ("flood", hostile[1], self.flood)]
        banned_at = {}
        seconds = {}
        for name, host, attack in kinds:
            for node in honest:
                peer = wire.WirePeer(host, node.address, PEER_PORT)
                peer.local_port = peer.sock.getsockname()[1]
                started = time.monotonic()
                attack(peer, node)
                check(peer.closed_by_node(BAN_BOUND), "node%d kept the %s peer connected" % (node.index, name))
                seconds[(name, node.index)] = time.monotonic() - started
                banned_at[(host.index, node.index)] = time.time()
                peer.close()
                line = "Misbehaving: %s:%d (%d -> %d) DISCONNECTING\n" % (
                    host.address, peer.local_port, BAN_SCORE - self.last_step(name), BAN_SCORE)
                node.wait_for_log(line, timeout=BAN_BOUND)
            times = [seconds[(name, node.index)] for node in honest]
            median, slowest = figures(times)
            print("%s peer banned by %d nodes: median %.3f s, slowest %.3f s after its first message" %
                  (name, HONEST, median, slowest))
            check(slowest <= BAN_BOUND, "a ban took %.3f s" % slowest)

        # Refused while the ban lasts: the node closes the connection at once and says why.
        for name, host, _ in kinds:
            for node in honest:
                peer = wire.WirePeer(host, node.address, PEER_PORT)
                check(peer.closed_by_node(5), "node%d accepted the banned %s peer" % (node.index, name))
                port = peer.sock.getsockname()[1]
                peer.close()
                node.wait_for_log("connection from %s:%d dropped (banned)\n" % (host.address, port), timeout=5)
        for node in honest:
            check(peer_count(node) == 2, "node%d lost an honest peer" % node.index)

        # Accepted again once the ban time is over.
        wait_until(lambda: time.time() > max(banned_at.values()) + BAN_TIME + 1, BAN_TIME + 10, "the bans to end")
        for name, host, _ in kinds:
            for node in honest:
                peer = wire.WirePeer(host, node.address, PEER_PORT)
                check(len(peer.handshake()) > 80, "node%d sent a short version" % node.index)
                check(not peer.closed_by_node(1), "node%d still refuses the %s peer" % (node.index, name))
                peer.close()
        print("ban time %d s: reconnects refused during it, accepted after it" % BAN_TIME)

    @staticmethod
    def last_step(name):
        return 1 if name == "garbage" else FLOOD_SCORE

    def garbage(self, peer, node):
        garbage(peer)

    def flood(self, peer, node):
        """Oversized invs one at a time; the score shows in getpeerinfo before the ban."""
        peer.handshake()
        for n in range(BAN_SCORE // FLOOD_SCORE):
            peer.send("inv", wire.oversized_inv())
            if n == BAN_SCORE // FLOOD_SCORE - 1:
                break
            score = (n + 1) * FLOOD_SCORE

            def scored():
                return any(p["addr"].startswith(peer.host.address + ":") and p["banscore"] == score
                           for p in node.try_rpc("getpeerinfo") or [])

            wait_until(scored, BAN_BOUND, "node%d to score the flooder %d" % (node.index, score))


if __name__ == "__main__":
    sys.exit(BanTest().main())
