"""Nodes in the box: one tovalintd on the development network in each host of a Netbox, the topology helpers,
and the base class of the network tests.

A test script defines a subclass of NetworkTest with run_test() and ends with
    if __name__ == "__main__": sys.exit(MyTest().main())
It takes the options of the functional tests (--tovalintd, --devchain, --cli, --keep) and exits with SKIP (77,
which ctest reports as skipped) when this machine cannot make the network. Every run is bounded in time
(RUN_LIMIT, a SIGALRM), and the clean-up ends every node and removes every namespace, also after a failure.
"""

import http.client
import os
import random
import signal
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "functional"))

import framework  # noqa: E402
from framework import FunctionalTest, Node, RpcError, TestFailure, check, wait_until  # noqa: E402,F401

import netbox  # noqa: E402

SKIP = 77
PEER_PORT = 29134
RPC_PORT = 29137
# Lines of each node's log shown after a failure.
LOG_TAIL = 25


class NetConnection(http.client.HTTPConnection):
    """An HTTP connection from inside a host's namespace (to the node's RPC server on its loopback)."""

    def __init__(self, netns, port, timeout):
        super().__init__("127.0.0.1", port, timeout=timeout)
        self.netns = netns

    def connect(self):
        self.sock = netbox.tcp_socket(self.netns)
        self.sock.settimeout(self.timeout)
        self.sock.connect((self.host, self.port))


class NetNode(Node):
    """A tovalintd in a host: it listens on the host's address at the development network's port, names that
    address as its own (so that it advertises it), and serves RPC on the host's loopback."""

    def __init__(self, index, binary, datadir, host):
        super().__init__(index, binary, datadir, PEER_PORT, RPC_PORT)
        self.host = host
        self.address = host.address
        self.bind_args = ["-bind=" + host.address, "-externalip=" + host.address]
        self.rpc_user = "network"
        self.extra = []

    @property
    def endpoint(self):
        return "%s:%d" % (self.address, PEER_PORT)

    def args(self, extra):
        return ["ip", "netns", "exec", self.host.netns] + super().args(["-listen=1", "-logtimestamps"] +
                                                                        list(extra))

    def start(self, extra=None):
        """Starts the node with the options it was last started with (or these)."""
        if extra is not None:
            self.extra = list(extra)
        return super().start(self.extra)

    def rpc_connection(self, timeout):
        return NetConnection(self.host.netns, self.rpc_port, timeout)

    def try_rpc(self, method, *params):
        """The call's result, or None while the node does not answer."""
        try:
            return self.rpc(method, *params, timeout=10)
        except (OSError, http.client.HTTPException, ValueError, RpcError):
            return None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.close_stderr()


def random_regular_edges(count, degree, rng):
    """The edges of a connected random graph on count vertices in which each vertex has the degree (a pairing
    of half-edges, drawn again until it has no loop, no double edge and one component)."""
    check(count * degree % 2 == 0 and degree < count, "no %d-regular graph on %d vertices" % (degree, count))
    for _ in range(1000):
        stubs = [v for v in range(count) for _ in range(degree)]
        rng.shuffle(stubs)
        edges = set()
        ok = True
        for a, b in zip(stubs[::2], stubs[1::2]):
            if a == b or (min(a, b), max(a, b)) in edges:
                ok = False
                break
            edges.add((min(a, b), max(a, b)))
        if ok and connected(count, edges):
            return sorted(edges)
    raise TestFailure("no random %d-regular graph on %d vertices found" % (degree, count))


def connected(count, edges):
    neighbours = {v: set() for v in range(count)}
    for a, b in edges:
        neighbours[a].add(b)
        neighbours[b].add(a)
    seen, todo = {0}, [0]
    while todo:
        for w in neighbours[todo.pop()] - seen:
            seen.add(w)
            todo.append(w)
    return len(seen) == count


def oriented(edges):
    """The edges as (from, to) pairs in which every vertex connects out: along an Euler circuit of each
    component when every degree is even (half of a vertex's links then go out), else from the lower index, with
    one link turned around at every vertex that would have none going out."""
    neighbours = {}
    for a, b in edges:
        neighbours.setdefault(a, []).append(b)
        neighbours.setdefault(b, []).append(a)
    if all(len(ns) % 2 == 0 for ns in neighbours.values()):
        unused = {v: list(ns) for v, ns in neighbours.items()}
        directed = []
        for start in sorted(unused):
            stack, path = [start], []
            while stack:
                v = stack[-1]
                if unused[v]:
                    w = unused[v].pop()
                    unused[w].remove(v)
                    stack.append(w)
                else:
                    path.append(stack.pop())
            directed += list(zip(path, path[1:]))
        return sorted(directed)
    directed = {(min(a, b), max(a, b)) for a, b in edges}
    for v in sorted(neighbours):
        if not any(a == v for a, _ in directed):
            w = neighbours[v][0]
            directed.discard((w, v))
            directed.add((v, w))
    return sorted(directed)


def connect_options(nodes, edges):
    """The -connect options that make exactly these links, each once (see oriented)."""
    options = {node.index: [] for node in nodes}
    for a, b in oriented(edges):
        options[a].append("-connect=" + nodes[b].endpoint)
    return options


def figures(samples):
    """Median and slowest of a list of seconds."""
    return statistics.median(samples), max(samples)


class NetworkTest(FunctionalTest):
    """Base of the network tests: the box, its nodes, the time limit and the clean-up."""

    RUN_LIMIT = 240
    SEED = 49

    def __init__(self):
        super().__init__()
        self.box = None
        self.rng = random.Random(self.SEED)

    def add_nodes(self, count):
        added = []
        for host in self.box.add_hosts(count):
            node = NetNode(len(self.nodes), self.options.tovalintd,
                           os.path.join(self.tmpdir, "node%d" % len(self.nodes)), host)
            self.nodes.append(node)
            added.append(node)
        return added

    def start_all(self, nodes, options, common=()):
        for node in nodes:
            node.start(list(common) + options.get(node.index, []))
        for node in nodes:
            node.wait_for_rpc(60)

    def parallel(self, function, items):
        """function(item) for every item at once, in threads; returns the results in order."""
        results = [None] * len(items)
        errors = []

        def work(i, item):
            try:
                results[i] = function(item)
            except BaseException as error:
                errors.append(error)

        threads = [threading.Thread(target=work, args=(i, item), daemon=True) for i, item in enumerate(items)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if errors:
            raise errors[0]
        return results

    def tips(self, nodes):
        return self.parallel(lambda node: node.try_rpc("getbestblockhash"), nodes)

    def wait_for_one_tip(self, nodes, timeout, what):
        """Waits until every node has the same best block; returns it."""
        found = []

        def agree():
            tips = self.tips(nodes)
            if None not in tips and len(set(tips)) == 1:
                found.append(tips[0])
                return True
            for node in nodes:
                check(node.running(), "node%d exited" % node.index)
            return False

        wait_until(agree, timeout, what)
        return found[0]

    def run_test(self):
        self.run_network()
        for node, status in zip(self.nodes, self.stop_all()):
            check(status in (0, None), "node%d did not stop cleanly (status %s)" % (node.index, status))

    def run_network(self):
        raise NotImplementedError

    def stop_all(self):
        """Stops every node at once (SIGTERM, SIGKILL after the framework's deadline); their exit statuses."""
        for node in self.nodes:
            if node.running():
                node.process.send_signal(signal.SIGTERM)
        return self.parallel(lambda node: node.stop(), self.nodes)

    def dump_logs(self):
        """The end of every node's log (a whole network's logs would bury the failure)."""
        self.stop_all()
        for node in self.nodes:
            lines = node.log().splitlines()[-LOG_TAIL:]
            sys.stderr.write("\n======== node%d (%s) %s, last %d lines ========\n" %
                             (node.index, node.address, node.log_path, len(lines)))
            sys.stderr.write("\n".join(lines) + "\n")
            text = node.stderr()
            if text:
                sys.stderr.write("-------- node%d standard error --------\n%s" % (node.index, text[-4000:]))

    def main(self, argv=None):
        why = netbox.available()
        if why is not None:
            print("%s: skipped: %s" % (self.__class__.__name__, why))
            return SKIP
        self.box = netbox.Netbox()

        def out_of_time(signum, frame):
            raise TestFailure("the run took longer than its limit of %d s" % self.RUN_LIMIT)

        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(self.RUN_LIMIT)
        try:
            return super().main(argv)
        finally:
            signal.alarm(0)
            for node in self.nodes:
                node.kill()
            self.box.clean_up()
