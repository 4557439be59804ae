#!/usr/bin/env python3
"""Churn: twelve nodes on a random graph of degree 3 sync a development chain from the one that imported it,
while nodes are killed (SIGKILL) and started again at random; every node reaches the chain's tip. Prints the
kills and how long the network took to catch up after the last restart."""

import sys
import time

from cluster import NetworkTest, check, connect_options, random_regular_edges, wait_until

NODES = 12
DEGREE = 3
BLOCKS = 6000
KILLS = 8
# Pauses between kills, and how long a killed node stays down (seconds, drawn uniformly).
KILL_GAP = (0.1, 0.3)
DOWN = (0.1, 0.6)
# Measured here: all at the tip within 3 s of the last restart. A node that loses the peer it was fetching from
# asks another at once, and one told of the same blocks again and again (each orphan it receives asks for the
# blocks before it) asks for each once; before that a node restarted in the middle of its sync could wait far
# longer than four minutes. The bound leaves room for a loaded machine.
CATCH_UP_BOUND = 60


class ChurnTest(NetworkTest):
    RUN_LIMIT = 330

    def run_network(self):
        chain, printed = self.write_devchain(BLOCKS, timeout=120)
        tip = printed["tip"]
        nodes = self.add_nodes(NODES)
        options = connect_options(nodes, random_regular_edges(NODES, DEGREE, self.rng))
        common = ["-staking=0", "-keypool=1"]
        source = nodes[0]
        source.import_chain(chain, common + options[0], timeout=120)
        self.start_all(nodes[1:], options, common)

        kills = []
        started = time.monotonic()
        for _ in range(KILLS):
            time.sleep(self.rng.uniform(*KILL_GAP))
            victim = nodes[self.rng.randrange(1, NODES)]
            height = victim.try_rpc("getblockcount")
            victim.kill()
            time.sleep(self.rng.uniform(*DOWN))
            victim.start()
            kills.append((victim.index, height))
        last_restart = time.monotonic()
        print("killed and restarted during sync: %s" % ", ".join("node%d at height %s" % k for k in kills))
        check(any(height is not None and height < BLOCKS for _, height in kills),
              "no node was killed in the middle of its sync")

        def at_tip():
            tips = self.tips(nodes)
            for node in nodes:
                check(node.running(), "node%d exited" % node.index)
            return all(t == tip for t in tips)

        wait_until(at_tip, CATCH_UP_BOUND, "every node to reach the tip of the %d-block chain" % BLOCKS)
        done = time.monotonic()
        print("all %d nodes at the tip %.1f s after the last restart (%.1f s after the first start; bound %d s)" %
              (NODES, done - last_restart, done - started, CATCH_UP_BOUND))


if __name__ == "__main__":
    sys.exit(ChurnTest().main())
