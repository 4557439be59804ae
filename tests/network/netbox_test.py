#!/usr/bin/env python3
"""The box's own faults, without nodes: TCP handshakes between hosts show each fault where it is put and nowhere
else (a delayed link, a delayed host, loss, a partition and its healing), and the clean-up leaves no namespace
of the run behind."""

import socket
import sys
import threading

import netbox
from cluster import SKIP, check

PORT = 5555
# A handshake on the bridge alone takes well under this; a delayed one well over.
FAST = 0.02
CUT_TIMEOUT = 1.0


class Listener:
    """Accepts and closes connections on a host's address until closed."""

    def __init__(self, host):
        self.sock = netbox.in_netns(host.netns, lambda: socket.socket(socket.AF_INET, socket.SOCK_STREAM))
        self.sock.bind((host.address, PORT))
        self.sock.listen(16)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.sock.accept()
            except OSError:
                return
            connection.close()


def reaches(box, a, b, timeout=CUT_TIMEOUT):
    try:
        box.handshake_seconds(a, b.address, PORT, timeout=timeout)
        return True
    except OSError:
        return False


def main():
    why = netbox.available()
    if why is not None:
        print("NetboxTest: skipped: %s" % why)
        return SKIP
    with netbox.Netbox() as box:
        a, b, c, d = box.add_hosts(4)
        for host in (a, b, c, d):
            Listener(host)
        hs = lambda x, y: box.handshake_seconds(x, y.address, PORT)  # noqa: E731
        check(hs(a, b) < FAST and hs(a, c) < FAST, "the bridge alone is slow")

        box.delay_link(a, b, 50)
        # A round trip of two packets delayed 50 ms each (the wire counts in milliseconds, so allow a little).
        check(hs(a, b) >= 0.09 and hs(b, a) >= 0.09, "the link a-b does not delay: %.3f s" % hs(a, b))
        check(hs(a, c) < FAST and hs(c, b) < FAST, "a link delays other pairs")
        box.delay_link(a, b, 0)
        check(hs(a, b) < FAST, "the link's delay does not change")

        box.delay_host(c, 30, 10)
        check(all(hs(x, c) >= 0.035 for x in (a, b, d)), "the host's delay misses a pair")
        check(hs(a, d) < FAST, "the host's delay reaches other hosts")

        box.delay_link(a, b, 0, 0, loss_percent=100)
        check(not reaches(box, a, b) and reaches(box, a, c), "the link's loss is not where it was put")
        box.delay_link(a, b, 0)
        box.drop_fraction(d, 100)
        check(not reaches(box, a, d) and reaches(box, a, b), "the host's loss is not where it was put")
        # Half the packets: of twenty handshakes that allow no retransmission, some pass and some fail.
        box.drop_fraction(d, 50)
        passed = sum(reaches(box, a, d, 0.3) for _ in range(20))
        check(0 < passed < 20, "a loss of half let %d of 20 handshakes through" % passed)
        box.drop_fraction(d, 0)
        check(reaches(box, a, d), "the host's loss stays")

        box.partition([[a, b], [c, d]])
        check(not reaches(box, a, c) and not reaches(box, d, b), "the partition lets packets across")
        check(reaches(box, a, b) and reaches(box, c, d), "the partition cuts a group")
        box.heal()
        check(reaches(box, a, c) and reaches(box, d, b), "the healing leaves a cut")
        print("faults: link delay, host delay, link loss, host loss (half: %d of 20 handshakes passed), partition "
              "and healing each where put" % passed)
        tag = box.tag
    left = [n for n in netbox._list_netns() if n.startswith(tag + "-")]
    check(not left, "the clean-up left %s" % left)
    print("NetboxTest: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
