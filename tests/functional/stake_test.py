#!/usr/bin/env python3
"""A development-network node whose wallet owns the coinbases of an imported chain stakes a proof-of-stake block
that a second node accepts, and the staked coin moves from the balance into the stake.

The chain writer stamps its blocks two minutes apart from the genesis time (2017), so every coin of the chain is
far older than the minimum stake age and the cap of its weight by now, and the stake modifier exists once the
chain runs some 65 blocks past a coin. The node's clock is the real one: the first stake block is stamped now. A
node counts as catching up for 15 s after it first sees a tip that old, so the stake comes some 15 s after the
peer connects."""

import sys

from framework import FunctionalTest, check, wait_for_staked_block, wait_until

BLOCKS = 100
# Height 1 pays the whole grant of the chain; every later work block below height 17,000 creates nothing.
FIRST_BLOCK_GRANT = 364800000
STAKE_TIMEOUT = 60


class StakeTest(FunctionalTest):
    def run_test(self):
        staker = self.add_node()
        peer = self.add_node()

        # A first run makes the wallet; the chain writer pays one of its keys.
        staker.start(["-staking=0"])
        staker.wait_for_rpc()
        address = staker.rpc("getnewaddress")
        key = staker.rpc("dumpprivkey", address)
        check(staker.stop() == 0, "the staker did not stop after its first run")

        chain = self.tmpdir + "/chain.blk"
        out = self.run_program([self.options.devchain, str(BLOCKS), chain, key])
        tip = [line.split()[1] for line in out.splitlines() if line.startswith("tip ")][0]
        staker.start(["-loadblock=" + chain])
        check(staker.wait_for_exit(120) == 0, "the import did not end with status 0")

        staker.start(["-debug", "-printcoinstake"])
        staker.wait_for_rpc()
        check(staker.rpc("getbestblockhash") == tip, "the staker is not at the written tip")
        info = staker.rpc("getinfo")
        check(info["balance"] == FIRST_BLOCK_GRANT, "the grant is not spendable: %s" % info["balance"])
        check(info["stake"] == 0, "the wallet holds a stake before staking: %s" % info["stake"])
        staking = staker.rpc("getstakinginfo")
        # 364,800,000 coins at the 30-day cap: coins x 30 coin-days.
        check(staking["weight"] == FIRST_BLOCK_GRANT * 30, "the stake weight is %s" % staking["weight"])

        peer.start(["-connect=127.0.0.1:%d" % staker.port, "-staking=0"])
        peer.wait_for_rpc()

        block = wait_for_staked_block(staker, peer, BLOCKS + 1, STAKE_TIMEOUT)

        # The grant is the kernel: it leaves the balance and waits, split in two, as the immature stake (the
        # chain pays no stake reward below height 16,240).
        info = staker.rpc("getinfo")
        check(info["stake"] == FIRST_BLOCK_GRANT, "the stake is %s" % info["stake"])
        check(info["balance"] == 0, "the balance after staking is %s" % info["balance"])
        coinstake = staker.rpc("getrawtransaction", block["tx"][1], 1)
        values = [out["value"] for out in coinstake["vout"]]
        check(values[0] == 0 and len(values) == 3 and sum(values) == FIRST_BLOCK_GRANT,
              "the coinstake outputs are %s" % values)

        check(peer.stop() == 0, "the peer did not stop cleanly")
        check(staker.stop() == 0, "the staker did not stop cleanly")


if __name__ == "__main__":
    sys.exit(StakeTest().main())
