"""The desktop program, tovalint-qt, in functional tests: each test runs its own X server (Xvfb, which picks a
free display itself; a test whose programs must not share a screen and keyboard adds one per program), gives each
program a home, settings, a runtime folder and a payment-URI queue name of its own (so that it never meets a
program the user runs, another test's or the test's other one), hides the session bus, takes screenshots of the
whole screen (ImageMagick's import) and works the program as a person would, by focusing a window and typing keys
and text into it (xdotool). A machine without the program or these tools skips the test (status 77)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from framework import FunctionalTest, check, wait_until

SKIPPED = 77
SCREEN = "1280x800x24"
TOOLS = ("Xvfb", "xdotool", "import")
# The main window's title on the development network, which runs on the test network's rules and says so.
MAIN_WINDOW = "Tovalint - Wallet [testnet]"
# A line that Qt writes to standard error when a widget, a connection, a layout or the platform goes wrong
# ("QWidget::setTabOrder: ...", "QObject::connect: ...", "QLayout: ...", "Qt: ...", "qt.qpa.xcb: ...").
QT_WARNING = re.compile(r"^(Q[A-Z][A-Za-z]*(::[A-Za-z_]+)*: |Qt: |qt\.[a-z.]+: )")


def sanitized(binary):
    """Whether the program is a sanitizer build, whose node is several times slower."""
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


class Display:
    """One Xvfb server of the test, on a display it chose."""

    def __init__(self, tmpdir):
        read_end, write_end = os.pipe()
        # Each server's own log: a test may run several.
        log = tempfile.NamedTemporaryFile(dir=tmpdir, prefix="xvfb-", suffix=".txt", delete=False)
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten",
                                         "tcp", "-noreset"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=log)
        log.close()
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), "Xvfb did not say its display")
        self.name = ":" + number.strip().decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def run(self, args, timeout=30):
        result = subprocess.run(args, env=dict(os.environ, DISPLAY=self.name), capture_output=True,
                                timeout=timeout)
        return result.returncode, result.stdout.decode(errors="replace")

    def screenshot(self, path):
        status, _ = self.run(["import", "-display", self.name, "-window", "root", path])
        check(status == 0 and os.path.exists(path), "no screenshot in %s" % path)
        print("screenshot: %s" % path)
        return path

    def windows(self, pid, name=None):
        """The visible windows of the process (with exactly that title when one is given), as xdotool's ids."""
        # --all: without it xdotool takes a window that meets any one of the conditions, another window of the
        # process as well as another program's window of that title.
        args = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)]
        if name is not None:
            args += ["--name", "^%s$" % re.sub(r"([][.*+?(){}|^$\\])", r"\\\1", name)]
        status, out = self.run(args)
        return out.split() if status == 0 else []

    def window_title(self, window):
        return self.run(["xdotool", "getwindowname", window])[1].strip()

    def press(self, window, *keys):
        """Focuses the window and types the keys into it, one after the other (xdotool's names: "Return",
        "alt+2", "shift+Tab", "Menu"); Return when none is given."""
        self.run(["xdotool", "windowfocus", "--sync", window])
        self.run(["xdotool", "key", "--delay", "80"] + list(keys or ("Return",)))

    def type_text(self, window, text):
        """Focuses the window and types the text into it as keystrokes."""
        self.run(["xdotool", "windowfocus", "--sync", window])
        self.run(["xdotool", "type", "--delay", "20", text])


def settings_files(node):
    """The desktop program's settings store: the development network runs on the test network's rules and name,
    so both names are written."""
    folder = os.path.join(node.environment["XDG_CONFIG_HOME"], "Tovalint")
    return [os.path.join(folder, name + ".conf") for name in ("Tovalint-Qt", "Tovalint-Qt-testnet")]


def remember_settings(node, values):
    """Writes the settings (name -> text) into the program's [General] group, as the program stores them, before
    it starts; other settings stay."""
    for path in settings_files(node):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        lines = []
        if os.path.exists(path):
            with open(path) as f:
                lines = [line for line in f.read().splitlines() if line.split("=", 1)[0] not in values]
        if "[General]" not in lines:
            lines.insert(0, "[General]")
        at = lines.index("[General]") + 1
        lines[at:at] = ["%s=%s" % item for item in values.items()]
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")


def remembered_settings(node, name):
    """The values that the settings files hold for the name."""
    found = []
    for path in settings_files(node):
        if os.path.exists(path):
            with open(path) as f:
                found += [line.split("=", 1)[1] for line in f.read().splitlines() if line.startswith(name + "=")]
    return found


class GuiTest(FunctionalTest):
    """A functional test of tovalint-qt: add_gui_node() makes a node of the desktop program."""

    display = None

    def __init__(self):
        super().__init__()
        self.displays = []
        self.display_holder = None

    def add_display(self):
        """One more Xvfb server, for a program whose window and keyboard must not meet the first display's."""
        display = Display(self.display_holder)
        self.displays.append(display)
        return display

    def add_gui_node(self, display=None):
        """A node of the desktop program on the display (the test's first one unless given)."""
        node = self.add_node()
        node.binary = self.options.qt
        node.display = display or self.display
        home = os.path.join(self.tmpdir, "home%d" % node.index)
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        node.environment = {
            "DISPLAY": node.display.name,
            "QT_QPA_PLATFORM": "xcb",
            # Widgets need no OpenGL; Mesa's GLX keeps state to the end of the process, which a sanitizer build's
            # leak checker would report.
            "QT_XCB_GL_INTEGRATION": "none",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": runtime,
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-bus"),
            # A queue of each program's own: two programs of one test never hand each other their links.
            "TOVALINT_URI_QUEUE": "TovalintURIFunctional-%d-%d" % (os.getpid(), node.index),
            "LANG": "C.UTF-8",
        }
        return node

    def screenshot(self, name, display=None):
        """A screenshot of the display (the test's first one unless given)."""
        os.makedirs(self.options.screenshots, exist_ok=True)
        return (display or self.display).screenshot(os.path.join(self.options.screenshots, name + ".png"))

    def wait_for_window(self, node, name=None, timeout=60):
        """Waits until the node's process shows a window (with that title); its id."""
        found = []

        def shown():
            check(node.running(), "node%d exited (status %s) before showing a window" % (
                node.index, node.process.returncode if node.process else None))
            found[:] = node.display.windows(node.process.pid, name)
            return bool(found)

        wait_until(shown, timeout, "a window%s of node%d" % ("" if name is None else " " + repr(name), node.index))
        return found[0]

    def wait_for_window_closed(self, node, name, timeout=30):
        """Waits until the node's process shows no window of that title."""
        wait_until(lambda: not node.display.windows(node.process.pid, name), timeout,
                   "the window %r of node%d to close" % (name, node.index))

    def qt_warnings(self, node):
        """The lines of Qt's warnings in what the node's process wrote to standard error (where Qt writes them) and
        to its log."""
        return [line for line in (node.stderr() + node.log()).splitlines() if QT_WARNING.match(line)]

    def main(self, argv=None):
        options = self.parse_args(sys.argv[1:] if argv is None else argv)
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        if not options.qt or not os.path.exists(options.qt):
            print("skipped: tovalint-qt is not built")
            return SKIPPED
        if missing:
            print("skipped: missing %s (scripts/install-deps.sh installs them)" % ", ".join(missing))
            return SKIPPED
        self.display_holder = tempfile.mkdtemp(prefix="tovalint-xvfb-")
        try:
            self.display = self.add_display()
            return super().main(argv)
        finally:
            for display in self.displays:
                display.stop()
            shutil.rmtree(self.display_holder, ignore_errors=True)
