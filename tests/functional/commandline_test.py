#!/usr/bin/env python3
"""The command line as an operator meets it. Help comes first and touches nothing: -?, -h, -help and --help print
the same text whatever else is given (a missing -datadir, a broken configuration file) and make no data
directory in a fresh home directory. An option no part of the node reads stops tovalintd with "Error: unknown
option ..." and status 1 before anything is made; the negated and double-dash forms of known options start it;
unknown names in the configuration file are logged as warnings and the node starts. The help lists every option
that the sources read. A missing -datadir is named; a port that is no number from 1 to 65535 stops start-up
naming its option. tovalint-cli without a command, or with -? or --help, prints its usage."""

import os
import re
import subprocess
import sys

from framework import FunctionalTest, check, node_environment

SOURCES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src"))

# Literals of the sources that look like option names but name none, and why.
NOT_OPTIONS = {
    "-no": "the parser's negation prefix",
    "-h": "another name of -?",
    "-help": "another name of -? (also as --help)",
    "-daemon": "read only to word the RPC password advice for a configuration file that names it",
}

PORT_MESSAGE = "Tovalint: Invalid port in %s: '%s' (a port is a number from 1 to 65535)"

# (extra options, the option and value the message names) of starts that a port stops.
BAD_PORTS = [
    (["-port=abc"], "-port", "abc"),
    (["-port=0"], "-port", "0"),
    (["-rpcport=65536"], "-rpcport", "65536"),
    (["-rpcport=+80"], "-rpcport", "+80"),
    (["-bind=127.0.0.1:abc"], "-bind", "127.0.0.1:abc"),
    (["-bind=[::1]:"], "-bind", "[::1]:"),
    (["-connect=127.0.0.1:0"], "-connect", "127.0.0.1:0"),
    (["-addnode=localhost:99999"], "-addnode", "localhost:99999"),
    (["-seednode=127.0.0.1:-1"], "-seednode", "127.0.0.1:-1"),
]

UNKNOWN = [
    (["-foo"], "Error: unknown option -foo"),
    (["-Foo=1"], "Error: unknown option -Foo"),
    (["--version"], "Error: unknown option --version"),
    (["-nofoo"], "Error: unknown option -nofoo"),
    (["-testnet", "/bar=2"], "Error: unknown option /bar"),
    (["-daemon"], "Error: unknown option -daemon (tovalintd runs in the foreground: start it in the background "
                  "from the shell or a service manager)"),
]


def strip_comments(text):
    """C++ source without its comments, string and character literals kept."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
        elif text.startswith("/*", i):
            i = text.find("*/", i) + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def names_read_by_sources():
    """Every literal of src/ (outside comments) that is a whole option name, "--x" as "-x". The desktop interface
    (src/qt/) is left out: its own options are the desktop program's, listed by its own usage box."""
    names = {}
    for folder, dirs, files in os.walk(SOURCES):
        if folder == SOURCES and "qt" in dirs:
            dirs.remove("qt")
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = strip_comments(f.read())
            for literal in re.findall(r'"(--?[a-z?][a-z0-9]*)"', text):
                names.setdefault(literal[1:] if literal.startswith("--") else literal, path)
    return names


def help_names(text):
    return {line.split()[0].split("=")[0] for line in text.splitlines() if line.startswith("  -")}


class CommandLineTest(FunctionalTest):
    def run_program_plain(self, program, args, home=None, timeout=30):
        env = node_environment()
        env["HOME"] = home or os.path.join(self.tmpdir, "home")
        os.makedirs(env["HOME"], exist_ok=True)
        result = subprocess.run([program] + args, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                                timeout=timeout)
        return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")

    def first_error_line(self, stderr):
        return stderr.split("\n", 1)[0]

    def check_help(self):
        tovalintd = self.options.tovalintd
        fresh = os.path.join(self.tmpdir, "fresh-home")
        os.makedirs(fresh)
        broken = os.path.join(self.tmpdir, "broken")
        os.makedirs(broken)
        with open(os.path.join(broken, "zorvconf.txt"), "w") as f:
            f.write("this line is no option\n")
        status, text, _ = self.run_program_plain(tovalintd, ["-?"], home=fresh)
        check(status == 0 and text.startswith("Tovalint version "), "-? did not print the help: %d" % status)
        for args in (["-h"], ["-help"], ["--help"], ["-foo", "-?"], ["-?", "-datadir=" + os.path.join(fresh, "no")],
                     ["-datadir=" + broken, "--help"], ["-devnet", "-h", "-server"]):
            got = self.run_program_plain(tovalintd, args, home=fresh)
            check(got == (0, text, ""), "%s: not the help with status 0 and nothing on standard error: %r" %
                  (args, got[0::2]))
        check(os.listdir(fresh) == [], "the help made %s in a fresh home directory" % os.listdir(fresh))

        # The help names exactly the options that the sources read.
        read = names_read_by_sources()
        listed = help_names(text)
        unlisted = sorted(set(read) - listed - set(NOT_OPTIONS))
        check(not unlisted, "read but not in the help: %s" % ", ".join("%s (%s)" % (n, read[n]) for n in unlisted))
        unread = sorted(listed - set(read))
        check(not unread, "in the help but read nowhere: %s" % ", ".join(unread))
        check(not (listed & set(NOT_OPTIONS)), "the help lists %s" % (listed & set(NOT_OPTIONS)))
        for name in ("-devnet", "-enableaccounts", "-reservebalance", "-stakedb"):
            check(name in listed, "%s is not in the help" % name)
        ports = [line for line in text.splitlines() if line.startswith(("  -port=", "  -rpcport="))]
        check(len(ports) == 2 and all("devnet: 2913" in line for line in ports), "no devnet ports: %r" % ports)

        # Unknown options stop the program before it makes or reads anything.
        for args, first in UNKNOWN:
            status, out, err = self.run_program_plain(tovalintd, args + ["-datadir=" + broken], home=fresh)
            check(status == 1, "%s: exit status %d, not 1" % (args, status))
            check(self.first_error_line(err) == first, "%s: %r on standard error" % (args, err))
            check(out == "", "%s: printed %r" % (args, out))
        check(os.listdir(fresh) == [], "an unknown option made %s in a fresh home directory" % os.listdir(fresh))

        # A -datadir that does not exist is named.
        missing = os.path.join(self.tmpdir, "nowhere")
        status, _, err = self.run_program_plain(tovalintd, ["-datadir=" + missing], home=fresh)
        check(status == 1, "a missing -datadir exited %d" % status)
        check(self.first_error_line(err) == 'Error: Specified data directory "%s" does not exist.' % missing,
              "a missing -datadir: %r" % err)

    def check_cli(self):
        cli = self.options.cli
        fresh = os.path.join(self.tmpdir, "cli-home")
        os.makedirs(fresh)
        status, usage, err = self.run_program_plain(cli, ["-?"], home=fresh)
        check(status == 0 and err == "" and usage.startswith("Usage:\n"), "cli -?: %d %r %r" % (status, usage, err))
        for text in ("tovalint-cli [options] <command>", " help ", "-datadir=<dir>", "-devnet", "-testnet",
                     "-rpcuser=<user>", "-rpcpassword=<pw>", "-rpcport=<port>", "-rpcconnect=<ip>"):
            check(text in usage, "the cli usage does not name %r" % text)
        for args in (["--help"], ["-h"], ["-help", "getinfo"]):
            check(self.run_program_plain(cli, args, home=fresh) == (0, usage, ""), "cli %s: not the usage" % args)
        for args in ([], ["-devnet", "-rpcport=1"]):
            status, out, err = self.run_program_plain(cli, args, home=fresh)
            check((status, out, err) == (87, "", usage), "cli %s: %d %r %r" % (args, status, out, err))
        check(os.listdir(fresh) == [], "the cli usage made %s in a fresh home directory" % os.listdir(fresh))

    def run_test(self):
        self.check_help()
        self.check_cli()

        # Known options in their other forms start the node; unknown names of the configuration file are
        # logged as warnings after the banner, and the node starts.
        node = self.add_node()
        with open(os.path.join(node.datadir, "zorvconf.txt"), "w") as f:
            f.write("foo=1\nServer=1\nstaking=0\n[main]\nbar=2\n")
        node.start(["--printtoconsole=0", "-noupnp", "/nosmsg"])
        node.wait_for_log("Done loading\n")
        log = node.log()
        config = os.path.join(node.datadir, "zorvconf.txt")
        for name in ("foo", "Server", "main.bar"):
            warning = ('Warning: the configuration file %s names the unknown option "%s", which is ignored\n' %
                       (config, name))
            check(warning in log, "no warning for %r in the log" % name)
            check(log.index("Used data directory") < log.index(warning), "%r warned before the banner" % name)
        check("staking" not in log[log.index("Used data directory"):log.index("Loading block index")],
              "a known name of the file was warned about")
        check(node.stop() == 0, "the node with unknown configuration names did not stop cleanly")

        # Ports that are no number from 1 to 65535, on the command line and in the configuration file.
        for args, option, value in BAD_PORTS:
            node = self.add_node().start(args)
            check(node.wait_for_exit() == 1, "%s: start-up did not stop with status 1" % args)
            first = self.first_error_line(node.stderr())
            check(first == PORT_MESSAGE % (option, value), "%s: %r first on standard error" % (args, first))
            check(not os.path.exists(os.path.join(node.netdir, ".lock")), "%s: the data directory was locked" % args)
        datadir = os.path.join(self.tmpdir, "rpcport")
        os.makedirs(datadir)
        with open(os.path.join(datadir, "zorvconf.txt"), "w") as f:
            f.write("rpcport=abc\n")
        status, _, err = self.run_program_plain(self.options.tovalintd, ["-datadir=" + datadir, "-devnet"])
        check(status == 1, "rpcport=abc in the file did not stop start-up")
        check(self.first_error_line(err) == PORT_MESSAGE % ("-rpcport", "abc"), "rpcport=abc: %r" % err)


if __name__ == "__main__":
    sys.exit(CommandLineTest().main())
