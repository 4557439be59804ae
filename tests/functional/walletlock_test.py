#!/usr/bin/env python3
"""encryptwallet answers its text and stops the node; after a restart the wallet is locked, walletpassphrase
unlocks it for its timeout (getinfo and getwalletinfo show "unlocked_until") and the wallet locks again by itself, walletlock locks at once, walletpassphrasechange
changes the passphrase, a malformed staking-only flag leaves the wallet locked, and a node with a relock pending
stops cleanly."""

import os
import shutil
import subprocess
import time

from framework import FunctionalTest, check, wait_until

ENCRYPTED_REPLY = ("wallet encrypted; Tovalint server stopping, restart to run with encrypted wallet.  The keypool "
                   "has been flushed, you need to make a new backup.")
LOCKED_TEXT = "Error: Please enter the wallet passphrase with walletpassphrase first."



def locked(node):
    """Whether the wallet refuses to sign: signmessage checks the lock before it looks at the address."""
    code, message = node.rpc_error("signmessage", "not-an-address", "message")
    if code == -13:
        check(message == LOCKED_TEXT, "signmessage refused with %r" % message)
        return True
    check(code == -3, "an unlocked wallet answered signmessage with %s %r" % (code, message))
    return False


def unlocked_until(node):
    """The "unlocked_until" that getinfo and getwalletinfo report; both must agree."""
    values = {node.rpc(method)["unlocked_until"] for method in ("getinfo", "getwalletinfo")}
    check(len(values) == 1, "getinfo and getwalletinfo disagree on unlocked_until: %s" % values)
    return values.pop()


class WalletLockTest(FunctionalTest):
    def run_test(self):
        node = self.add_node().start()
        node.wait_for_rpc()
        check(not locked(node), "a new wallet is locked")
        reply = node.rpc("encryptwallet", "first pass")
        check(reply == ENCRYPTED_REPLY, "encryptwallet answered %r" % reply)
        status = node.wait_for_exit()
        check(status == 0, "the node ended with %s after encryptwallet" % status)
        self.check_file_records(os.path.join(node.netdir, "wallet.dat"))

        node.start()
        node.wait_for_rpc()
        check(locked(node), "the encrypted wallet is not locked after the restart")
        check(node.rpc_error("encryptwallet", "again") ==
              (-15, "Error: running with an encrypted wallet, but encryptwallet was called."),
              "encryptwallet on an encrypted wallet")

        # Unlocked for 2 seconds, then locked again by the relock, observed within a deadline.
        check(unlocked_until(node) == 0, "a locked wallet reports a relock time")
        start, before = time.monotonic(), int(time.time())
        check(node.rpc("walletpassphrase", "first pass", 2) is None, "walletpassphrase answered a value")
        check(not locked(node), "walletpassphrase did not unlock")
        until = unlocked_until(node)
        check(before + 2 <= until <= int(time.time()) + 2, "unlocked_until is %r for an unlock at %d" % (until, before))
        wait_until(lambda: locked(node), timeout=20, what="the relock after 2 s")
        check(time.monotonic() - start >= 1.5, "the wallet locked again before its timeout")
        check(unlocked_until(node) == 0, "unlocked_until is not 0 once locked again")

        # walletlock locks at once.
        check(node.rpc("walletpassphrase", "first pass", 600) is None, "the long unlock failed")
        check(not locked(node), "the long unlock did not unlock")
        check(node.rpc("walletlock") is None, "walletlock answered a value")
        check(locked(node), "walletlock left the wallet unlocked")
        check(unlocked_until(node) == 0, "walletlock left a relock pending")

        # The passphrase changes; the old one no longer opens the wallet.
        check(node.rpc("walletpassphrasechange", "first pass", "second pass") is None, "the change failed")
        check(locked(node), "the change of a locked wallet unlocked it")
        wrong = (-14, "Error: The wallet passphrase entered was incorrect.")
        check(node.rpc_error("walletpassphrase", "first pass", 60) == wrong, "the old passphrase still opens")
        check(node.rpc_error("walletpassphrasechange", "first pass", "third") == wrong, "a wrong old passphrase")

        # A staking-only flag that is no boolean is refused before the unlock.
        code, message = node.rpc_error("walletpassphrase", "second pass", 60, "yes")
        check(code == -1 and "expected bool" in message, "the malformed flag gave %s %r" % (code, message))
        check(locked(node), "a malformed staking-only flag left the wallet unlocked")
        check(node.rpc("walletpassphrase", "second pass", 60, True) is None, "the staking-only unlock failed")
        check(node.rpc_error("signmessage", "x", "m") == (-13, "Error: Wallet is unlocked for staking only."),
              "a staking-only unlock allowed signing")

        # A relock still pending does not hold up the stop.
        check(node.stop() == 0, "the node did not stop cleanly with a relock pending")
        node.start()
        node.wait_for_rpc()
        check(locked(node), "the wallet is not locked after the second restart")
        check(node.rpc("walletpassphrase", "second pass", 60) is None, "the new passphrase does not open the file")
        check(node.stop() == 0, "the node did not stop cleanly")


    def check_file_records(self, path):
        """The encrypted file, as Berkeley DB's own dump shows it: one master key, encrypted keys, no plain key."""
        dump = shutil.which("db5.3_dump")
        if dump is None:
            return
        text = subprocess.run([dump, "-p", path], capture_output=True, check=True).stdout.decode(errors="replace")
        lines = text.split("HEADER=END\n", 1)[1].splitlines()
        keys = [line.strip() for line in lines[0::2] if line.startswith(" ")]
        check(sum(1 for k in keys if k.startswith("\\04mkey")) == 1, "not one mkey record")
        check(any(k.startswith("\\04ckey") for k in keys), "no ckey record")
        check(not any(k.startswith("\\03key") for k in keys), "a plain key record is left")


if __name__ == "__main__":
    WalletLockTest().main()
