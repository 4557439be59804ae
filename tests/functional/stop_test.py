#!/usr/bin/env python3
"""SIGTERM and SIGINT each stop a running node within seconds with exit status 0, "Tovalint exited" in its log
and its pid file removed; a node with UPnP on stops within 3 s, also while its discovery searches; a signal and
an RPC stop at the same moment stop it once."""

import os
import signal
import subprocess
import sys
import time

from framework import FunctionalTest, check

STOP_WITHIN = 5.0
# A stop during UPnP discovery waits for its 2 s search, then stops as any other.
UPNP_STOP_WITHIN = 3.0
# Loopback up, carrying multicast: the discovery's search is sent and reaches nobody.
NAMESPACE_SETUP = ('ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && '
                   'exec "$@"')


class StopTest(FunctionalTest):
    def check_upnp_stop(self):
        """With UPnP on (the default), discovery searches the network for a gateway for 2 s, and a stop during
        the search waits for it: the node stops within UPNP_STOP_WITHIN. The node runs in a network namespace
        of its own whose loopback carries the search's multicast, so that the search goes nowhere else and
        nothing answers it."""
        prefix = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-r", "-n"]
        if subprocess.run(prefix + ["true"], capture_output=True).returncode != 0:
            print("no network namespace can be made here: the UPnP stop is not tested")
            return
        node = self.add_node()
        node.command_prefix = prefix + ["sh", "-c", NAMESPACE_SETUP, "sh"]
        for wait_for in ("ThreadMapPort started\n", "No valid UPnP IGDs found\n"):
            start = len(node.log())
            node.start(["-upnp=1"])
            node.wait_for_log("Done loading\n", start=start)
            found = node.wait_for_log(wait_for, start=start)
            sent = time.monotonic()
            node.send_signal(signal.SIGTERM)
            status = node.wait_for_exit(STOP_WITHIN)
            took = time.monotonic() - sent
            log = node.log()[start:]
            check(status == 0, "UPnP on: exit status %d" % status)
            check(took < UPNP_STOP_WITHIN, "UPnP on: the stop took %.2f s after %r" % (took, wait_for.strip()))
            check("No valid UPnP IGDs found\n" in log, "UPnP on: discovery did not end")
            check("ThreadMapPort exited\n" in node.log()[found:], "UPnP on: the UPnP thread did not end")
            print("with UPnP on, the node stopped in %.2f s after %r" % (took, wait_for.strip()))

    def run_test(self):
        node = self.add_node()
        for sig in (signal.SIGTERM, signal.SIGINT):
            start = len(node.log())
            node.start()
            node.wait_for_log("Done loading\n", start=start)
            sent = time.monotonic()
            node.send_signal(sig)
            status = node.wait_for_exit(STOP_WITHIN)
            took = time.monotonic() - sent
            check(status == 0, "%s: exit status %d" % (sig.name, status))
            log = node.log()[start:]
            check("Tovalint exited\n\n" in log, "%s: no \"Tovalint exited\" in the log" % sig.name)
            check(log.index("Done loading") < log.index("Tovalint exited"), "stopped before it had started")
            check(not os.path.exists(node.pid_path), "%s: the pid file is still there" % sig.name)
            print("%s stopped the node in %.2f s" % (sig.name, took))

        self.check_upnp_stop()

        # Two requests at once: the stop runs once.
        start = len(node.log())
        node.start()
        node.wait_for_log("Done loading\n", start=start)
        node.wait_for_rpc()
        cli = subprocess.Popen([self.options.cli, "-datadir=" + node.datadir, "-devnet", "-rpcport=%d" % node.rpc_port]
                               + node.rpc_args() + ["stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        node.send_signal(signal.SIGTERM)
        cli.wait(STOP_WITHIN)
        check(node.wait_for_exit(STOP_WITHIN) == 0, "two stop requests: exit status not 0")
        log = node.log()[start:]
        check(log.count("Tovalint exited") == 1, "two stop requests: the stop ran %d times" % log.count("Tovalint exited"))


if __name__ == "__main__":
    sys.exit(StopTest().main())
