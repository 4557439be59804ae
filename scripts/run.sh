#!/usr/bin/env bash
# Installs the dependencies, builds, and starts a small local development network that keeps running after this
# script ends: a first node whose wallet holds the coins of an imported chain, and a second node that syncs from
# it. It shows the network at work, one line a step with figures read from the nodes: the chain imported, the
# second node synced, a block staked by the first node, a payment from the first node to the second confirmed in a
# block, an encrypted message from the first node read in the second node's inbox. It ends with how to talk to
# the nodes, where their logs are and how to stop them.
#
# The nodes' data directories live in one folder (devnet/ in the repository) and are kept between runs: a second
# run starts the nodes on them again, does only what an earlier run left undone and reports the rest.
#
# Where a display is available (DISPLAY or WAYLAND_DISPLAY is set) and the desktop wallet is built, the first
# node runs in the desktop wallet, tovalint-qt, whose window shows the wallet that holds the network's coins;
# elsewhere (a server, CI) both nodes run as tovalintd, without a window.
#
#   bash scripts/run.sh [start] [--dir=<folder>] [--no-build] [--build-dir=<dir>] [--ports=<p1>,<r1>,<p2>,<r2>]
#                       [--headless]
#   bash scripts/run.sh stop [--dir=<folder>] [--build-dir=<dir>]
# --dir places the folder; --no-build skips installing and building and uses the programs already built in the
# build directory (build/, or --build-dir); --ports gives the first node's peer and RPC ports and the second's
# (kept in the nodes' configuration files when the folder is made; 18134 to 18137 by default, below the ports
# the functional tests draw from); --headless runs the first node as tovalintd even where a display is.
#
# The nodes run in the background, each in a session of its own. `scripts/run.sh stop` stops them; Ctrl-C while
# this script is still at work stops them as well. A step that fails stops the script: it prints the node's own
# error text and the last lines of its log, and stops the nodes.
set -euo pipefail
shopt -s inherit_errexit
CALLER_DIR=$PWD
cd "$(dirname "$0")/.."
ROOT=$PWD

command=start
DIR=$ROOT/devnet
BUILD=$ROOT/build
BUILD_FIRST=1
PORTS=18134,18135,18136,18137
HEADLESS=0
for arg in "$@"; do
  case $arg in
    start | stop) command=$arg ;;
    --dir=*) DIR=${arg#--dir=} ;;
    --build-dir=*) BUILD=${arg#--build-dir=} ;;
    --no-build) BUILD_FIRST=0 ;;
    --ports=*) PORTS=${arg#--ports=} ;;
    --headless) HEADLESS=1 ;;
    -h | --help) sed -n '2,/^set -euo/{/^set/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "run.sh: unknown argument $arg (see bash scripts/run.sh --help)" >&2; exit 2 ;;
  esac
done
# Folders named on the command line are taken from where the command was given.
DIR=$(cd "$CALLER_DIR" && mkdir -p "$DIR" && cd "$DIR" && pwd)
BUILD=$(cd "$CALLER_DIR" && mkdir -p "$BUILD" && cd "$BUILD" && pwd)
TOVALINTD=$BUILD/src/tovalintd
TOVALINTQT=$BUILD/src/tovalint-qt
CLI=$BUILD/src/tovalint-cli
DEVCHAIN=$BUILD/tools/devchain/tovalint-devchain
STATE=$DIR/run.state
# A few hundred blocks: long enough for the stake modifier that staking needs, written and imported in seconds.
CHAIN_BLOCKS=200
# Blocks that a stake (like a coinbase) waits on the development network before it can be spent.
MATURITY=10
PAYMENT=1000
NAMES=("" "first node" "second node")
PIDS=("" "" "")

# ---- helpers -----------------------------------------------------------------------------------------------------

say() { printf '%s\n' "$*"; }
node_dir() { printf '%s/node%s' "$DIR" "$1"; }
log_of() { printf '%s/devnet/debug.log' "$(node_dir "$1")"; }
# A path as the user best types it: relative to where the command was given when it lies below.
shown() { case $1 in "$CALLER_DIR"/*) printf '%s' "${1#"$CALLER_DIR"/}" ;; *) printf '%s' "$1" ;; esac; }
now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
# An amount as the RPC server writes it (8 decimals), without its trailing zeros.
coins() { awk -v x="$1" 'BEGIN { s = sprintf("%.8f", x); sub(/0+$/, "", s); sub(/\.$/, "", s); print s }'; }

state_get() { [ -f "$STATE" ] && sed -n "s/^$1=//p" "$STATE" | tail -n 1; return 0; }
state_set() { printf '%s=%s\n' "$1" "$2" >>"$STATE"; }
# " (an earlier run)" when the step named was done before this run began: its line reports it, read afresh.
earlier() { grep -q "^$1=" "$DIR/.state-at-start" 2>/dev/null && printf ' (an earlier run)'; return 0; }

# A top-level member of a reply in the RPC server's layout ("name" : value), its quotes taken off.
field() {
  sed -n -e "s/^ \{0,4\}\"$1\" : \"\(.*\)\",\{0,1\}$/\1/p" -e "s/^ \{0,4\}\"$1\" : \([^\"][^,]*\),\{0,1\}$/\1/p" |
    head -n 1
}

# The desktop wallet opens for the first node where a person can see its window.
with_window() {
  [ $HEADLESS -eq 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$TOVALINTQT" ]
}

# The pid of the node running on node N's data directory, if one runs. tovalintd writes its pid file; the desktop
# wallet writes none, so this script keeps its pid beside the data directory.
running_pid() {
  local pidfile pid
  pidfile=$(node_dir "$1")/devnet/tovalintd.pid
  pid=${PIDS[$1]}
  if [ -z "$pid" ] && [ -f "$pidfile" ]; then pid=$(cat "$pidfile" 2>/dev/null || true); fi
  if [ -z "$pid" ] || ! [ -r "/proc/$pid/cmdline" ]; then
    pid=$(cat "$(node_dir "$1")/tovalint-qt.pid" 2>/dev/null || true)
  fi
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] &&
    tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qxF -- "-datadir=$(node_dir "$1")" && printf '%s' "$pid"
}

# A process that has ended but was not reaped yet (its parent, this script, may be gone) counts as ended.
alive() { kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" != Z ]; }

# Stops both nodes (the second first) and waits for their processes to end. Status 0 when none is left.
stop_nodes() {
  local n pid status=0 deadline
  [ -n "$(running_pid 1)$(running_pid 2)" ] || say "no node runs in $(shown "$DIR")/"
  for n in 2 1; do
    pid=$(running_pid "$n") || continue
    "$CLI" -datadir="$(node_dir "$n")" -devnet stop >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
    deadline=$((SECONDS + 60))
    while alive "$pid"; do
      if [ $SECONDS -gt $deadline ]; then
        say "the ${NAMES[$n]} (pid $pid) did not stop within 60 s; see $(shown "$(log_of "$n")")" >&2
        status=1
        break
      fi
      sleep 0.1
    done
    wait "$pid" 2>/dev/null || true
    alive "$pid" || say "${NAMES[$n]} stopped (pid $pid)"
  done
  return $status
}

# The last words of a failed step: what failed, the node's own error, the last lines of its log; then the nodes
# stop (through the exit trap).
fail() {
  local n=$1 what=$2 error=${3:-}
  {
    say "FAILED: $what"
    [ -n "$error" ] && printf '%s\n' "$error"
    if [ -n "$n" ] && [ -f "$(log_of "$n")" ]; then
      say "---- the last lines of the ${NAMES[$n]}'s log, $(shown "$(log_of "$n")") ----"
      tail -n 15 "$(log_of "$n")"
    fi
    if [ -n "$n" ] && [ -s "$(node_dir "$n")/output.txt" ]; then
      say "---- the ${NAMES[$n]}'s standard output and error, $(shown "$(node_dir "$n")/output.txt") ----"
      tail -n 10 "$(node_dir "$n")/output.txt"
    fi
  } >&2
  # Called inside a command substitution, this ends only a subshell: the script itself is told to end as well.
  [ "$BASHPID" = "$$" ] || kill -USR1 $$
  exit 1
}

# rpc N <command> [<parameters>]: the node's answer on standard output; a failure ends the script.
rpc() {
  local n=$1 out
  shift
  if ! out=$("$CLI" -datadir="$(node_dir "$n")" -devnet "$@" 2>"$DIR/.rpc-error"); then
    fail "$n" "$* on the ${NAMES[$n]}" "$(cat "$DIR/.rpc-error")"
  fi
  printf '%s\n' "$out"
}

# wait_for N <seconds> <what> <command...>: polls the command until it succeeds; fails when the node N exits or
# the time is up.
wait_for() {
  local n=$1 timeout=$2 what=$3 deadline
  shift 3
  deadline=$(awk -v t="$(now)" -v d="$timeout" 'BEGIN { printf "%d", t + d }')
  until "$@"; do
    [ -n "$(running_pid "$n")" ] || fail "$n" "the ${NAMES[$n]} exited while waiting for $what"
    [ "$(date +%s)" -le "$deadline" ] ||
      fail "$n" "timed out after $timeout s waiting for $what" "$(cat "$DIR/.rpc-error" 2>/dev/null)"
    sleep 0.2
  done
}

# ask N <command> [<parameters>]: like rpc, but a failure only returns false (for the conditions waited on); the
# node's error text is kept for the message of a wait that times out.
ask() {
  local n=$1
  shift
  "$CLI" -datadir="$(node_dir "$n")" -devnet "$@" 2>"$DIR/.rpc-error"
}

answers() { ask "$1" getblockcount >/dev/null; }

# start_node N [<options>]: starts node N in the background (unless it runs already) and waits for its RPC server.
# The first node runs in the desktop wallet where a window can show (unless NO_WINDOW=1 is set for the call).
start_node() {
  local n=$1 dir program=$TOVALINTD
  shift
  dir=$(node_dir "$n")
  if [ "$n" = 1 ] && [ "${NO_WINDOW:-0}" != 1 ] && with_window; then program=$TOVALINTQT; fi
  if [ -n "$(running_pid "$n")" ]; then
    say "the ${NAMES[$n]} runs already (pid $(running_pid "$n"))"
  else
    rm -f "$dir/tovalint-qt.pid"
    setsid "$program" -datadir="$dir" -devnet "$@" </dev/null >"$dir/output.txt" 2>&1 &
    PIDS[$n]=$!
    [ "$program" = "$TOVALINTQT" ] && printf '%s\n' "${PIDS[$n]}" >"$dir/tovalint-qt.pid"
  fi
  wait_for "$n" 120 "an answer from the ${NAMES[$n]}'s RPC server" answers "$n"
}

# A configuration file of one node: loopback only, no outside peers, RPC credentials of its own. Made once.
write_config() {
  local n=$1 port=$2 rpcport=$3 dir conf password
  dir=$(node_dir "$n")
  conf=$dir/zorvconf.txt
  mkdir -p "$dir"
  [ -f "$conf" ] && return 0
  password=$(od -An -tx1 -N24 /dev/urandom | tr -d ' \n')
  (
    umask 077
    {
      printf 'devnet=1\nserver=1\nrpcuser=devnet\nrpcpassword=%s\n' "$password"
      printf 'port=%s\nrpcport=%s\nbind=127.0.0.1\n' "$port" "$rpcport"
      printf 'dnsseed=0\ndns=0\ndiscover=0\nupnp=0\n'
      shift 3
      printf '%s\n' "$@"
    } >"$conf"
  )
  chmod 600 "$conf"
}

# ---- the steps ---------------------------------------------------------------------------------------------------

build() {
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD" -j "$(nproc)"
}

configure() {
  local p
  IFS=, read -r -a p <<<"$PORTS"
  [ ${#p[@]} -eq 4 ] || { echo "run.sh: --ports needs four ports, not $PORTS" >&2; exit 2; }
  write_config 1 "${p[0]}" "${p[1]}"
  write_config 2 "${p[2]}" "${p[3]}" "connect=127.0.0.1:${p[0]}"
}

# The first node's wallet gets a key; a chain paying it is written and imported. Done once per folder: a folder
# whose import never finished starts afresh.
import_chain() {
  local address key started status out
  rm -rf "$(node_dir 1)/devnet" "$(node_dir 2)/devnet" "$DIR/chain.blk"
  : >"$STATE"
  NO_WINDOW=1 start_node 1 -staking=0
  address=$(rpc 1 getnewaddress "devnet coins")
  key=$(rpc 1 dumpprivkey "$address")
  rpc 1 stop >/dev/null
  wait "${PIDS[1]}" || fail 1 "the first node's first run ended with status $?"
  PIDS[1]=""
  out=$("$DEVCHAIN" "$CHAIN_BLOCKS" "$DIR/chain.blk" "$key" 2>&1) || fail "" "tovalint-devchain failed" "$out"
  started=$(now)
  status=0
  "$TOVALINTD" -datadir="$(node_dir 1)" -devnet -loadblock="$DIR/chain.blk" </dev/null \
    >"$(node_dir 1)/output.txt" 2>&1 || status=$?
  [ $status -eq 0 ] || fail 1 "the import of $(shown "$DIR/chain.blk") ended with status $status"
  state_set import_seconds "$(seconds_since "$started")"
  state_set imported "$CHAIN_BLOCKS"
}

report_import() {
  local height balance
  height=$(rpc 1 getblockcount)
  balance=$(rpc 1 getbalance)
  say "chain imported$(earlier imported): $(state_get imported) blocks in $(state_get import_seconds) s; the first" \
    "node is at height $height and its wallet holds $(coins "$balance") coins"
}

synced() {
  local tip peers
  tip=$(ask 1 getbestblockhash) && [ "$(ask 2 getbestblockhash)" = "$tip" ] && peers=$(ask 2 getconnectioncount) &&
    [ "$peers" -ge 1 ]
}

sync_second_node() {
  local started
  started=$(now)
  wait_for 2 120 "the second node to sync with the first" synced
  say "second node synced: height $(rpc 2 getblockcount), $(rpc 2 getconnectioncount) peer(s)," \
    "in $(seconds_since "$started") s"
}

staked_above_import() {
  local height
  height=$(ask 1 getblockcount) && [ "$height" -gt "$(state_get imported)" ]
}

# The first node stakes on its own: its coins are years old by the chain's stamps, so the first stake comes as soon
# as the node no longer counts itself as catching up (some 15 s after it first saw its old tip).
stake() {
  local started hash block
  if [ -z "$(state_get staked)" ]; then
    started=$(now)
    wait_for 1 180 "a block staked by the first node" staked_above_import
    hash=$(rpc 1 getblockhash $(($(state_get imported) + 1)))
    block=$(rpc 1 getblock "$hash")
    case $(field flags <<<"$block") in
      proof-of-stake*) ;;
      *) fail 1 "block $(($(state_get imported) + 1)) is not a staked block" "$block" ;;
    esac
    state_set staked "$hash"
    state_set stake_seconds "$(seconds_since "$started")"
    state_set stake_coins "$(rpc 1 getinfo | field stake)"
  fi
  hash=$(state_get staked)
  block=$(rpc 1 getblock "$hash")
  say "block $(field height <<<"$block") staked by the first node$(earlier staked) after a wait of" \
    "$(state_get stake_seconds) s: $(coins "$(state_get stake_coins)") coins staked ($(field flags <<<"$block")," \
    "block ${hash:0:16}..., $(field confirmations <<<"$block") confirmation(s))"
}

mine() {
  local out
  out=$("$DEVCHAIN" mine "$1" -datadir="$(node_dir 1)" 2>&1) || fail 1 "tovalint-devchain mine $1 failed" "$out"
  printf '%s\n' "$out" | tail -n 1 | cut -d' ' -f2
}

spendable() {
  local balance
  balance=$(ask 1 getbalance) && awk -v b="$balance" -v p="$PAYMENT" 'BEGIN { exit !(b > p) }'
}
in_mempool() {
  local pool
  pool=$(ask 2 getrawmempool) && grep -qF "\"$1\"" <<<"$pool"
}
confirmed() {
  local tx confirmations
  tx=$(ask 2 gettransaction "$1") && confirmations=$(field confirmations <<<"$tx") && [ "${confirmations:-0}" -ge 1 ]
}

# A stake, like a coinbase, matures: blocks mined through the first node's work commands let it, then the
# payment goes to an address of the second node's wallet and one more mined block confirms it.
pay() {
  local address txid height tx done
  done=$(earlier payment_confirmed)
  if [ -z "$(state_get payment)" ]; then
    mine "$MATURITY" >/dev/null
    wait_for 1 60 "the first node's stake to mature" spendable
    address=$(rpc 2 getnewaddress "from the first node")
    txid=$(rpc 1 sendtoaddress "$address" "$PAYMENT" "devnet payment")
    # Kept at once: a run cut short after this point waits for this payment instead of making another.
    state_set payment "$txid"
  fi
  txid=$(state_get payment)
  if [ -z "$(state_get payment_confirmed)" ]; then
    confirmed "$txid" || wait_for 2 60 "the payment to reach the second node's memory pool" in_mempool "$txid"
    confirmed "$txid" || mine 1 >/dev/null
    wait_for 2 60 "the payment's confirmation on the second node" confirmed "$txid"
    state_set payment_confirmed 1
  fi
  tx=$(rpc 2 gettransaction "$txid")
  height=$(rpc 2 getblock "$(field blockhash <<<"$tx")" | field height)
  say "payment of $(coins "$(field amount <<<"$tx")") coins from the first node to the second$done confirmed in block" \
    "$height ($(field confirmations <<<"$tx") confirmation(s), transaction ${txid:0:16}...);" \
    "the second node's balance is $(coins "$(rpc 2 getbalance)") coins"
}

# The first key a node's smsglocalkeys lists, as "<address> <public key>".
local_key() { rpc "$1" smsglocalkeys | sed -n 's/^ *"key" : "\([^ ]*\) - \([^ ]*\) *- .*$/\1 \2/p' | head -n 1; }
in_inbox() {
  local inbox
  inbox=$(ask 2 smsginbox all) && grep -qF "$1" <<<"$inbox"
}

# The first node writes to the second end to end: it needs the second's public key, which the second node tells.
message() {
  local to pubkey from text started sent inbox done
  done=$(earlier message)
  if [ -z "$(state_get message)" ]; then
    read -r to pubkey <<<"$(local_key 2)"
    [ -n "$to" ] || fail 2 "the second node lists no messaging key" "$(rpc 2 smsglocalkeys)"
    rpc 1 smsgaddkey "$to" "$pubkey" >/dev/null
    read -r from _ <<<"$(local_key 1)"
    text="Hello from the first node, $(date -u '+%Y-%m-%d %H:%M:%S') UTC"
    started=$(now)
    sent=$(rpc 1 smsgsend "$from" "$to" "$text")
    grep -q '"Sent."' <<<"$sent" || fail 1 "smsgsend did not send the message" "$sent"
    wait_for 2 180 "the message to reach the second node's inbox" in_inbox "$text"
    state_set message "$text"
    state_set message_seconds "$(seconds_since "$started")"
  fi
  text=$(state_get message)
  inbox=$(rpc 2 smsginbox all | grep -F -B 4 -A 3 "$text")
  say "message from the first node$done read in the second node's inbox $(state_get message_seconds) s after it was" \
    "sent: \"$text\" (received $(field received <<<"$(sed 's/^ *//' <<<"$inbox")"))"
}

same_height() {
  local tip
  tip=$(ask 1 getbestblockhash) && [ "$(ask 2 getbestblockhash)" = "$tip" ]
}

instructions() {
  local d1 d2 cli stop window=""
  stop="bash $(shown "$ROOT/scripts/run.sh") stop"
  [ "$DIR" = "$ROOT/devnet" ] || stop+=" --dir=$(shown "$DIR")"
  d1=$(shown "$(node_dir 1)")
  d2=$(shown "$(node_dir 2)")
  cli=$(shown "$CLI")
  if [ -f "$(node_dir 1)/tovalint-qt.pid" ] && [ "$(running_pid 1)" = "$(cat "$(node_dir 1)/tovalint-qt.pid")" ]; then
    window="
The first node runs in the desktop wallet, $(shown "$TOVALINTQT") (pid $(running_pid 1)): its window shows the wallet
that holds the network's coins; closing the window stops the first node (unless its options minimise it to the
tray), as the stop command below does."
  fi
  cat <<EOF

The development network runs in the background, its data in $(shown "$DIR")/ (kept for the next run).$window
Talk to the nodes with tovalint-cli (the credentials are in each node's zorvconf.txt):
  first node:   $cli -datadir=$d1 -devnet <command>
  second node:  $cli -datadir=$d2 -devnet <command>
Worth trying: getinfo, getpeerinfo, getbalance, listtransactions, getstakinginfo, smsginbox all, help.
  $cli -datadir=$d2 -devnet sendtoaddress \$($cli -datadir=$d1 -devnet getnewaddress) 10
Nothing but staking makes blocks here; to confirm a payment at once, mine a block on the first node:
  $(shown "$DEVCHAIN") mine 1 -datadir=$d1
Logs: $d1/devnet/debug.log and $d2/devnet/debug.log
Stop both nodes with: $stop
(Ctrl-C stops them too, but only while this script is still at work.)
EOF
}

# ---- main --------------------------------------------------------------------------------------------------------

if [ "$command" = stop ]; then
  stop_nodes
  exit $?
fi

[ $BUILD_FIRST -eq 0 ] || build
for program in "$TOVALINTD" "$CLI" "$DEVCHAIN"; do
  [ -x "$program" ] || { echo "run.sh: $program is not built" >&2; exit 1; }
done
if [ $HEADLESS -eq 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ! [ -x "$TOVALINTQT" ]; then
  say "the desktop wallet is not built ($(shown "$TOVALINTQT")): the first node runs without a window"
fi

# From here on, a failure or Ctrl-C stops the nodes.
trap 'status=$?; trap - EXIT; [ $status -eq 0 ] || { echo "stopping the nodes" >&2; stop_nodes >&2 || true; }' EXIT
trap 'exit 130' INT TERM
trap 'exit 1' USR1

started=$(now)
say "development network in $(shown "$DIR")/"
configure
cp "$STATE" "$DIR/.state-at-start" 2>/dev/null || : >"$DIR/.state-at-start"
[ -n "$(state_get imported)" ] || import_chain
start_node 1
start_node 2
report_import
sync_second_node
stake
pay
message
wait_for 2 60 "the second node to reach the first node's tip" same_height
say "both nodes at height $(rpc 1 getblockcount) (peers: the first $(rpc 1 getconnectioncount), the second" \
  "$(rpc 2 getconnectioncount)); running after $(seconds_since "$started") s"
trap - EXIT INT TERM USR1
instructions
