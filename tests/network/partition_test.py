#!/usr/bin/env python3
"""A partition: twelve nodes, two halves of six (each a random graph of degree 3, joined by three links), share a
development chain whose first block pays three coins old enough to stake. The network is cut in two (every
packet between the halves dropped), and each half goes on alone: a staker in each stakes a block with a coin
of its own, the nodes mine blocks through getwork (the first half more of them), and in the second half a
payment is made and mined. Healed, every node ends on one best chain, the one of most trust, and the payment
of the losing half is back in the pools or in a block of that chain.

The cut lasts about a minute, not minutes: the development network's work limit lets each half make its
blocks in seconds, and its stake target a stake as soon as a staker has a coin."""

import sys
import time

from cluster import NetworkTest, check, connect_options, random_regular_edges, wait_until
from chaintools import mine_block

HALF = 6
DEGREE = 3
BLOCKS = 100
# The first half's blocks outweigh the second half's: one stake each, then more work blocks here.
WORK_BLOCKS = (4, 1)
PAYMENT = 1000
PARTITION_SECONDS = 60
# Measured here: one chain 8 s after the healing. Connections cut by a silent drop resume once TCP retransmits,
# whose back-off has grown during the cut.
CONVERGE_BOUND = 150
STAKE_TIMEOUT = 60


class PartitionTest(NetworkTest):
    RUN_LIMIT = 290

    def run_network(self):
        keys = [self.write_devchain(1, name="key%d.blk" % n)[1]["key"] for n in range(3)]
        chain = self.tmpdir + "/chain.blk"
        self.run_program([self.options.devchain, str(BLOCKS), chain] + keys)
        nodes = self.add_nodes(2 * HALF)
        halves = (nodes[:HALF], nodes[HALF:])
        edges = [(a + h * HALF, b + h * HALF) for h in range(2)
                 for a, b in random_regular_edges(HALF, DEGREE, self.rng)]
        edges += [(0, HALF), (2, HALF + 2), (4, HALF + 4)]
        options = connect_options(nodes, edges)
        common = ["-keypool=1"]
        stakers = (halves[0][1], halves[1][1])
        payer, payee = halves[1][2], halves[1][3]
        # The payer's coin pays, it does not stake.
        options[payer.index].append("-staking=0")
        nodes[0].import_chain(chain, common + options[0], timeout=60)
        self.start_all(nodes[1:], options, common)
        self.wait_for_one_tip(nodes, 60, "every node to sync the chain")
        check(nodes[5].rpc("getblockcount") == BLOCKS, "the synced chain is not the written one")

        self.box.partition([[n.host for n in half] for half in halves])
        cut = time.monotonic()
        print("partitioned: %s | %s" % ([n.index for n in halves[0]], [n.index for n in halves[1]]))

        # Each staker gets a coin of its own only now, so that its stake is made in its half.
        for staker, key in zip(stakers, keys):
            staker.rpc("importprivkey", key)
        payer.rpc("importprivkey", keys[2])
        txid = payer.rpc("sendtoaddress", payee.rpc("getnewaddress"), PAYMENT)
        wait_until(lambda: txid in payee.rpc("getrawmempool"), 30, "the payment to reach the payee")
        for staker, half in zip(stakers, halves):
            wait_until(lambda: self.staked(staker), STAKE_TIMEOUT, "node%d to stake a block" % staker.index)
            self.wait_for_one_tip(half, 30, "the half of node%d to take its stake" % staker.index)
        # The second half's block is mined where the payment surely waits in the pool.
        # One block at a time, each on the one before, from a different node of the half.
        for half, miners, count in zip(halves, (halves[0], [payer]), WORK_BLOCKS):
            for n in range(count):
                mine_block(miners[n % len(miners)])
                self.wait_for_one_tip(half, 30, "the half of node%d to take its block" % half[0].index)
        check(payee.rpc("getrawtransaction", txid, 1).get("confirmations", 0) >= 1,
              "the payment is not in a block of its half")
        tips = [half[0].rpc("getbestblockhash") for half in halves]
        trust = [int(half[0].rpc("getblock", tip)["chaintrust"], 16) for half, tip in zip(halves, tips)]
        check(tips[0] != tips[1], "the halves are on one chain during the partition")
        winner = 0 if trust[0] > trust[1] else 1
        print("after %.0f s apart: half 1 at height %d, trust %x; half 2 at height %d, trust %x" % (
            time.monotonic() - cut, halves[0][0].rpc("getblockcount"), trust[0], halves[1][0].rpc("getblockcount"),
            trust[1]))
        wait_until(lambda: time.monotonic() - cut >= PARTITION_SECONDS, PARTITION_SECONDS + 5, "the partition's end")

        self.box.heal()
        healed = time.monotonic()
        final = self.wait_for_one_tip(nodes, CONVERGE_BOUND, "every node to end on one chain")
        seconds = time.monotonic() - healed
        print("one chain on all %d nodes %.1f s after the healing (bound %d s)" % (len(nodes), seconds,
                                                                                    CONVERGE_BOUND))
        final_trust = int(nodes[0].rpc("getblock", final)["chaintrust"], 16)
        check(final_trust >= max(trust), "the common chain has less trust than a half's")
        check(self.in_chain(nodes[0], tips[winner]), "the chain of most trust lost")
        check(not self.in_chain(nodes[0], tips[1 - winner]), "the losing half's tip is in the common chain")
        check(winner == 0, "the half with more work blocks did not win")

        # The losing half's payment: back in the pools, or mined again into the common chain.
        def kept(node):
            if txid in node.rpc("getrawmempool"):
                return "pool"
            info = node.try_rpc("getrawtransaction", txid, 1) or {}
            if info.get("confirmations", 0) >= 1 and self.in_chain(node, info.get("blockhash")):
                return "block"
            return None

        wait_until(lambda: all(kept(node) for node in halves[1]), 30, "the losing half to keep its payment")
        print("the losing half's payment after the healing: %s" % sorted({kept(node) for node in halves[1]}))

    @staticmethod
    def staked(node):
        tip = node.rpc("getbestblockhash")
        return node.rpc("getblock", tip)["flags"].startswith("proof-of-stake")

    @staticmethod
    def in_chain(node, block_hash):
        if not block_hash:
            return False
        block = node.try_rpc("getblock", block_hash)
        return block is not None and node.rpc("getblockhash", block["height"]) == block_hash


if __name__ == "__main__":
    sys.exit(PartitionTest().main())
