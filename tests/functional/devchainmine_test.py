#!/usr/bin/env python3
"""tovalint-devchain mine <n> mines n blocks on a running development-network node through its work commands, with
the node's own RPC options (or the credentials of its data directory's zorvconf.txt), and the peer takes them. It
refuses bad arguments, a node of another network (whose chain stays as it was) and wrong credentials, and passes on
the node's own error text when the node refuses work."""

import os
import subprocess
import sys

from framework import DEFAULT_TIMEOUT, FunctionalTest, Node, TestFailure, check, wait_until

# getwork is refused for some 15 s after a node first sees an old tip; the command waits that out by itself.
MINE_TIMEOUT = 120


class TestNetNode(Node):
    """A node of the test network, started like the development-network nodes of the framework."""

    @property
    def netdir(self):
        return os.path.join(self.datadir, "testnet")

    def args(self, extra):
        return ["-testnet" if arg == "-devnet" else arg for arg in super().args(extra)]


class DevchainMineTest(FunctionalTest):
    def mine(self, *args, timeout=MINE_TIMEOUT):
        """tovalint-devchain mine with the arguments: (exit status, standard output, standard error)."""
        try:
            result = subprocess.run([self.options.devchain, "mine"] + [str(arg) for arg in args],
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("tovalint-devchain mine %s did not end within %d s" % (args, timeout))
        return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")

    def options_of(self, node):
        return ["-rpcport=%d" % node.rpc_port] + node.rpc_args()

    def run_test(self):
        # Arguments are checked before any node is asked.
        for args, text in [((), "how many blocks"), (("0",), "must be 1 to"), (("10001",), "must be 1 to"),
                           (("3x",), "must be 1 to"), (("3", "-foo=1"), "unknown option -foo=1"),
                           (("3", "extra"), "unknown option extra"),
                           (("3", "-testnet"), "only on the development network")]:
            status, out, err = self.mine(*args)
            check(status == 2 and text in err and out == "", "mine %s: status %d, %r" % (args, status, err))

        miner = self.add_node()
        peer = self.add_node()
        miner.start(["-staking=0"])
        miner.wait_for_rpc()

        # Without a peer the node refuses work; its own text is passed on.
        status, out, err = self.mine(1, *self.options_of(miner))
        check(status == 1 and "Tovalint is not connected!" in err, "mine without peers: %d %r" % (status, err))
        status, out, err = self.mine(1, "-rpcport=%d" % miner.rpc_port, "-rpcuser=functional", "-rpcpassword=wrong")
        check(status == 1 and "incorrect rpcuser or rpcpassword" in err, "wrong password: %d %r" % (status, err))

        peer.start(["-connect=127.0.0.1:%d" % miner.port, "-staking=0"])
        peer.wait_for_rpc()
        status, out, err = self.mine(3, *self.options_of(miner))
        check(status == 0, "mine 3 failed: %s" % err)
        lines = [line.split() for line in out.splitlines()]
        check([line[:2] for line in lines] == [["mined", "1"], ["mined", "2"], ["mined", "3"]],
              "mine 3 printed %r" % out)
        check(miner.rpc("getblockcount") == 3, "the miner is at height %d" % miner.rpc("getblockcount"))
        for height, (_, _, hash) in enumerate(lines, 1):
            check(miner.rpc("getblockhash", height) == hash, "block %d is not the one printed" % height)
            check(miner.rpc("getblock", hash)["flags"].startswith("proof-of-work"), "block %d is no work block" %
                  height)
        self.wait_for_height(peer, 3)

        # The credentials and the port can come from the data directory's configuration file, as for the client.
        with open(os.path.join(miner.datadir, "zorvconf.txt"), "w") as conf:
            conf.write("rpcuser=%s\nrpcpassword=%s\nrpcport=%d\n" % (miner.rpc_user, miner.rpc_password,
                                                                     miner.rpc_port))
        status, out, err = self.mine(2, "-datadir=" + miner.datadir)
        check(status == 0 and out.splitlines()[-1].startswith("mined 5 "), "mine 2 -datadir: %d %r %r" %
              (status, out, err))
        self.wait_for_height(peer, 5)

        # A node of the test network is refused before any work is asked of it.
        other = TestNetNode(len(self.nodes), self.options.tovalintd, os.path.join(self.tmpdir, "testnet"))
        self.nodes.append(other)
        other.start(["-staking=0"])
        other.wait_for_rpc()
        status, out, err = self.mine(1, *self.options_of(other))
        check(status == 1 and "is not on the development network" in err and out == "",
              "mine on the test network: %d %r %r" % (status, out, err))
        check(other.rpc("getblockcount") == 0, "the test-network node's chain changed")
        check("getwork" not in other.log(), "the test-network node was asked for work")

    def wait_for_height(self, node, height):
        wait_until(lambda: node.rpc("getblockcount") == height, DEFAULT_TIMEOUT, "node%d at height %d" %
                   (node.index, height))


if __name__ == "__main__":
    sys.exit(DevchainMineTest().main())
