#!/bin/sh
# The chain writer gives the same chain for the same key, starts its file with the development network's magic,
# and refuses bad arguments with its exit statuses.
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
expect_status() {
    want=$1
    shift
    "$tool" "$@" >/dev/null 2>"$dir/err"
    got=$?
    [ "$got" -eq "$want" ] || fail "'$*' exited $got, not $want: $(cat "$dir/err")"
}

first=$("$tool" 25 "$dir/a.blk") || fail "first run"
key=$(printf '%s\n' "$first" | sed -n 's/^key //p')
[ -n "$key" ] || fail "no key printed: $first"
printf '%s\n' "$first" | grep -q '^blocks 25$' || fail "not 25 blocks: $first"
again=$("$tool" 25 "$dir/b.blk" "$key") || fail "second run"
[ "$first" = "$again" ] || fail "another chain for the same key: $first / $again"
cmp -s "$dir/a.blk" "$dir/b.blk" || fail "the files differ"
[ "$(od -An -tx1 -N4 "$dir/a.blk" | tr -d ' ')" = "d53b6e91" ] || fail "the file does not start with the magic"

expect_status 2 25
expect_status 1 0 "$dir/c.blk"
expect_status 1 100001 "$dir/c.blk"
expect_status 1 12x "$dir/c.blk"
expect_status 1 5 "$dir/c.blk" not-a-key
expect_status 1 5 "$dir/missing/c.blk"
echo ok
