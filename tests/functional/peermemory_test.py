#!/usr/bin/env python3
"""Memory follows what peers send: 60 inbound peers on loopback that each announce a payload of the largest size
(32 MiB) and send 70 KB of it raise the node's peak resident memory by less than 200 MB, and the receive flood
limit still drops them."""

import socket
import struct
import sys

from framework import FunctionalTest, check, wait_until

PEERS = 60
# The largest payload a header may announce, and what each peer sends of it.
MAX_SIZE = 0x02000000
SENT = 70000
LIMIT_BYTES = 200 * 1024 * 1024
# /proc/<pid>/clear_refs: "5" resets the peak resident size of the process to its current one.
RESET_PEAK = "5"


def status_bytes(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no %s in /proc/%d/status" % (field, pid))


class PeerMemoryTest(FunctionalTest):
    def run_test(self):
        node = self.add_node().start(["-maxconnections=%d" % (PEERS + 64)])
        node.wait_for_rpc()
        peers = [socket.create_connection(("127.0.0.1", node.port)) for _ in range(PEERS)]
        wait_until(lambda: node.rpc("getconnectioncount") == PEERS, what="the node to accept every peer")

        pid = node.process.pid
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write(RESET_PEAK)
        before = status_bytes(pid, "VmRSS")
        # magic, command, size, checksum: framing reads only the size, the rest never gets judged.
        header = b"\0" * 4 + b"block".ljust(12, b"\0") + struct.pack("<I", MAX_SIZE) + b"\0" * 4
        for peer in peers:
            peer.sendall(header + b"\x55" * SENT)
        # The flood limit counts each announcement whole: every peer is dropped within a pass or two.
        wait_until(lambda: node.rpc("getconnectioncount") == 0, what="the flood limit to drop every peer")
        peak = status_bytes(pid, "VmHWM")
        print("resident before the peers %.1f MB, peak while they sent %.1f MB" % (before / 1e6, peak / 1e6))
        check(peak - before < LIMIT_BYTES, "%d peers raised the peak resident memory by %.0f MB" %
              (PEERS, (peak - before) / 1e6))
        for peer in peers:
            peer.close()
        check(node.stop() == 0, "the node did not stop cleanly")


if __name__ == "__main__":
    sys.exit(PeerMemoryTest().main())
