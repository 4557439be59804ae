#!/usr/bin/env python3
"""scripts/run.sh, the README's run command, end to end in a temporary folder with the programs under test: it
starts a two-node development network and leaves it running, both nodes at one height above the imported chain,
with a block staked by the first node, a payment from the first to the second confirmed in a block and a message
from the first read in the second's inbox, each on a line of its output with its figures. A run interrupted (as by
Ctrl-C) stops the nodes; a run on the same folder goes on from where that one stopped; `run.sh stop` stops both
with status 0 and leaves no process; a further run reuses the folder and is running again within 30 s. The RPC
credentials are the nodes' own, in files only their owner reads, and every listener is on loopback."""

import os
import re
import signal
import stat
import subprocess
import sys
import time

from framework import FunctionalTest, Node, TestFailure, check, free_port, node_environment, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "run.sh")
CHAIN_BLOCKS = 200
PAYMENT = 1000
# The first run writes and imports the chain, waits some 15 s for the stake, mines and waits for the message; the
# sanitizer build is several times slower.
RUN_TIMEOUT = 400
REUSE_LIMIT = 30.0
LISTEN_STATE = "0A"
# 127.0.0.1 and ::1 as /proc/net/tcp and tcp6 write them.
LOOPBACK = {"0100007F", "00000000000000000000000001000000"}


class RunScriptTest(FunctionalTest):
    def script(self, *args):
        build = os.path.dirname(os.path.dirname(os.path.abspath(self.options.tovalintd)))
        for program, path in [("src/tovalint-cli", self.options.cli),
                              ("tools/devchain/tovalint-devchain", self.options.devchain)]:
            check(os.path.samefile(os.path.join(build, program), path),
                  "%s is not in the build directory of %s" % (path, self.options.tovalintd))
        # The form without a window, whatever display the caller has (guirunscript_test.py runs the other).
        return ["bash", SCRIPT] + list(args) + ["--dir=" + self.folder, "--build-dir=" + build, "--headless"]

    def run_script(self, *args, timeout=RUN_TIMEOUT, interrupt_after=None):
        """Runs the script to its end; returns (status, output, seconds). With interrupt_after, sends SIGINT (what
        Ctrl-C sends) once a line of the output starts with that text."""
        started = time.monotonic()
        process = subprocess.Popen(self.script(*args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, env=node_environment(), text=True)
        lines = []
        try:
            for line in process.stdout:
                lines.append(line)
                if interrupt_after is not None and line.startswith(interrupt_after):
                    process.send_signal(signal.SIGINT)
                if time.monotonic() - started > timeout:
                    raise TestFailure("run.sh %s did not end within %d s" % (" ".join(args), timeout))
            status = process.wait(timeout)
        except (subprocess.TimeoutExpired, TestFailure):
            process.kill()
            process.wait()
            sys.stderr.write("".join(lines))
            raise
        output = "".join(lines)
        sys.stderr.write("---- run.sh %s: status %d ----\n%s" % (" ".join(args), status, output))
        return status, output, time.monotonic() - started

    def node_processes(self):
        """The pids of live processes whose command line names the folder."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    cmdline = f.read().decode(errors="replace")
            except OSError:
                continue
            if "-datadir=" + self.folder in cmdline and "tovalintd" in cmdline:
                found.append(int(entry))
        return found

    def connect(self, node, index):
        """node's RPC client pointed at the script's node: its port and credentials from its zorvconf.txt."""
        conf_path = os.path.join(node.datadir, "zorvconf.txt")
        mode = stat.S_IMODE(os.stat(conf_path).st_mode)
        check(mode == 0o600, "%s has mode %o" % (conf_path, mode))
        with open(conf_path) as f:
            conf = dict(line.strip().split("=", 1) for line in f if "=" in line)
        check(re.fullmatch("[0-9a-f]{48}", conf.get("rpcpassword", "")), "the RPC password of node %d is %r" %
              (index, conf.get("rpcpassword")))
        check("rpcallowip" not in conf, "node %d lets other hosts call it" % index)
        node.rpc_user, node.rpc_password, node.rpc_port = conf["rpcuser"], conf["rpcpassword"], int(conf["rpcport"])
        return conf

    def check_loopback_only(self, ports):
        """Every listening socket on these ports is bound to a loopback address (127.0.0.1 or ::1)."""
        listening = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            try:
                with open(table) as f:
                    rows = [line.split() for line in f.readlines()[1:]]
            except OSError:
                continue
            for row in rows:
                address, port = row[1].split(":")
                if row[3] == LISTEN_STATE and int(port, 16) in ports:
                    listening.append((int(port, 16), address))
        check(sorted(set(port for port, _ in listening)) == sorted(ports), "listening on %s, not on %s" % (
            listening, ports))
        check(all(address in LOOPBACK for _, address in listening), "a listener off loopback: %s" % listening)

    def check_running_network(self, first, second, output, earlier):
        """The facts a finished run shows, over RPC, and the lines that report them."""
        height = first.rpc("getblockcount")
        check(height > CHAIN_BLOCKS + 1, "the first node is at height %d" % height)
        wait_until(lambda: second.rpc("getbestblockhash") == first.rpc("getbestblockhash"),
                   what="both nodes at one tip")
        check(second.rpc("getconnectioncount") >= 1, "the second node has no peer")
        staked = first.rpc("getblock", first.rpc("getblockhash", CHAIN_BLOCKS + 1))
        check(staked["flags"].startswith("proof-of-stake"), "block %d is %s" % (CHAIN_BLOCKS + 1, staked["flags"]))
        received = [tx for tx in second.rpc("listtransactions") if tx["category"] == "receive"]
        check(len(received) == 1 and received[0]["amount"] == PAYMENT and received[0]["confirmations"] >= 1,
              "the second node's receipts: %s" % received)
        check(second.rpc("getbalance") == PAYMENT, "the second node's balance is %s" % second.rpc("getbalance"))
        payment_block = second.rpc("getblock", received[0]["blockhash"])["height"]
        inbox = second.rpc("smsginbox", "all")
        check("Hello from the first node" in str(inbox), "the second node's inbox: %s" % inbox)

        mark = r" \(an earlier run\)" if earlier else ""
        # The interrupted run made the import, so every later run reports it as earlier.
        for pattern in [r"chain imported \(an earlier run\): %d blocks in [0-9.]+ s; the first node is at height %d "
                        r"and its wallet holds [0-9.]+ coins" % (CHAIN_BLOCKS, CHAIN_BLOCKS if not earlier else height),
                        r"second node synced: height %d, 1 peer\(s\), in [0-9.]+ s" % (
                            CHAIN_BLOCKS if not earlier else height),
                        r"block %d staked by the first node%s after a wait of [0-9.]+ s: [0-9.]+ coins staked "
                        r"\(proof-of-stake" % (CHAIN_BLOCKS + 1, mark),
                        r"payment of %d coins from the first node to the second%s confirmed in block %d "
                        r"\([0-9]+ confirmation\(s\), transaction %s\.\.\.\); the second node's balance is %d coins" % (
                            PAYMENT, mark, payment_block, received[0]["txid"][:16], PAYMENT),
                        r"message from the first node%s read in the second node's inbox [0-9.]+ s after it was sent: "
                        r"\"Hello from the first node" % mark,
                        r"both nodes at height %d \(peers: the first 1, the second 1\); running after [0-9.]+ s" % height]:
            check(re.search(pattern, output), "no line matches %r" % pattern)
        for text in ["tovalint-cli -datadir=%s -devnet" % first.datadir, "tovalint-devchain mine 1 -datadir=",
                     os.path.join(first.datadir, "devnet", "debug.log"), "scripts/run.sh stop --dir="]:
            check(text in output, "the closing lines do not say %r" % text)
        return height

    def stop_all(self):
        status, output, _ = self.run_script("stop", timeout=120)
        check(status == 0, "run.sh stop exited with %d" % status)
        check("second node stopped" in output and "first node stopped" in output, "run.sh stop said %r" % output)
        check(self.node_processes() == [], "processes left after run.sh stop: %s" % self.node_processes())

    def run_test(self):
        self.folder = os.path.join(self.tmpdir, "devnet")
        ports = [free_port() for _ in range(4)]
        first = Node(0, self.options.tovalintd, os.path.join(self.folder, "node1"))
        second = Node(1, self.options.tovalintd, os.path.join(self.folder, "node2"))
        self.nodes += [first, second]
        try:
            # Interrupted while it waits for the stake, the run stops both nodes.
            status, output, _ = self.run_script("--no-build", "--ports=%s" % ",".join(map(str, ports)),
                                                interrupt_after="second node synced")
            check(status == 130 and "stopping the nodes" in output, "the interrupted run: status %d" % status)
            check(self.node_processes() == [], "processes left after the interrupt: %s" % self.node_processes())

            # The next run goes on from the imported chain; the network then runs on after the script ends.
            status, output, _ = self.run_script("--no-build")
            check(status == 0, "run.sh exited with %d" % status)
            for index, node in enumerate((first, second), 1):
                self.connect(node, index)
            check(first.rpc_password != second.rpc_password, "both nodes have one password")
            self.check_loopback_only(ports)
            height = self.check_running_network(first, second, output, earlier=False)
            self.stop_all()

            # A run on the same folder reuses it and is running again in seconds.
            status, output, seconds = self.run_script("--no-build")
            check(status == 0, "the second run exited with %d" % status)
            check(seconds < REUSE_LIMIT, "the second run took %.1f s" % seconds)
            check(self.check_running_network(first, second, output, earlier=True) >= height, "the chain shrank")
            self.stop_all()
        finally:
            if self.node_processes():
                subprocess.run(self.script("stop"), stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            for pid in self.node_processes():
                os.kill(pid, signal.SIGKILL)


if __name__ == "__main__":
    sys.exit(RunScriptTest().main())
