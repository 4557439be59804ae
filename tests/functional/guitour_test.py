#!/usr/bin/env python3
"""A tour of the finished desktop program, as a person makes it with the keyboard: tovalint-qt runs beside a
tovalintd peer on a development chain whose grant pays both wallets. Before the tour the program's wallet pays the
peer and is paid by it (both confirmed in a block the peer mines), keeps the peer's address in its address book,
pays a side stake to another of the peer's addresses and receives a secure message from the peer, so that every
page shows real rows. The tour then opens each page and dialog once through the window's shortcuts and menus
(never through screen positions, which depend on the theme) and photographs it: the overview, the send page and
its coin control, the receiving addresses and the QR code of one, the address book, the side stakes, the
transactions and the details of one, the messages, sign and verify, the options, the debug console with a command's
answer, and the about dialog. The program writes no warning of Qt to its standard error along the way."""

import sys
import time

from chaintools import block_template, mine_block
from framework import check, wait_until
from guiframework import MAIN_WINDOW, GuiTest, remember_settings, sanitized

# Coinbases, the grant's too, are spent only after 10 blocks on the test networks.
BLOCKS = 12
PAID = 1000
PAID_BACK = 250
SIDE_STAKE_PERCENT = "12.5"
MESSAGE = "The rent for May is paid. Thank you!"
MESSAGE_TIMEOUT = 60
# A page or dialog is photographed once it has had this long to paint after the key that brought it.
SETTLE = 0.8

COIN_CONTROL = "Coin Control"
DETAILS = "Transaction details"
SIGN_VERIFY = "Signatures - Sign / Verify a Message"
OPTIONS = "Options"
CONSOLE = "Tovalint - Debug window"
ABOUT = "About Tovalint"


def first_key(node):
    """The node's first secure-messaging address and its public key (smsglocalkeys)."""
    # Its answer names every key "key": read as pairs, none is lost.
    reply = node.post('{"method": "smsglocalkeys", "params": [], "id": 1}', ordered=True)["result"]
    keys = [value for name, value in reply if name == "key"]
    check(keys, "node%d lists no secure-messaging key" % node.index)
    address, pubkey = keys[0].split(" - ")[:2]
    return address.strip(), pubkey.strip()


class GuiTourTest(GuiTest):
    def shoot(self, name):
        time.sleep(SETTLE * self.slow)
        self.screenshot("guitour-" + name)

    def page(self, window, key, name):
        """Shows a page of the main window by its shortcut and photographs it."""
        self.display.press(window, key)
        self.shoot(name)

    def dialog(self, node, title, name, *closing_keys):
        """Waits for the dialog or window of that title, photographs it, and closes it with the keys."""
        found = self.wait_for_window(node, title, 30 * self.slow)
        self.shoot(name)
        self.display.press(found, *closing_keys)
        self.wait_for_window_closed(node, title)

    def prepare(self, wallet, peer):
        """The chain, the payments both ways, the address book entry, the side stake and the message."""
        # First runs make both wallets; the chain writer's grant pays a key of each.
        wallet.start(["-staking=0"])
        peer.start(["-staking=0"])
        keys = []
        for node in (wallet, peer):
            node.wait_for_rpc(120)
            keys.append(node.rpc("dumpprivkey", node.rpc("getnewaddress")))
        for node in (wallet, peer):
            node.rpc("stop")
            check(node.wait_for_exit(60) == 0, "node%d's first run did not stop with status 0" % node.index)
        chain, written = self.write_devchain(BLOCKS, keys, timeout=120)
        peer.import_chain(chain, ["-staking=0", "-debugsmsg"], timeout=120)

        # Coin control's panel and dialog are for experts: the options switch them on.
        remember_settings(wallet, {"fCoinControlFeatures": "true"})
        wallet.start(["-connect=127.0.0.1:%d" % peer.port, "-staking=0", "-debugsmsg"])
        wallet.wait_for_rpc(120)
        window = self.wait_for_window(wallet, MAIN_WINDOW, 60)
        wait_until(lambda: wallet.rpc("getbestblockhash") == written["tip"], 120, "the program to sync the chain")

        landlord = peer.rpc("getnewaddress", "from the tenant")
        wallet.rpc("setaccount", landlord, "Landlord")
        paid = wallet.rpc("sendtoaddress", landlord, PAID, "rent", "Landlord")
        rebate = wallet.rpc("getnewaddress", "Rebates")
        wait_until(lambda: paid in peer.rpc("getrawmempool"), 30, "the peer to see the payment")
        paid_back = peer.rpc("sendtoaddress", rebate, PAID_BACK, "rebate")
        wait_until(lambda: paid_back in wallet.rpc("getrawmempool"), 30, "the program to see the payment back")
        block_template(peer)
        tip = mine_block(peer)
        wait_until(lambda: wallet.rpc("getbestblockhash") == tip, 30, "the program to take the mined block")
        for txid in (paid, paid_back):
            check(wallet.rpc("gettransaction", txid)["confirmations"] == 1, "%s is not confirmed" % txid)

        pool = peer.rpc("getnewaddress", "pool")
        wallet.rpc("addstakeout", "Pool", pool, SIDE_STAKE_PERCENT)

        for node in (wallet, peer):
            node.wait_for_log("Peer replied, secure messaging enabled.\n", MESSAGE_TIMEOUT)
        wallet_address, wallet_pubkey = first_key(wallet)
        peer_address = first_key(peer)[0]
        peer.rpc("smsgaddkey", wallet_address, wallet_pubkey)
        check(peer.rpc("smsgsend", peer_address, wallet_address, MESSAGE).get("result") == "Sent.",
              "the peer's message was not sent")
        wait_until(lambda: MESSAGE in str(wallet.rpc("smsginbox", "all")), MESSAGE_TIMEOUT,
                   "the program to receive the message")
        return window, rebate

    def run_test(self):
        wallet = self.add_gui_node()
        peer = self.add_node()
        # A sanitizer build paints several times slower.
        self.slow = 4 if sanitized(self.options.qt) else 1
        started = time.monotonic()
        window, rebate = self.prepare(wallet, peer)
        print("prepared the wallet in %.1f s" % (time.monotonic() - started))

        # The pages by their shortcuts, Alt+1 to Alt+7, and the dialogs they open.
        self.page(window, "alt+1", "overview")

        # The send page's shortcut focuses the first entry's address; the coin-control button "Inputs..." is six
        # steps back in the tab order, before the check boxes "SplitBlock", "Return Change" and "Custom Change
        # Address". Space presses it, and Escape closes the dialog as its Ok does.
        self.page(window, "alt+2", "send")
        self.display.press(window, *["shift+Tab"] * 6, "space")
        self.dialog(wallet, COIN_CONTROL, "coincontrol", "Escape")

        # The receiving book's table has the focus: Ctrl+End selects its last row, and Alt+Q (its button "Show &QR
        # Code") opens the QR code of that address, in a window titled with the address. Sorted by label, the
        # last row is the one labelled "Rebates" (after the two of "(no label)").
        self.page(window, "alt+3", "receive")
        self.display.press(window, "ctrl+End", "alt+q")
        self.dialog(wallet, rebate, "qrcode", "Escape")

        self.page(window, "alt+4", "addressbook")
        self.page(window, "alt+5", "sidestakes")

        # The transactions page focuses its date choice; four steps on, past the kind, the text and the amount
        # fields, the table takes Down, which selects a row, and the menu key opens its context menu, whose last
        # action shows the details of the row.
        self.page(window, "alt+6", "transactions")
        self.display.press(window, "Tab", "Tab", "Tab", "Tab", "Down", "Menu", "Up", "Return")
        self.dialog(wallet, DETAILS, "details", "Escape")

        self.page(window, "alt+7", "messages")

        # The windows of the menus, by their mnemonics: File, Settings and Help.
        self.display.press(window, "alt+f", "m")
        self.dialog(wallet, SIGN_VERIFY, "signverify", "Escape")
        self.display.press(window, "alt+s", "o")
        self.dialog(wallet, OPTIONS, "options", "Escape")

        # The console's tab (Alt+C) focuses its command line, which runs a command.
        self.display.press(window, "alt+h", "d")
        console = self.wait_for_window(wallet, CONSOLE)
        self.display.press(console, "alt+c")
        self.display.type_text(console, "getblockcount")
        self.display.press(console, "Return")
        self.dialog(wallet, CONSOLE, "console", "Escape")

        self.display.press(window, "alt+h", "a")
        self.dialog(wallet, ABOUT, "about", "Escape")

        wallet.rpc("stop")
        check(wallet.wait_for_exit(60) == 0, "the program did not stop with status 0")
        warnings = self.qt_warnings(wallet)
        check(not warnings, "Qt warned:\n" + "\n".join(warnings))
        print("toured every page and dialog in %.1f s" % (time.monotonic() - started))


if __name__ == "__main__":
    sys.exit(GuiTourTest().main())
