#!/usr/bin/env python3
"""What two connected nodes report about their peers, their mining and staking state, and signed messages: the
connection count on both sides, getpeerinfo's members in order with one inbound and one outbound peer, getnodes
leaving out peers off the main network's port, getmininginfo and getstakinginfo with their members in order (a
wallet without coins does not stake and expects no block), and a message signed by one node's address that verifies
on the other node and fails for any other text."""

import sys

from framework import FunctionalTest, check, wait_until

PEER_MEMBERS = ["addr", "services", "lastsend", "lastrecv", "conntime", "version", "subver", "inbound",
                "startingheight", "banscore"]
MINING_MEMBERS = ["blocks", "currentblocksize", "currentblocktx", "difficulty", "blockvalue", "netmhashps",
                  "netstakeweight", "errors", "pooledtx", "stakeweight", "testnet"]
MINING_DIFFICULTY_MEMBERS = ["proof-of-work", "proof-of-stake", "proof-of-stake(flash)", "search-interval"]
STAKING_MEMBERS = ["enabled", "staking", "errors", "currentblocksize", "currentblocktx", "pooledtx", "difficulty",
                   "difficulty (flash)", "search-interval", "weight", "netstakeweight", "expectedtime"]


class NodeInfoTest(FunctionalTest):
    def run_test(self):
        first = self.add_node().start()
        first.wait_for_rpc()
        second = self.add_node().start(["-connect=127.0.0.1:%d" % first.port])
        second.wait_for_rpc()
        for node in (first, second):
            wait_until(lambda node=node: node.rpc("getconnectioncount") == 1, what="node%d to connect" % node.index)
            # The version message fills in the peer's version, agent and height.
            wait_until(lambda node=node: node.rpc("getpeerinfo")[0]["version"] != 0,
                       what="node%d to take its peer's version" % node.index)

        # One peer on each side: the first node's is inbound, the second node's outbound to the first's port.
        for node, inbound in ((first, True), (second, False)):
            peers = node.rpc("getpeerinfo")
            check(len(peers) == 1, "node%d lists %d peers" % (node.index, len(peers)))
            peer = peers[0]
            check(list(peer) == PEER_MEMBERS, "getpeerinfo members: %s" % list(peer))
            check(peer["inbound"] is inbound, "node%d's peer inbound is %s" % (node.index, peer["inbound"]))
            check(len(peer["services"]) >= 8 and int(peer["services"], 16) >= 0, "services %r" % peer["services"])
            check(peer["addr"].startswith("127.0.0.1:"), "peer address %r" % peer["addr"])
            check(peer["startingheight"] == 0 and peer["banscore"] == 0, "a fresh peer: %s" % peer)
            check(peer["subver"].startswith("/") and peer["version"] > 0, "the peer's agent or version: %s" % peer)
        check(second.rpc("getpeerinfo")[0]["addr"] == "127.0.0.1:%d" % first.port, "the outbound peer's address")
        # Only peers on the main network's port are written as addnode lines.
        for node in (first, second):
            check(node.rpc("getnodes") == "", "node%d getnodes gave %r" % (node.index, node.rpc("getnodes")))

        mining = first.rpc("getmininginfo")
        check(list(mining) == MINING_MEMBERS, "getmininginfo members: %s" % list(mining))
        check(list(mining["difficulty"]) == MINING_DIFFICULTY_MEMBERS, "difficulty members %s" % mining["difficulty"])
        check(list(mining["stakeweight"]) == ["minimum", "maximum", "combined"], "stakeweight members")
        check(mining["blocks"] == 0 and mining["testnet"] is True and mining["pooledtx"] == 0, "mining state")
        staking = first.rpc("getstakinginfo")
        check(list(staking) == STAKING_MEMBERS, "getstakinginfo members: %s" % list(staking))
        check(staking["enabled"] is True and staking["staking"] is False, "a wallet without coins stakes")
        check(staking["weight"] == 0 and staking["expectedtime"] == -1, "weight or expected time without coins")

        # A message signed with the first node's key verifies anywhere, and only for that text.
        address = first.rpc("getnewaddress")
        signature = first.rpc("signmessage", address, "Tovalint on loopback")
        check(second.rpc("verifymessage", address, signature, "Tovalint on loopback") is True,
              "the other node does not verify the signature")
        check(second.rpc("verifymessage", address, signature, "Tovalint on loopback!") is False,
              "the signature verifies for another message")
        check(second.rpc_error("signmessage", address, "not my key")[0] == -4,
              "the second node signed with the first node's address")

        for node in (first, second):
            check(node.stop() == 0, "node%d did not stop cleanly" % node.index)


if __name__ == "__main__":
    sys.exit(NodeInfoTest().main())
