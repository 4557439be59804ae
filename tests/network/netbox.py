"""A network in a box: network namespaces joined by a bridge, with link faults, for tests that run many nodes.

Every host is a network namespace of its own with one address on a bridge. The bridge lives in a namespace of
its own too (the hub), so nothing here touches the machine's own interfaces, routes or firewall: the hub has no
link to the machine's namespace, no host has a default route, and no packet can leave. The addresses come from
100.64.0.0/10, which the node counts as routable (so misbehaviour scores, bans and address relay apply as they do
between real peers), and each host has its own /16 in it, so that every host is a network group of its own.

Faults:
- delay with jitter, and loss, on the link between two hosts (delay_link): a VDE wire of its own, two vde_switch
  processes each with a tap device in one host, joined by a wirefilter; a host route sends the traffic between
  the two through it instead of the bridge (the kernel here has no netem queueing discipline, so tc cannot
  delay);
- delay on all of a host's traffic (delay_host): the host's bridge port becomes such a wire too;
- loss (drop_fraction) and partitions (partition) as nftables rules inside the hosts.

Every name starts with "tvn-<pid>-", the pid of the process that made it, and every process runs inside one of
the run's namespaces, so clean_up (and the command `netbox.py clean-up`, which also removes what dead runs left)
finds and ends everything the run made. Needs root; available() says whether this machine allows it.
"""

import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PREFIX = "tvn-"
NETNS_DIR = "/run/netns"
CLONE_NEWNET = 0x40000000
# 100.64.0.0/10: host i has 100.(64 + i).0.1, each in its own /16 group.
MAX_HOSTS = 64
PREFIX_LEN = 10
COMMAND_TIMEOUT = 30.0


class NetboxError(Exception):
    pass


def host_address(index):
    if not 0 <= index < MAX_HOSTS:
        raise NetboxError("host index %d out of range" % index)
    return "100.%d.0.1" % (64 + index)


def run(args, netns=None, check=True, timeout=COMMAND_TIMEOUT, input_text=None):
    """Runs a system command (in a namespace when given) to its end; returns its standard output."""
    if netns is not None:
        args = ["ip", "netns", "exec", netns] + list(args)
    result = subprocess.run(args, input=input_text, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise NetboxError("%s exited with %d: %s" % (" ".join(args), result.returncode, result.stderr.strip()))
    return result.stdout


def missing_tools():
    return [tool for tool in ("ip", "nft", "vde_switch", "wirefilter") if shutil.which(tool) is None]


def available():
    """None when this machine can run the network (root, the tools, namespaces and taps); else why not."""
    if os.geteuid() != 0:
        return "not root"
    missing = missing_tools()
    if missing:
        return "missing %s (scripts/install-deps.sh installs them)" % ", ".join(missing)
    if not os.path.exists("/dev/net/tun"):
        return "no /dev/net/tun"
    probe = "%s%d-probe" % (PREFIX, os.getpid())
    try:
        run(["ip", "netns", "add", probe])
    except (NetboxError, OSError, subprocess.TimeoutExpired) as error:
        return "cannot make a network namespace: %s" % error
    try:
        run(["nft", "add", "table", "inet", "probe"], netns=probe)
    except (NetboxError, subprocess.TimeoutExpired) as error:
        return "nftables does not work in a namespace: %s" % error
    finally:
        run(["ip", "netns", "del", probe], check=False)
    return None


_libc = ctypes.CDLL(None, use_errno=True)


def in_netns(netns, function):
    """Calls function in a thread that has entered the namespace; sockets it makes stay in that namespace."""
    outcome = {}

    def work():
        try:
            with open(os.path.join(NETNS_DIR, netns)) as f:
                if _libc.setns(f.fileno(), CLONE_NEWNET) != 0:
                    errno = ctypes.get_errno()
                    raise OSError(errno, "setns %s: %s" % (netns, os.strerror(errno)))
            outcome["value"] = function()
        except BaseException as error:  # handed to the caller's thread
            outcome["error"] = error

    thread = threading.Thread(target=work, daemon=True)
    thread.start()
    thread.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def tcp_socket(netns):
    return in_netns(netns, lambda: socket.socket(socket.AF_INET, socket.SOCK_STREAM))


def _end_with_parent():
    # The kernel ends the process when the test dies, even by SIGKILL.
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    os.setpgrp()


def _run_owner(name):
    """The pid of the run that made a name "tvn-<pid>-...", or None for a name not made by a run."""
    match = re.match(r"^%s(\d+)-" % re.escape(PREFIX), name)
    return int(match.group(1)) if match else None


def _owner_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def _list_netns():
    try:
        return sorted(n for n in os.listdir(NETNS_DIR) if _run_owner(n) is not None)
    except FileNotFoundError:
        return []


def _remove_netns(name):
    pids = run(["ip", "netns", "pids", name], check=False).split()
    for pid in pids:
        try:
            os.kill(int(pid), signal.SIGKILL)
        except (ValueError, ProcessLookupError):
            pass
    deadline = time.monotonic() + 10
    while pids and time.monotonic() < deadline:
        pids = run(["ip", "netns", "pids", name], check=False).split()
        if pids:
            time.sleep(0.05)
    run(["ip", "netns", "del", name], check=False)


def clean_up_stale(everything=False):
    """Removes the namespaces (with their processes, links and rules) and the directories of runs whose process
    has ended, or of every run; returns their names. Names not of the form "tvn-<pid>-..." are left alone."""
    removed = []
    for name in _list_netns():
        if everything or not _owner_alive(_run_owner(name)):
            _remove_netns(name)
            removed.append(name)
    for entry in os.listdir(tempfile.gettempdir()):
        pid = _run_owner(entry)
        if pid is not None and (everything or not _owner_alive(pid)):
            shutil.rmtree(os.path.join(tempfile.gettempdir(), entry), ignore_errors=True)
    return removed


class Wire:
    """A VDE wire between two namespaces: a vde_switch with a tap device in each, joined by a wirefilter whose
    management socket changes the delay and loss while it runs."""

    def __init__(self, box, name, left_netns, left_tap, right_netns, right_tap):
        self.box = box
        self.name = name
        self.dir = os.path.join(box.workdir, name)
        os.makedirs(self.dir)
        self.processes = []
        for side, netns, tap in (("l", left_netns, left_tap), ("r", right_netns, right_tap)):
            sock = os.path.join(self.dir, side)
            self.processes.append(box.spawn(["vde_switch", "-sock", sock, "-tap", tap], netns,
                                            os.path.join(self.dir, side + ".log"), stdin=subprocess.PIPE))
            self._wait_for(os.path.join(sock, "ctl"))
        self.mgmt = os.path.join(self.dir, "mgmt")
        # The wirefilter keeps its packets in order (a link, not a cloud); it runs in the left namespace so that
        # the namespace's removal ends it.
        self.processes.append(box.spawn(["wirefilter", "-v", "%s:%s" % (os.path.join(self.dir, "l"),
                                                                         os.path.join(self.dir, "r")),
                                         "-M", self.mgmt], left_netns, os.path.join(self.dir, "wf.log"),
                                        stdin=subprocess.PIPE))
        self._wait_for(self.mgmt)

    def _wait_for(self, path):
        deadline = time.monotonic() + 10
        while not os.path.exists(path):
            for process in self.processes:
                if process.poll() is not None:
                    raise NetboxError("%s: %s exited with %s" % (self.name, process.args[0], process.returncode))
            if time.monotonic() > deadline:
                raise NetboxError("%s: %s did not appear" % (self.name, path))
            time.sleep(0.02)

    def command(self, text):
        """One management command (e.g. "delay 50+20", "loss 5"); fails unless the wirefilter says Success."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(self.mgmt)
            reply = b""
            s.sendall(text.encode() + b"\n")
            while b"Success" not in reply and b"Error" not in reply and b"rror" not in reply:
                chunk = s.recv(4096)
                if not chunk:
                    break
                reply += chunk
        if b"1000 Success" not in reply:
            raise NetboxError("wirefilter %s refused %r: %r" % (self.name, text, reply.decode(errors="replace")))

    def set(self, delay_ms=0, jitter_ms=0, loss_percent=0):
        # Uniformly distributed within delay ± jitter, in each direction.
        self.command("delay %d+%dU" % (delay_ms, jitter_ms) if jitter_ms else "delay %d" % delay_ms)
        self.command("loss %g" % loss_percent)


class Host:
    def __init__(self, box, index):
        self.box = box
        self.index = index
        self.netns = "%s%d-h%d" % (PREFIX, os.getpid(), index)
        self.address = host_address(index)


class Netbox:
    """One run's hosts, bridge, wires and rules. Use as a context manager, or call clean_up()."""

    def __init__(self):
        self.tag = "%s%d" % (PREFIX, os.getpid())
        self.hub = self.tag + "-hub"
        self.workdir = tempfile.mkdtemp(prefix=self.tag + "-")
        self.hosts = []
        self.wires = {}
        self.processes = []
        self.partitioned = False
        self._made = []
        clean_up_stale()
        self._add_netns(self.hub)
        run(["ip", "link", "add", "br0", "type", "bridge"], netns=self.hub)
        run(["ip", "link", "set", "br0", "up"], netns=self.hub)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.clean_up()
        return False

    def _add_netns(self, name):
        run(["ip", "netns", "add", name])
        self._made.append(name)
        run(["ip", "link", "set", "lo", "up"], netns=name)

    def spawn(self, args, netns, log_path, stdin=subprocess.DEVNULL, env=None):
        """Starts a process inside a namespace of the run, its output to log_path."""
        with open(log_path, "ab") as log:
            process = subprocess.Popen(["ip", "netns", "exec", netns] + list(args), stdin=stdin, stdout=log,
                                       stderr=subprocess.STDOUT, preexec_fn=_end_with_parent, env=env)
        self.processes.append(process)
        return process

    def add_hosts(self, count):
        """Adds hosts; each gets a veth to the bridge and its address, no default route."""
        if len(self.hosts) + count > MAX_HOSTS:
            raise NetboxError("at most %d hosts" % MAX_HOSTS)
        added = []
        for _ in range(count):
            host = Host(self, len(self.hosts))
            self._add_netns(host.netns)
            port = "p%d" % host.index
            run(["ip", "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", host.netns],
                netns=self.hub)
            run(["ip", "link", "set", port, "master", "br0", "up"], netns=self.hub)
            run(["ip", "addr", "add", "%s/%d" % (host.address, PREFIX_LEN), "dev", "eth0"], netns=host.netns)
            run(["ip", "link", "set", "eth0", "up"], netns=host.netns)
            self.hosts.append(host)
            added.append(host)
        return added

    def delay_link(self, a, b, delay_ms, jitter_ms=0, loss_percent=0):
        """Delay (each direction, uniform within ± jitter) and loss on the traffic between hosts a and b: made
        into a wire of its own the first time, changed in place after."""
        key = (min(a.index, b.index), max(a.index, b.index))
        wire = self.wires.get(key)
        if wire is None:
            left, right = self.hosts[key[0]], self.hosts[key[1]]
            tap_left, tap_right = "w%d" % right.index, "w%d" % left.index
            wire = Wire(self, "wire-%d-%d" % key, left.netns, tap_left, right.netns, tap_right)
            for host, tap, peer in ((left, tap_left, right), (right, tap_right, left)):
                run(["ip", "link", "set", tap, "up"], netns=host.netns)
                run(["ip", "route", "add", peer.address + "/32", "dev", tap, "src", host.address], netns=host.netns)
            self.wires[key] = wire
        wire.set(delay_ms, jitter_ms, loss_percent)
        return wire

    def delay_host(self, host, delay_ms, jitter_ms=0, loss_percent=0):
        """Delay and loss on all of a host's traffic through the bridge: its bridge port becomes a wire."""
        key = ("host", host.index)
        wire = self.wires.get(key)
        if wire is None:
            port = "p%d" % host.index
            # The new device keeps the old one's hardware address, which the other hosts have cached.
            mac = run(["ip", "-o", "link", "show", "eth0"], netns=host.netns).split("link/ether ")[1].split()[0]
            run(["ip", "link", "del", port], netns=self.hub)  # the veth's other end goes with it
            wire = Wire(self, "host-%d" % host.index, host.netns, "eth0", self.hub, port)
            run(["ip", "link", "set", port, "master", "br0", "up"], netns=self.hub)
            run(["ip", "link", "set", "eth0", "address", mac], netns=host.netns)
            run(["ip", "addr", "add", "%s/%d" % (host.address, PREFIX_LEN), "dev", "eth0"], netns=host.netns)
            run(["ip", "link", "set", "eth0", "up"], netns=host.netns)
            self.wires[key] = wire
        wire.set(delay_ms, jitter_ms, loss_percent)
        return wire

    def handshake_seconds(self, host, address, port, timeout=10):
        """How long a TCP connection from host to address takes to open (one round trip)."""
        sock = tcp_socket(host.netns)
        try:
            sock.settimeout(timeout)
            started = time.monotonic()
            sock.connect((address, port))
            return time.monotonic() - started
        finally:
            sock.close()

    def _rules(self, host, lines):
        """Replaces the host's own nftables table (inet tvn) with the given rules of its input and output: a
        host has one rule set at a time, a partition's or a loss's."""
        run(["nft", "-f", "-"], netns=host.netns, input_text="table inet tvn\ndelete table inet tvn\n")
        if lines:
            script = ("table inet tvn {\n chain input { type filter hook input priority 0; policy accept;\n%s }\n"
                      " chain output { type filter hook output priority 0; policy accept;\n%s }\n}\n" %
                      ("".join("  %s\n" % rule for rule, hook in lines if hook == "input"),
                       "".join("  %s\n" % rule for rule, hook in lines if hook == "output")))
            run(["nft", "-f", "-"], netns=host.netns, input_text=script)

    def partition(self, groups):
        """Cuts the network into groups of hosts: every packet between two groups is dropped on both sides (a
        silent cut: connections stall, as across a broken route). Hosts in no group keep all their links."""
        group_of = {host.index: n for n, group in enumerate(groups) for host in group}
        for n, group in enumerate(groups):
            others = [h.address for h in self.hosts if h.index in group_of and group_of[h.index] != n]
            if not others:
                continue
            cut = "{ %s }" % ", ".join(others)
            for host in group:
                self._rules(host, [("ip saddr %s drop" % cut, "input"), ("ip daddr %s drop" % cut, "output")])
        self.partitioned = True

    def heal(self):
        for host in self.hosts:
            self._rules(host, [])
        self.partitioned = False

    def drop_fraction(self, host, percent, peer=None):
        """Drops that share of the host's incoming packets (from peer alone when given), at random."""
        match = "ip saddr %s " % peer.address if peer is not None else "ip saddr 100.64.0.0/10 "
        chance = "" if percent >= 100 else "numgen random mod 100 < %d " % percent
        self._rules(host, [("%s%sdrop" % (match, chance), "input")] if percent > 0 else [])

    def clean_up(self):
        """Ends every process and removes every namespace (and so every link, bridge and rule) of this run."""
        for process in self.processes:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        for process in self.processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                pass
        for name in reversed(self._made):
            _remove_netns(name)
        self._made = []
        shutil.rmtree(self.workdir, ignore_errors=True)


def main(argv):
    if len(argv) >= 1 and argv[0] == "clean-up":
        everything = "--all" in argv[1:]
        for name in clean_up_stale(everything):
            print("removed", name)
        return 0
    if len(argv) >= 1 and argv[0] == "check":
        why = available()
        print("available" if why is None else "not available: " + why)
        return 0 if why is None else 1
    sys.stderr.write("usage: netbox.py clean-up [--all] | check\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
