#!/usr/bin/env python3
"""The RPC server as clients meet it: the 401 page, the wait after a wrong short password, HTTP/1.0 closing and
HTTP/1.1 keeping the connection, TLS with a certificate made here, tovalint-cli's exit statuses and what it says
when it and the server disagree about TLS, hostile requests refused unread, a stop that an idle keep-alive client
does not hold up, and a listener that cannot bind named on standard error and in the log."""

import base64
import json
import os
import socket
import ssl
import subprocess
import sys
import time

from framework import FunctionalTest, check, wait_until

STOP_WITHIN = 5.0
CLI_EXIT_FAILURE = 87
UNAUTHORIZED_PAGE_BYTES = 296


def request(node, body, version="HTTP/1.1", auth=True, extra_headers=()):
    headers = ["POST / %s" % version, "Host: 127.0.0.1", "Content-Type: application/json",
               "Content-Length: %d" % len(body)]
    if auth:
        token = base64.b64encode(("%s:%s" % (node.rpc_user, node.rpc_password)).encode()).decode()
        headers.append("Authorization: Basic " + token)
    headers.extend(extra_headers)
    return ("\r\n".join(headers) + "\r\n\r\n").encode() + body


def status(head):
    """The status code of a reply's header text."""
    return int(head.split(" ", 2)[1])


def call_body(method, *params):
    return json.dumps({"method": method, "params": list(params), "id": 1}).encode()


def read_reply(sock):
    """One HTTP reply: the header text and the body, by its Content-Length."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        check(chunk, "the connection closed before a reply: %r" % data)
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.decode().split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.lower() == "content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = sock.recv(65536)
        check(chunk, "the connection closed inside a reply")
        rest += chunk
    return head.decode(), rest[:length], len(head) + 4 + length


def closed(sock, timeout=5.0):
    sock.settimeout(timeout)
    try:
        return sock.recv(1) == b""
    except ConnectionResetError:
        return True


def connect(node):
    return socket.create_connection(("127.0.0.1", node.rpc_port), timeout=10)


class RpcServerTest(FunctionalTest):
    def run_test(self):
        node = self.add_node().start()
        node.wait_for_log("Done loading\n")
        node.wait_for_rpc()

        with connect(node) as sock:
            sock.sendall(request(node, call_body("help"), auth=False))
            head, body, _ = read_reply(sock)
            check(status(head) == 401, "no 401 without credentials: %r" % head)
            check(len(body) == UNAUTHORIZED_PAGE_BYTES, "the 401 page is %d bytes" % len(body))

        with connect(node) as sock:
            sock.sendall(request(node, call_body("help"), version="HTTP/1.0"))
            head, body, _ = read_reply(sock)
            check(status(head) == 200 and b"stop" in body, "help over HTTP/1.0: %r" % head)
            check(closed(sock), "HTTP/1.0 kept the connection open")

        # Two calls on one HTTP/1.1 connection; it then stays open, idle, while the node is stopped.
        idle = connect(node)
        for _ in range(2):
            idle.sendall(request(node, call_body("getblockcount")))
            head, body, _ = read_reply(idle)
            check(json.loads(body)["result"] == 0, "getblockcount over keep-alive: %r" % body)

        with connect(node) as sock:
            sock.sendall(b"POST / HTTP/1.1\r\nX-Long: " + b"a" * 9000 + b"\r\n\r\n")
            head, _, _ = read_reply(sock)
            check(status(head) == 400, "an oversized header line was not refused: %r" % head)
        with connect(node) as sock:
            sock.sendall(request(node, b"", extra_headers=["X-H%d: v" % i for i in range(150)]))
            head, _, _ = read_reply(sock)
            check(status(head) == 400, "too many headers were not refused: %r" % head)
        with connect(node) as sock:
            # Only the headers go out: the refusal must come before any of the 30 MB.
            sock.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 30000000\r\n\r\n")
            head, _, _ = read_reply(sock)
            check(status(head) == 401, "an unauthenticated 30 MB body was not refused: %r" % head)

        # An error reply ends the client with the code's absolute value, as the system keeps its low byte.
        self.cli(node, "getblockhash", "99", expect_status=1)
        self.cli(node, "nosuchcommand", expect_status=32601 % 256)
        out = self.cli(node, "getblockcount")
        check(out.strip() == "0", "getblockcount answered %r" % out)
        code, _, err = self.cli_result(node, "-rpcssl", "getblockcount")
        check(code == CLI_EXIT_FAILURE and err.startswith("error: TLS handshake with the server failed (") and
              err.endswith("): is the server running without -rpcssl?\n"),
              "tovalint-cli -rpcssl on a plain server said %r (status %d)" % (err, code))
        out = self.cli(node, "stop")
        check("Tovalint server stopping" in out, "stop answered %r" % out)
        check(node.wait_for_exit(STOP_WITHIN) == 0, "the idle keep-alive client held up the stop")
        idle.close()
        self.cli(node, "getblockcount", expect_status=CLI_EXIT_FAILURE)

        self.short_password()
        self.tls()
        self.taken_ipv4_loopback()

    def cli_result(self, node, *args):
        """tovalint-cli against the node: its exit status, standard output and standard error."""
        result = subprocess.run([self.options.cli, "-datadir=" + node.datadir, "-devnet",
                                 "-rpcport=%d" % node.rpc_port] + node.rpc_args() + list(args),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")

    def taken_ipv4_loopback(self):
        """127.0.0.1 at the RPC port is taken: the node listens on [::1] alone and says which listener failed."""
        if not socket.has_ipv6:
            return
        try:
            probe = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
            probe.bind(("::1", 0))
            probe.close()
        except OSError:
            return  # no IPv6 loopback on this machine
        node = self.add_node()
        squatter = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        squatter.bind(("127.0.0.1", node.rpc_port))
        squatter.listen(1)
        try:
            node.start()
            node.wait_for_log("Done loading\n")
            text = ("An error occurred while setting up the RPC port %d for listening on IPv4: Address already in use"
                    % node.rpc_port)
            wait_until(lambda: text in node.stderr(), 30, "the failed listener on standard error")
            check(text in node.log(), "the failed listener is not in the log")
            # The node serves on [::1]; tovalint-cli, which asks 127.0.0.1, meets the other program.
            with socket.create_connection(("::1", node.rpc_port), timeout=10) as sock:
                sock.sendall(request(node, call_body("getblockcount")))
                head, body, _ = read_reply(sock)
                check(status(head) == 200 and json.loads(body)["result"] == 0, "a call on [::1]: %r" % head)
            node.stop()
        finally:
            squatter.close()

    def short_password(self):
        node = self.add_node()
        node.rpc_password = "short"
        node.start()
        node.wait_for_log("Done loading\n")
        node.wait_for_rpc()
        password = node.rpc_password
        node.rpc_password = "wrong"
        with connect(node) as sock:
            started = time.monotonic()
            sock.sendall(request(node, call_body("help")))
            head, _, _ = read_reply(sock)
            waited = time.monotonic() - started
        node.rpc_password = password
        check(status(head) == 401, "a wrong password was not refused: %r" % head)
        check(waited >= 0.2, "a wrong short password cost only %.3f s" % waited)
        node.stop()

    def tls(self):
        node = self.add_node()
        os.makedirs(node.netdir, exist_ok=True)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-keyout", os.path.join(node.netdir, "server.pem"), "-out",
                        os.path.join(node.netdir, "server.cert")], check=True, capture_output=True)
        node.start(["-rpcssl"])
        node.wait_for_log("Done loading\n")
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE

        def tls_call():
            with context.wrap_socket(connect(node)) as sock:
                sock.sendall(request(node, call_body("getblockcount")))
                head, body, _ = read_reply(sock)
                return head, body

        wait_until(lambda: self.try_tls(tls_call), 30, "the TLS server to answer")
        head, body = tls_call()
        check(status(head) == 200 and json.loads(body)["result"] == 0, "a TLS call: %r" % head)
        with connect(node) as sock:
            sock.sendall(request(node, call_body("getblockcount")))
            check(closed(sock), "a plain client on the TLS server got an answer")
        out = self.cli(node, "-rpcssl", "getblockcount")
        check(out.strip() == "0", "tovalint-cli over TLS answered %r" % out)
        code, _, err = self.cli_result(node, "getblockcount")
        check(code == CLI_EXIT_FAILURE and err == "error: the server answered in TLS: use -rpcssl to reach it\n",
              "tovalint-cli without -rpcssl on a TLS server said %r (status %d)" % (err, code))
        node.stop()

    @staticmethod
    def try_tls(call):
        try:
            call()
            return True
        except (OSError, ssl.SSLError):
            return False


if __name__ == "__main__":
    sys.exit(RpcServerTest().main())
