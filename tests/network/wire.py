"""A peer of our own on the wire, written apart from the node: message framing, the version handshake, and the
messages a hostile peer sends. It speaks from inside a host of the box (netbox.tcp_socket)."""

import hashlib
import os
import socket
import struct
import time

import netbox

DEVNET_MAGIC = bytes([0xD5, 0x3B, 0x6E, 0x91])
PROTOCOL_VERSION = 60013
NODE_NETWORK = 1
HEADER_SIZE = 24
MSG_TX = 1
MSG_BLOCK = 2
MAX_INV = 50000


def checksum(payload):
    return hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4]


def frame(command, payload=b""):
    return (DEVNET_MAGIC + command.encode().ljust(12, b"\0") + struct.pack("<I", len(payload)) +
            checksum(payload) + payload)


def compact_size(n):
    if n < 0xFD:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + struct.pack("<H", n)
    return b"\xfe" + struct.pack("<I", n)


def peer_address(ip, port):
    """A version message's address: services, the IPv4 address mapped into 16 bytes, the port big-endian."""
    return (struct.pack("<Q", NODE_NETWORK) + b"\0" * 10 + b"\xff\xff" + socket.inet_aton(ip) +
            struct.pack(">H", port))


def version_payload(their_ip, their_port, my_ip, my_port, height=0):
    user_agent = b"/wire:0.1/"
    return (struct.pack("<iQq", PROTOCOL_VERSION, NODE_NETWORK, int(time.time())) +
            peer_address(their_ip, their_port) + peer_address(my_ip, my_port) + os.urandom(8) +
            compact_size(len(user_agent)) + user_agent + struct.pack("<i", height))


def import_record(block):
    """A block as a record of a block import file (bootstrap.dat, -loadblock): magic, little-endian size, block."""
    return DEVNET_MAGIC + struct.pack("<I", len(block)) + block


def oversized_inv():
    """An inv one item longer than the protocol allows."""
    count = MAX_INV + 1
    return compact_size(count) + b"".join(struct.pack("<I", MSG_TX) + os.urandom(32) for _ in range(count))


class WirePeer:
    """One TCP connection from a host to a node's address."""

    def __init__(self, host, address, port, timeout=10):
        self.host = host
        self.sock = netbox.tcp_socket(host.netns)
        self.sock.settimeout(timeout)
        self.sock.connect((address, port))
        self.address, self.port = address, port
        self.buffer = b""

    def close(self):
        self.sock.close()

    def send(self, command, payload=b""):
        self.sock.sendall(frame(command, payload))

    def handshake(self, announce=True):
        """Sends a version and a verack; returns the node's version payload once it has come. Without announce
        the version names no address of ours (0.0.0.0 port 0), so that the node keeps none for this peer."""
        own = (self.host.address, 29134) if announce else ("0.0.0.0", 0)
        self.send("version", version_payload(self.address, self.port, *own))
        self.send("verack")
        while True:
            command, payload = self.receive()
            if command == "version":
                return payload

    def receive(self):
        """The next message (command, payload); raises EOFError when the node closed the connection."""
        while True:
            if len(self.buffer) >= HEADER_SIZE:
                size = struct.unpack("<I", self.buffer[16:20])[0]
                if len(self.buffer) >= HEADER_SIZE + size:
                    command = self.buffer[4:16].rstrip(b"\0").decode(errors="replace")
                    payload = self.buffer[HEADER_SIZE:HEADER_SIZE + size]
                    self.buffer = self.buffer[HEADER_SIZE + size:]
                    return command, payload
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("the node closed the connection")
            self.buffer += chunk

    def fetch_block(self, block_hash):
        """The serialized block of this hash (hex, as RPC shows it), asked for with getdata; whatever the node
        sends before it is read and dropped."""
        self.send("getdata", compact_size(1) + struct.pack("<I", MSG_BLOCK) + bytes.fromhex(block_hash)[::-1])
        while True:
            command, payload = self.receive()
            if command == "block":
                return payload

    def closed_by_node(self, timeout):
        """Whether the node closes the connection within timeout seconds (whatever it sends before that is
        read and dropped)."""
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                self.sock.settimeout(max(0.01, deadline - time.monotonic()))
                try:
                    self.receive()
                except socket.timeout:
                    return False
        except (EOFError, ConnectionResetError):
            return True
        return False
