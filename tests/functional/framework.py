"""A small framework for functional tests of tovalintd, in Python's standard library alone.

A test starts one or more tovalintd processes, each with its own temporary data directory on the development
network and its own loopback ports (free, and claimed so that parallel tests never share one), waits on conditions with deadlines (the log file
or the process state, polled), and on failure prints the log of every node. Every process it started is stopped at the end, whatever happened: SIGTERM,
then SIGKILL after a deadline.

Usage: a test script defines a subclass of FunctionalTest with run_test(), and ends with
    if __name__ == "__main__": sys.exit(MyTest().main())
It takes --tovalintd, --devchain and --cli (paths of the programs; ctest passes them) and --keep (keep the data
directories). Every node runs its RPC server on its own loopback port with its own credentials; Node.rpc makes
calls.
"""

import argparse
import atexit
import base64
import ctypes
import fcntl
import http.client
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

# How often conditions are polled while waiting for them; a wait ends as soon as its condition holds.
POLL_INTERVAL = 0.05
DEFAULT_TIMEOUT = 30.0
# How long a node is given to end after SIGTERM before it is killed. The node bounds its own stop: it waits up to
# 20 s for the network's threads to go idle and up to 20 s more for them to end, and its exit watchdog ends the
# process 5 s after the clean-up. A shorter deadline would kill, and report as not stopping cleanly, a node that
# stops as designed on a loaded machine (the sanitizer builds' nodes are slow).
STOP_TIMEOUT = 60.0


class TestFailure(Exception):
    pass


class RpcError(Exception):
    """An error object of a JSON-RPC reply."""

    def __init__(self, error):
        super().__init__("%s (code %s)" % (error.get("message"), error.get("code")))
        self.code = error.get("code")
        self.message = error.get("message")


def check(condition, message):
    if not condition:
        raise TestFailure(message)


# prctl(PR_SET_PDEATHSIG): the kernel sends the node SIGTERM when the test process dies, even by SIGKILL (a ctest
# time-out), so that no node outlives its test.
PR_SET_PDEATHSIG = 1


def _end_with_parent():
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def node_environment():
    """The environment of a node process: in sanitizer builds, the leak suppressions of lsan.supp apply."""
    env = dict(os.environ)
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), "suppressions=" + suppressions]))
    return env


# Ports are claimed in a directory that every test process on the machine shares, so that tests running in
# parallel never hand one port to two nodes: a port the system reports free may be taken by another test's node
# between our check and our node's start, and a node that cannot bind its RPC port keeps running while another
# node answers our calls there.
PORT_CLAIMS = os.path.join(tempfile.gettempdir(), "tovalint-functional-ports")
_claimed_ports = []
# Its own generator: a test that seeds the shared one must not make parallel tests try the same ports in turn.
_port_random = random.Random()


def _ephemeral_low():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _claim_alive(path):
    try:
        with open(path) as f:
            os.kill(int(f.read().strip() or "0"), 0)
        return True
    except (OSError, ValueError):
        return False


def _release_ports():
    for port in _claimed_ports:
        try:
            os.unlink(os.path.join(PORT_CLAIMS, str(port)))
        except OSError:
            pass


atexit.register(_release_ports)


def free_port():
    """A loopback port that no process listens on now and no other test holds. It lies below the system's range
    of ephemeral ports, from which outbound connections take their source ports, and stays claimed until this
    process ends (a claim of a process that has died is taken over)."""
    os.makedirs(PORT_CLAIMS, exist_ok=True)
    high = min(_ephemeral_low(), 32768)
    low = max(1024, high - 12000)
    with open(os.path.join(PORT_CLAIMS, ".lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for _ in range(4 * (high - low)):
            port = _port_random.randrange(low, high)
            path = os.path.join(PORT_CLAIMS, str(port))
            if port in _claimed_ports or (os.path.exists(path) and _claim_alive(path)):
                continue
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                try:
                    s.bind(("127.0.0.1", port))
                except OSError:
                    continue
            with open(path, "w") as f:
                f.write(str(os.getpid()))
            _claimed_ports.append(port)
            return port
    raise TestFailure("no free loopback port between %d and %d" % (low, high))


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, what="condition"):
    """Polls predicate until it is true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        if predicate():
            return
        if time.monotonic() > deadline:
            raise TestFailure("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(POLL_INTERVAL)


def wait_for_staked_block(staker, peer, height, timeout):
    """Waits until the staker stakes the block at height (a proof-of-stake block, its kernel logged with
    -printcoinstake) and the peer takes the same block; returns the block as getblock shows it."""
    wait_until(lambda: staker.rpc("getblockcount") == height, timeout, "node%d to stake a block" % staker.index)
    staked = staker.rpc("getbestblockhash")
    block = staker.rpc("getblock", staked)
    check(block["flags"].startswith("proof-of-stake"), "the new block is not a stake block: %s" % block["flags"])
    staker.wait_for_log("CreateCoinStake : added kernel type=")
    wait_until(lambda: peer.rpc("getblockcount") >= height, timeout, "node%d to take the block" % peer.index)
    check(peer.rpc("getblockhash", height) == staked, "the peer has another block at the staked height")
    return block


class Node:
    """One tovalintd process and its data directory."""

    def __init__(self, index, binary, datadir, port=None, rpc_port=None):
        self.index = index
        self.binary = binary
        self.datadir = datadir
        # Ports of the machine's loopback unless given (a node in a network namespace has ports of its own).
        self.port = port or free_port()
        self.rpc_port = rpc_port or free_port()
        # A test that must see the node choose its own listeners (and bind none) empties this.
        self.bind_args = ["-bind=127.0.0.1"]
        # Runs the node through another program (one that ends by executing it, so that the process stays the
        # node's): a network namespace, for one.
        self.command_prefix = []
        self.rpc_user = "functional"
        self.rpc_password = base64.b16encode(os.urandom(16)).decode()
        self.process = None
        self.stderr_path = os.path.join(datadir, "stderr.txt")
        self.stderr_file = None
        # Variables added to the node's environment (the desktop program's display and home, for one).
        self.environment = {}
        os.makedirs(datadir, exist_ok=True)

    @property
    def netdir(self):
        return os.path.join(self.datadir, "devnet")

    @property
    def log_path(self):
        return os.path.join(self.netdir, "debug.log")

    @property
    def pid_path(self):
        return os.path.join(self.netdir, "tovalintd.pid")

    def args(self, extra):
        # Loopback alone: the node listens on 127.0.0.1, looks up no name, asks no DNS seed and looks for no
        # address of its own.
        return [self.binary, "-datadir=" + self.datadir, "-devnet", "-printtoconsole=0", "-port=%d" % self.port,
                "-dns=0", "-dnsseed=0", "-discover=0", "-upnp=0"] + self.bind_args + [
                "-server", "-rpcport=%d" % self.rpc_port] + self.rpc_args() + list(extra)

    def rpc_args(self):
        """The RPC options that a client (tovalint-cli) needs to reach this node."""
        return ["-rpcuser=" + self.rpc_user, "-rpcpassword=" + self.rpc_password]

    def post(self, body, ordered=False, timeout=DEFAULT_TIMEOUT):
        """One JSON-RPC request whose body is given as text, on loopback; returns the whole reply. Ordered, every
        object of it is its list of (name, value) pairs, so that member order and repeated names show."""
        auth = base64.b64encode(("%s:%s" % (self.rpc_user, self.rpc_password)).encode()).decode()
        connection = self.rpc_connection(timeout)
        try:
            connection.request("POST", "/", body, {"Authorization": "Basic " + auth,
                                                   "Content-Type": "application/json"})
            text = connection.getresponse().read().decode()
        finally:
            connection.close()
        if not ordered:
            return json.loads(text)
        return dict(json.loads(text, object_pairs_hook=lambda pairs: pairs))

    def rpc_connection(self, timeout):
        """The HTTP connection a call goes over: to the node's RPC port on loopback."""
        return http.client.HTTPConnection("127.0.0.1", self.rpc_port, timeout=timeout)

    def rpc(self, method, *params, timeout=DEFAULT_TIMEOUT):
        """One JSON-RPC call on loopback; returns the result or raises RpcError."""
        reply = self.post(json.dumps({"method": method, "params": list(params), "id": 1}), timeout=timeout)
        if reply.get("error"):
            raise RpcError(reply["error"])
        return reply.get("result")

    def rpc_error(self, method, *params):
        """The (code, message) of the error the call gives; fails when it succeeds."""
        try:
            result = self.rpc(method, *params)
        except RpcError as error:
            return error.code, error.message
        raise TestFailure("%s%r succeeded with %r" % (method, params, result))

    def wait_for_rpc(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the node answers RPC calls."""
        def answers():
            check(self.running(), "node%d exited before its RPC server answered" % self.index)
            try:
                self.rpc("help")
                return True
            except (OSError, http.client.HTTPException):
                return False

        wait_until(answers, timeout, "node%d to answer RPC calls" % self.index)

    def start(self, extra=()):
        check(self.process is None or self.process.poll() is not None, "node%d is already running" % self.index)
        self.close_stderr()
        self.stderr_file = open(self.stderr_path, "ab")
        self.process = subprocess.Popen(self.command_prefix + self.args(extra), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file, preexec_fn=_end_with_parent,
                                        env=dict(node_environment(), **self.environment))
        return self

    def close_stderr(self):
        if self.stderr_file is not None:
            self.stderr_file.close()
            self.stderr_file = None

    def running(self):
        return self.process is not None and self.process.poll() is None

    def log(self):
        try:
            with open(self.log_path, "r", encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stderr(self):
        try:
            with open(self.stderr_path, "r", encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_for_log(self, text, timeout=DEFAULT_TIMEOUT, start=0):
        """Waits until the log holds text after position start; returns the position just past it. Fails at
        once when the process ends without having logged it."""
        found = []

        def logged():
            pos = self.log().find(text, start)
            if pos >= 0:
                found.append(pos + len(text))
                return True
            check(self.running(), "node%d exited (status %s) before logging %r" %
                  (self.index, self.process.returncode if self.process else None, text))
            return False

        wait_until(logged, timeout, "node%d to log %r" % (self.index, text))
        return found[0]

    def import_chain(self, chain, extra=(), timeout=DEFAULT_TIMEOUT):
        """Imports a block file with -loadblock (that run ends by itself with status 0), then starts the node
        again with the extra options and waits for its RPC server. The timeout bounds each of the two: the
        restart loads the whole imported chain before its RPC server answers (never less than the default)."""
        self.start(["-loadblock=" + chain])
        check(self.wait_for_exit(timeout) == 0, "node%d's import did not end with status 0" % self.index)
        self.start(extra)
        self.wait_for_rpc(max(timeout, DEFAULT_TIMEOUT))
        return self

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the process to end by itself; returns its exit status."""
        check(self.process is not None, "node%d was never started" % self.index)
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("node%d did not exit within %.1f s" % (self.index, timeout))
        self.close_stderr()
        return status

    def send_signal(self, sig):
        check(self.running(), "node%d is not running" % self.index)
        self.process.send_signal(sig)

    def stop(self, timeout=STOP_TIMEOUT):
        """SIGTERM, then SIGKILL after timeout; returns the exit status (negative: the signal that ended it)."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.close_stderr()
        return self.process.returncode


class FunctionalTest:
    """Base of every functional test: options, nodes, the log dump on failure, and the clean-up."""

    def __init__(self):
        self.nodes = []
        self.options = None
        self.tmpdir = None

    def run_test(self):
        raise NotImplementedError

    def add_node(self):
        node = Node(len(self.nodes), self.options.tovalintd, os.path.join(self.tmpdir, "node%d" % len(self.nodes)))
        self.nodes.append(node)
        return node

    def run_program(self, args, timeout=DEFAULT_TIMEOUT, expect_status=0):
        """Runs a helper program to its end; fails when its exit status is not the expected one. Returns its
        standard output."""
        try:
            result = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("%s did not end within %.1f s" % (args[0], timeout))
        check(result.returncode == expect_status, "%s exited with %d: %s" % (
            args[0], result.returncode, result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def write_devchain(self, blocks, key=None, name="chain.blk", timeout=DEFAULT_TIMEOUT):
        """A development chain of the given length from tovalint-devchain (paying the key's address when one is
        given; given a list of keys, every coinbase pays the first and the grant of height 1 is split among them):
        its file's path and what the writer printed ("blocks", "tip", "payee", "key")."""
        path = os.path.join(self.tmpdir, name)
        keys = [key] if isinstance(key, str) else list(key or [])
        out = self.run_program([self.options.devchain, str(blocks), path] + keys, timeout=timeout)
        return path, dict(line.split(" ", 1) for line in out.splitlines() if " " in line)

    def cli(self, node, *args, expect_status=0):
        """tovalint-cli against the node; returns its standard output."""
        return self.run_program([self.options.cli, "-datadir=" + node.datadir, "-devnet",
                                 "-rpcport=%d" % node.rpc_port] + node.rpc_args() + list(args),
                                expect_status=expect_status)

    def parse_args(self, argv):
        here = os.path.dirname(os.path.abspath(__file__))
        build = os.path.join(here, "..", "..", "build")
        parser = argparse.ArgumentParser(description=self.__class__.__doc__)
        parser.add_argument("--tovalintd", default=os.path.join(build, "src", "tovalintd"))
        parser.add_argument("--devchain", default=os.path.join(build, "tools", "devchain", "tovalint-devchain"))
        parser.add_argument("--cli", default=os.path.join(build, "src", "tovalint-cli"))
        parser.add_argument("--keep", action="store_true", help="keep the data directories")
        # The desktop program's tests (guiframework.py): the program, empty when it is not built, and where their
        # screenshots go.
        parser.add_argument("--qt", default=os.path.join(build, "src", "tovalint-qt"))
        parser.add_argument("--screenshots", default=os.path.join(build, "tests", "functional", "screenshots"))
        return parser.parse_args(argv)

    def dump_logs(self):
        for node in self.nodes:
            sys.stderr.write("\n======== node%d %s ========\n" % (node.index, node.log_path))
            sys.stderr.write(node.log())
            text = node.stderr()
            if text:
                sys.stderr.write("\n-------- node%d standard error --------\n%s" % (node.index, text))
        sys.stderr.write("\n")

    def main(self, argv=None):
        self.options = self.parse_args(sys.argv[1:] if argv is None else argv)
        self.tmpdir = tempfile.mkdtemp(prefix="tovalint-functional-")
        passed = False
        # A SIGTERM to the test (ctest, the user) ends it through the clean-up below.
        signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit("stopped by SIGTERM"))
        try:
            self.run_test()
            passed = True
        except (Exception, SystemExit):
            traceback.print_exc()
            self.dump_logs()
        finally:
            for node in self.nodes:
                node.stop()
            if passed and not self.options.keep:
                shutil.rmtree(self.tmpdir, ignore_errors=True)
            else:
                sys.stderr.write("data directories kept in %s\n" % self.tmpdir)
        print("%s: %s" % (self.__class__.__name__, "passed" if passed else "FAILED"))
        return 0 if passed else 1
