"""What the wallet tests share about the node's database files."""

import os

from framework import check


def check_unsalvageable(test, file_name, junk):
    """A fresh node whose file_name holds junk, no database at all, stops its start with status 1 and says that the
    salvage failed."""
    node = test.add_node()
    os.makedirs(node.netdir, exist_ok=True)
    with open(os.path.join(node.netdir, file_name), "wb") as f:
        f.write(junk)
    node.start()
    check(node.wait_for_exit() == 1, "a start on an unsalvageable %s did not fail" % file_name)
    check("%s corrupt, salvage failed" % file_name in node.log() + node.stderr(),
          "no salvage-failed message for %s" % file_name)
