#!/usr/bin/env python3
"""Secure messages between two tovalint-qt programs on a development network, driven from the keyboard as a person
would: each program runs on an Xvfb display of its own and they meet over loopback. On the first program, Alice
opens the messages page (Alt+7) and its send-messages dialog (Alt+C, "&Conversation"), types her own address, Bob's
address, a label and the text, sees Bob's messaging key filled in from what her node knows, and confirms the send.
The message reaches the second program's store and its messages page, where Bob opens the conversation from the
table and answers in the reply editor; his answer goes back to Alice from the addresses of the row his page showed,
and each program's page then shows the conversation's bubbles of both sides. The dialog, its confirmation and both
conversations are photographed for a person to look at."""

import sys
import time

from framework import check, wait_until
from guiframework import MAIN_WINDOW, GuiTest
from smsg_test import own_key, rpc_pairs, values

DIALOG = "Send Messages"
CONFIRMATION = "Confirm send messages"
MESSAGE_TIMEOUT = 90
LABEL = "Bob"
MESSAGE = "Hello Bob, this is Alice on the development network."
REPLY = "Hello Alice, Bob here. Your message came through."


def stored(node, command):
    """The node's messages of the inbox or the outbox, read or not, as dictionaries."""
    return [dict(message) for message in values(rpc_pairs(node, command, "all"), "message")]


class GuiMessagesTest(GuiTest):
    def keys(self, node, window_title, *keys):
        node.display.press(self.wait_for_window(node, window_title), *keys)

    def type_into(self, node, window_title, text):
        node.display.type_text(self.wait_for_window(node, window_title), text)

    def photograph(self, node, name):
        time.sleep(0.5)  # the window paints what its last event changed; the state itself was checked by RPC
        self.screenshot(name, node.display)

    def run_test(self):
        alice = self.add_gui_node()
        bob = self.add_gui_node(self.add_display())
        alice.start(["-debugsmsg", "-staking=0"])
        bob.start(["-debugsmsg", "-staking=0", "-connect=127.0.0.1:%d" % alice.port])
        for node in (alice, bob):
            node.wait_for_rpc(120)
            self.wait_for_window(node, MAIN_WINDOW, 120)
        # Each side has seen the other's ping answered before messages are offered.
        for node in (alice, bob):
            node.wait_for_log("Peer replied, secure messaging enabled.\n", 60)

        address_a, _ = own_key(alice)
        address_b, pubkey_b = own_key(bob)
        # Bob gave Alice his messaging key; she adds it, and the dialog finds it for his address.
        check(rpc_pairs(alice, "smsgaddkey", address_b, pubkey_b) == [("result", "Added public key to db.")],
              "Alice's node did not take Bob's key")

        # Alice: the messages page, its new-conversation dialog, the four fields by their mnemonics.
        self.keys(alice, MAIN_WINDOW, "alt+7", "alt+c")
        self.wait_for_window(alice, DIALOG)
        for mnemonic, text in [("alt+f", address_a), ("alt+t", address_b), ("alt+l", LABEL), ("alt+m", MESSAGE)]:
            self.keys(alice, DIALOG, mnemonic)
            self.type_into(alice, DIALOG, text)
        self.photograph(alice, "guimessages-send-dialog")
        self.keys(alice, DIALOG, "alt+e")
        self.wait_for_window(alice, CONFIRMATION)
        self.photograph(alice, "guimessages-confirmation")
        self.keys(alice, CONFIRMATION, "alt+y")
        self.wait_for_window_closed(alice, DIALOG)

        # Sent once, signed by Alice's address, with the key the dialog looked up (a send without one is refused
        # by the dialog's own check), and the label she typed is in her address book.
        sent = stored(alice, "smsgoutbox")
        check([(m["from"], m["to"], m["text"]) for m in sent] == [(address_a, address_b, MESSAGE)], repr(sent))
        check(alice.rpc("getaccount", address_b) == LABEL, "the dialog did not store the label %r" % LABEL)

        wait_until(lambda: stored(bob, "smsginbox"), MESSAGE_TIMEOUT, "the message to reach Bob's node")
        received = stored(bob, "smsginbox")
        check([(m["from"], m["to"], m["text"]) for m in received] == [(address_a, address_b, MESSAGE)],
              repr(received))

        # Bob: the messages page lists the conversation; Space on its row (the table has the focus once the page
        # shows) opens it, the focus moves on to the reply editor's tool bar and Tab into the editor; Tab again
        # reaches Send, which Space presses. The reply's addresses come from the row of Bob's message model.
        self.keys(bob, MAIN_WINDOW, "alt+7")
        self.photograph(bob, "guimessages-receiver-list")
        self.keys(bob, MAIN_WINDOW, "space", "Tab")
        self.type_into(bob, MAIN_WINDOW, REPLY)
        self.keys(bob, MAIN_WINDOW, "Tab", "space")
        wait_until(lambda: stored(bob, "smsgoutbox"), 30, "Bob's reply to be queued")
        answered = stored(bob, "smsgoutbox")
        check(len(answered) == 1 and (answered[0]["from"], answered[0]["to"]) == (address_b, address_a) and
              REPLY in answered[0]["text"], "Bob's reply: %r" % answered)

        wait_until(lambda: stored(alice, "smsginbox"), MESSAGE_TIMEOUT, "Bob's reply to reach Alice's node")
        reply = stored(alice, "smsginbox")
        check(len(reply) == 1 and (reply[0]["from"], reply[0]["to"]) == (address_b, address_a) and
              REPLY in reply[0]["text"], "Alice's inbox: %r" % reply)
        self.photograph(bob, "guimessages-receiver-conversation")

        # Alice: away from the page and back puts the focus on its table again; Space opens the conversation.
        self.keys(alice, MAIN_WINDOW, "alt+1", "alt+7", "space")
        self.photograph(alice, "guimessages-sender-conversation")

        for node in (alice, bob):
            node.rpc("stop")
            check(node.wait_for_exit(60) == 0, "node%d did not stop with status 0" % node.index)
        print("Alice's message reached Bob's page, and Bob's reply from that page reached Alice")


if __name__ == "__main__":
    sys.exit(GuiMessagesTest().main())
