#!/usr/bin/env python3
"""The network start of a node: it listens on its loopback port and accepts peers, a node started with -connect
connects to it, -listen=0 binds nothing, refused listening options stop start-up with their message, and the
address file "peers.dat" is written at the stop and read at the next start."""

import os
import socket
import sys

from framework import FunctionalTest, check, wait_until

CAPTION = "Tovalint: "

# (options, whether the node keeps its loopback -bind, message on standard error) of starts that the listening
# step refuses. Without -bind and with only Tor allowed there is no address to listen on, so nothing is bound.
REFUSED = [
    (["-onlynet=tor"], False, "Failed to listen on any port. Use -listen=0 if you want this."),
    (["-externalip=no.such.host.invalid"], True, "Cannot resolve -externalip address: 'no.such.host.invalid'"),
]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            return True
    except OSError:
        return False


class NetworkTest(FunctionalTest):
    def run_test(self):
        first = self.add_node().start()
        first.wait_for_log("Done loading\n")
        check("Invalid or missing peers.dat; recreating\n" in first.log(), "a first start found a peers.dat")
        check("Loaded 0 addresses from peers.dat  " in first.log(), "no address count line")
        wait_until(lambda: accepts(first.port), what="node0 to accept on its port")
        first.wait_for_log("accepted connection 127.0.0.1:")

        second = self.add_node().start(["-connect=127.0.0.1:%d" % first.port])
        second.wait_for_log("Done loading\n")
        second.wait_for_log("connected 127.0.0.1:%d" % first.port)
        check(second.stop() == 0, "the connecting node did not stop cleanly")
        check(first.stop() == 0, "the listening node did not stop cleanly")
        check(os.path.exists(os.path.join(first.netdir, "peers.dat")), "no peers.dat after the stop")

        start = len(first.log())
        first.start()
        first.wait_for_log("Done loading\n", start=start)
        check("Invalid or missing peers.dat" not in first.log()[start:], "the written peers.dat was refused")
        check(first.stop() == 0, "the restarted node did not stop cleanly")

        quiet = self.add_node().start(["-listen=0"])
        quiet.wait_for_log("Done loading\n")
        check(not accepts(quiet.port), "a node with -listen=0 accepts connections")

        for args, bind, message in REFUSED:
            node = self.add_node()
            if not bind:
                node.bind_args = []
            node.start(args)
            check(node.wait_for_exit() == 1, "%s: exit status not 1" % args)
            check(CAPTION + message in node.stderr(), "%s: no %r on standard error: %r" %
                  (args, message, node.stderr()))


if __name__ == "__main__":
    sys.exit(NetworkTest().main())
