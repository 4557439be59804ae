#!/usr/bin/env python3
"""The RPC server of a node: it answers calls on loopback with the node's credentials and refuses others; the
"stop" command through tovalint-cli stops the node in order with status 0; a -server start without a password
refuses to serve, says why, and stops the node in order with status 1."""

import sys

from framework import FunctionalTest, RpcError, check

STOP_WITHIN = 5.0
# tovalint-cli's exit status for a failure other than an error reply.
CLI_EXIT_FAILURE = 87


class RpcTest(FunctionalTest):
    def run_test(self):
        node = self.add_node().start()
        node.wait_for_log("Done loading\n")
        node.wait_for_rpc()
        check("stop" in node.rpc("help"), "help does not list stop")
        try:
            node.rpc("nosuchcommand")
            raise AssertionError("an unknown method was answered")
        except RpcError as e:
            check(e.code == -32601, "an unknown method gave code %s" % e.code)

        # Wrong credentials: refused, and the node goes on.
        password = node.rpc_password
        node.rpc_password = "wrong"
        out = self.cli(node, "help", expect_status=CLI_EXIT_FAILURE)
        node.rpc_password = password
        check(node.running(), "wrong credentials stopped the node")
        check("stop" in node.rpc("help"), "the node stopped answering after wrong credentials")

        out = self.cli(node, "stop")
        check("Tovalint server stopping" in out, "stop answered %r" % out)
        check(node.wait_for_exit(STOP_WITHIN) == 0, "the node did not exit 0 after stop")
        check("Tovalint exited\n\n" in node.log(), "no orderly stop after the stop command")

        # No password: the server refuses to run, and the node stops in order, with status 1: a start that
        # refuses to serve has failed.
        bare = self.add_node()
        bare.rpc_password = ""
        bare.start()
        check(bare.wait_for_exit() == 1, "the node without an RPC password did not exit 1")
        first = bare.stderr().split("\n")[0]
        check(first == 'Error: To use the "-server" option, you must set a rpcpassword in the configuration file:',
              "no password message first on standard error: %r" % bare.stderr())
        check("Tovalint exited\n\n" in bare.log(), "no orderly stop after the refused server")


if __name__ == "__main__":
    sys.exit(RpcTest().main())
