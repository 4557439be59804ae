#!/bin/sh
# The chain writer gives the same chain for the same key, another one for more keys, starts its file with the
# development network's magic, and refuses bad arguments with its exit statuses.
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

# More keys split the grant of height 1 among them: another chain, still paying the first key.
key2=$("$tool" 1 "$dir/k.blk" | sed -n 's/^key //p')
split=$("$tool" 25 "$dir/s.blk" "$key" "$key2") || fail "run with two keys"
[ "$(printf '%s\n' "$split" | grep '^payee ')" = "$(printf '%s\n' "$first" | grep '^payee ')" ] ||
    fail "two keys changed the payee: $split"
[ "$(printf '%s\n' "$split" | grep '^tip ')" != "$(printf '%s\n' "$first" | grep '^tip ')" ] ||
    fail "two keys gave the chain of one: $split"

expect_status 2 25
expect_status 1 0 "$dir/c.blk"
expect_status 1 100001 "$dir/c.blk"
expect_status 1 12x "$dir/c.blk"
expect_status 1 5 "$dir/c.blk" not-a-key
expect_status 1 5 "$dir/c.blk" "$key" not-a-key
expect_status 1 5 "$dir/missing/c.blk"
echo ok
