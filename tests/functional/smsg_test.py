#!/usr/bin/env python3
"""Secure messaging between two nodes on loopback: a message sent on one reaches the other's inbox once (shown as
unread, then no more), the sender keeps an outbox copy, an anonymous message arrives as "anon", the key commands
answer with their result texts, a disabled node answers with the disabled texts, a node that is disabled and
enabled again tells its peer and takes part again, and a node started without secure messaging can enable it."""

import json
import sys

from framework import FunctionalTest, RpcError, check, wait_until

MESSAGE_TIMEOUT = 60


def rpc_pairs(node, method, *params):
    """One JSON-RPC call whose objects come back as lists of (name, value) pairs, so that repeated names stay."""
    reply = node.post(json.dumps({"method": method, "params": list(params), "id": 1}), ordered=True)
    if reply.get("error"):
        raise RpcError(dict(reply["error"]))
    return reply.get("result")


def values(pairs, name):
    return [value for key, value in pairs if key == name]


def value(pairs, name):
    found = values(pairs, name)
    check(len(found) == 1, "expected one %r in %r" % (name, pairs))
    return found[0]


def expect_error(node, message, method, *params):
    try:
        node.rpc(method, *params)
    except RpcError as e:
        check(e.code == -1 and e.message == message, "%s gave %r (code %s), expected %r" %
              (method, e.message, e.code, message))
        return
    raise AssertionError("%s did not fail" % method)


def own_key(node):
    """The first receiving address of the node and its public key, from smsglocalkeys."""
    lines = values(rpc_pairs(node, "smsglocalkeys"), "key")
    check(lines, "node%d lists no receiving address" % node.index)
    address, pubkey = lines[0].split(" - ")[0], lines[0].split(" - ")[1].strip()
    return address, pubkey


def messages(node, mode):
    return values(rpc_pairs(node, "smsginbox", mode), "message")


class SecureMessagingTest(FunctionalTest):
    def run_test(self):
        a = self.add_node().start(["-debugsmsg"])
        a.wait_for_rpc()
        b = self.add_node().start(["-debugsmsg", "-connect=127.0.0.1:%d" % a.port])
        b.wait_for_rpc()
        for node in (a, b):
            node.wait_for_log("Secure messaging starting.\n")
            wait_until(lambda node=node: node.rpc("getconnectioncount") >= 1, 30, "node%d to connect" % node.index)
        # Each side has seen the other's ping answered before messages are offered.
        for node in (a, b):
            node.wait_for_log("Peer replied, secure messaging enabled.\n")

        address_a, pubkey_a = own_key(a)
        address_b, pubkey_b = own_key(b)

        # The key commands and their result codes.
        missing = rpc_pairs(a, "smsggetpubkey", address_b)
        check(missing == [("result", "Failed."), ("message", "Address not found in wallet or db.")], repr(missing))
        check(rpc_pairs(a, "smsggetpubkey", "notanaddress") == [("result", "Failed."), ("message", "Invalid address.")],
              "an invalid address is not refused")
        not_added = "Public key not added to db."
        for params, reason in [((address_b, pubkey_a), "publicKey does not match address."),
                               ((address_b, "0OIl"), "publicKey is invalid."),
                               (("notanaddress", pubkey_b), "address is invalid.")]:
            reply = rpc_pairs(a, "smsgaddkey", *params)
            check(reply == [("result", not_added), ("reason", reason)], "smsgaddkey %r gave %r" % (params, reply))
        check(rpc_pairs(a, "smsgaddkey", address_b, pubkey_b) == [("result", "Added public key to db.")],
              "the peer's key was not added")
        again = rpc_pairs(a, "smsgaddkey", address_b, pubkey_b)
        check(again == [("result", not_added), ("reason", "address is already in db.")], repr(again))
        own = rpc_pairs(a, "smsggetpubkey", address_a)
        check(own == [("result", "Success."), ("address in wallet", address_a), ("compressed public key", pubkey_a)],
              repr(own))
        peer = rpc_pairs(a, "smsggetpubkey", address_b)
        check(peer == [("result", "Success."), ("peer address in DB", address_b), ("compressed public key", pubkey_b)],
              repr(peer))

        # A signed message reaches the inbox once; unread mode shows it, then nothing.
        check(rpc_pairs(a, "smsgsend", address_a, address_b, "hello b") == [("result", "Sent.")], "send failed")
        wait_until(lambda: len(messages(b, "all")) == 1, MESSAGE_TIMEOUT, "the message to reach node1")
        unread = rpc_pairs(b, "smsginbox")
        shown = values(unread, "message")
        check(len(shown) == 1 and value(unread, "result") == "1 messages shown.", repr(unread))
        message = dict(shown[0])
        check(message["from"] == address_a and message["to"] == address_b and message["text"] == "hello b",
              repr(message))
        check(list(message) == ["received", "sent", "from", "to", "text"], repr(message))
        check(rpc_pairs(b, "smsginbox") == [("result", "0 messages shown.")], "a read message was shown again")

        outbox = rpc_pairs(a, "smsgoutbox")
        sent = [dict(m) for m in values(outbox, "message")]
        check(len(sent) == 1 and value(outbox, "result") == "1 sent messages shown.", repr(outbox))
        check(sent[0]["to"] == address_b and sent[0]["from"] == address_a and sent[0]["text"] == "hello b",
              repr(sent[0]))

        # The stores that carried it.
        total = dict(value(rpc_pairs(b, "smsgbuckets"), "total"))
        check(total["buckets"] == "1" and total["messages"] == "1", repr(total))
        check(rpc_pairs(b, "smsgscanbuckets") == [("result", "Scan Buckets Completed.")], "bucket scan failed")
        check(rpc_pairs(b, "smsgscanchain") == [("result", "Scan Chain Completed.")], "chain scan failed")
        check(rpc_pairs(b, "smsginbox", "unread") == [("result", "0 messages shown.")], "a rescan showed it again")

        # An anonymous message, and one that is too long.
        check(rpc_pairs(a, "smsgsendanon", address_b, "from nobody") == [("result", "Sent.")], "anon send failed")
        wait_until(lambda: len(messages(b, "all")) == 2, MESSAGE_TIMEOUT, "the anonymous message to reach node1")
        anon = [dict(m) for m in messages(b, "unread")]
        check(len(anon) == 1 and anon[0]["from"] == "anon" and anon[0]["text"] == "from nobody", repr(anon))
        too_long = rpc_pairs(a, "smsgsend", address_a, address_b, "x" * 4097)
        check(too_long == [("result", "Send failed."), ("error", "Message is too long, 4097 > 4096")], repr(too_long))

        # Disabled: the commands answer with the disabled texts, the options still work, the peer is told.
        log_b = len(b.log())
        check(rpc_pairs(a, "smsgdisable") == [("result", "Disabled secure messaging.")], "disable failed")
        b.wait_for_log("has disabled secure messaging.\n", start=log_b)
        expect_error(a, "Secure messaging is already disabled.", "smsgdisable")
        for method, params in [("smsginbox", ()), ("smsgsend", (address_a, address_b, "x")), ("smsglocalkeys", ()),
                               ("smsgbuckets", ()), ("smsggetpubkey", (address_b,))]:
            expect_error(a, "Secure messaging is disabled.", method, *params)
        options = rpc_pairs(a, "smsgoptions")
        check(options == [("option", "newAddressRecv = true"), ("option", "newAddressAnon = true"),
                          ("result", "Success.")], repr(options))
        expect_error(a, "smsgenable \nEnable secure messaging.", "smsgenable", "now")

        # Enabled again: the peer hears a ping and a pong, and messages flow again.
        log_b = len(b.log())
        check(rpc_pairs(a, "smsgenable") == [("result", "Enabled secure messaging.")], "enable failed")
        expect_error(a, "Secure messaging is already enabled.", "smsgenable")
        b.wait_for_log("Peer replied, secure messaging enabled.\n", start=log_b)
        check(own_key(a) == (address_a, pubkey_a), "the receiving addresses did not come back")
        check(rpc_pairs(a, "smsgsend", address_a, address_b, "again") == [("result", "Sent.")], "send failed")
        wait_until(lambda: len(messages(b, "all")) == 3, MESSAGE_TIMEOUT, "the message after re-enabling")
        texts = [dict(m)["text"] for m in messages(b, "unread")]
        check(texts == ["again"], repr(texts))

        for node in (a, b):
            check(node.stop() == 0, "node%d did not stop cleanly" % node.index)
            check("Stopping secure messaging.\n" in node.log(), "node%d did not stop secure messaging" % node.index)

        # Not started (-nosmsg): the disabled texts until it is enabled, and the addresses of smsg.ini come back.
        log_a = len(a.log())
        a.start(["-nosmsg"])
        a.wait_for_rpc()
        a.wait_for_log("Secure messaging not started.\n", start=log_a)
        expect_error(a, "Secure messaging is disabled.", "smsgoutbox")
        expect_error(a, "Secure messaging is already disabled.", "smsgdisable")
        check(rpc_pairs(a, "smsgenable") == [("result", "Enabled secure messaging.")], "enable after -nosmsg failed")
        check(own_key(a) == (address_a, pubkey_a), "smsg.ini lost the receiving address")
        check(len(values(rpc_pairs(a, "smsgoutbox"), "message")) == 3, "the outbox lost messages")
        check(a.stop() == 0, "node0 did not stop cleanly")


if __name__ == "__main__":
    sys.exit(SecureMessagingTest().main())
