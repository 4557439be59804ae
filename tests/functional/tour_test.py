#!/usr/bin/env python3
"""A tour of the node for a new user, all through tovalintd and tovalint-cli on the development network.

Alice runs a node whose wallet owns the coins of a chain she imports; Bob starts a node, connects to hers and syncs
the chain. Alice's node stakes a block with her coins; a few mined blocks let the stake mature, and Alice pays Bob,
who sees the payment arrive and confirm. Alice then sends Bob an end-to-end encrypted message, which he reads in
his inbox. Both nodes stop on request."""

import json
import sys

from chaintools import mine_block
from framework import FunctionalTest, check, wait_until

BLOCKS = 100
# A stake, like a coinbase, is spent only after this many blocks on the test networks.
MATURITY = 10
STAKE_TIMEOUT = 60
MESSAGE_TIMEOUT = 60


class TourTest(FunctionalTest):
    def cli_json(self, node, *args):
        """A command through tovalint-cli, its answer read as JSON."""
        return json.loads(self.cli(node, *args))

    def cli_text(self, node, *args):
        """A command through tovalint-cli whose answer is a text or a number."""
        return self.cli(node, *args).strip()

    def run_test(self):
        alice = self.add_node()
        bob = self.add_node()

        # Alice's first start makes her wallet; she asks it for an address that her chain will pay.
        alice.start(["-staking=0"])
        alice.wait_for_rpc()
        address = self.cli_text(alice, "getnewaddress", "savings")
        key = self.cli_text(alice, "dumpprivkey", address)
        check(self.cli_text(alice, "stop") != "", "stop gave no answer")
        check(alice.wait_for_exit() == 0, "Alice's node did not stop cleanly")

        # She imports a chain that pays that address, and starts her node on it.
        chain, printed = self.write_devchain(BLOCKS, key)
        alice.import_chain(chain)
        check(self.cli_text(alice, "getblockcount") == str(BLOCKS), "Alice's node is not at the imported tip")
        balance = self.cli_json(alice, "getbalance")
        check(balance > 0, "Alice owns nothing: %s" % balance)

        # Bob's node connects to hers and syncs.
        bob.start(["-connect=127.0.0.1:%d" % alice.port, "-staking=0"])
        bob.wait_for_rpc()
        wait_until(lambda: self.cli_text(bob, "getbestblockhash") == printed["tip"], what="Bob to sync")

        # Alice's coins are old enough to stake: her node makes a proof-of-stake block, which Bob takes.
        wait_until(lambda: int(self.cli_text(alice, "getblockcount")) > BLOCKS, STAKE_TIMEOUT, "Alice to stake")
        staked = self.cli_json(alice, "getblock", self.cli_text(alice, "getblockhash", str(BLOCKS + 1)))
        check(staked["flags"].startswith("proof-of-stake"), "block %d is not a stake: %s" % (BLOCKS + 1,
                                                                                             staked["flags"]))
        wait_until(lambda: int(self.cli_text(bob, "getblockcount")) > BLOCKS, what="Bob to take the stake")
        check(self.cli_json(alice, "getinfo")["stake"] == balance, "the staked coins are not Alice's stake")

        # The stake matures as blocks follow it; this tour mines them through getwork.
        for _ in range(MATURITY):
            mine_block(alice)
        wait_until(lambda: self.cli_json(alice, "getbalance") == balance, what="Alice's stake to mature")

        # Alice pays Bob; Bob sees the payment arrive, then confirm in the next block.
        bob_address = self.cli_text(bob, "getnewaddress", "from Alice")
        txid = self.cli_text(alice, "sendtoaddress", bob_address, "1000", "rent", "Bob")
        wait_until(lambda: txid in self.cli_json(bob, "getrawmempool"), what="Bob to see the payment")
        mine_block(alice)
        wait_until(lambda: self.cli_json(bob, "getbalance") == 1000, what="Bob's payment to confirm")
        received = [entry for entry in self.cli_json(bob, "listtransactions") if entry.get("txid") == txid]
        check(len(received) == 1 and received[0]["category"] == "receive" and received[0]["amount"] == 1000,
              "Bob's history of the payment: %s" % received)

        # Alice writes to Bob end to end: she needs his public key, which his node tells him.
        bob_key_line = [line for line in self.cli(bob, "smsglocalkeys").splitlines() if " - " in line][0]
        bob_sm_address, bob_pubkey = [part.strip(' ",') for part in bob_key_line.split(":", 1)[1].split(" - ")[:2]]
        self.cli(alice, "smsgaddkey", bob_sm_address, bob_pubkey)
        alice_sm_address = [line for line in self.cli(alice, "smsglocalkeys").splitlines() if " - " in line][0]
        alice_sm_address = alice_sm_address.split(":", 1)[1].split(" - ")[0].strip(' ",')
        sent = self.cli(alice, "smsgsend", alice_sm_address, bob_sm_address, "The rent is paid. Alice")
        check("Sent." in sent, "the message was not sent: %s" % sent)
        wait_until(lambda: "The rent is paid. Alice" in self.cli(bob, "smsginbox", "all"), MESSAGE_TIMEOUT,
                   "Bob to receive the message")

        # Both stop on request.
        for node in (bob, alice):
            self.cli(node, "stop")
            check(node.wait_for_exit() == 0, "node%d did not stop cleanly" % node.index)


if __name__ == "__main__":
    sys.exit(TourTest().main())
