#!/usr/bin/env bash
# examples/poll-host, built against an install of the project into a temporary prefix and run
# against the installed simulator: through InputPoller it looks each card up once and reads
# every input on one kept connection, prints the first levels and then each change, logs each
# failure in one line with a timestamp, heals when the simulator is killed and started again on
# the same socket (reporting a level that changed meanwhile), looks a swapped card up again,
# and ends with status 0 on SIGTERM or after --count polls.
# Usage: poll_host_test.sh BUILD_DIR SOURCE_DIR CMAKE GENERATOR
set -euo pipefail
build=$1 source=$2 cmake=$3 generator=$4

work=$(mktemp -d)
sim_pid="" host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# Waits until FILE has at least N lines matching the extended regular expression, for at most
# 30 s: tail follows the file as it is written (or made again), and grep stops at the Nth line.
wait_for_count() {  # FILE REGEX N WHAT
  local seen
  seen=$(timeout 30 tail -n +1 -F "$1" 2>/dev/null | grep -E -c -m "$3" -- "$2") || true
  [ "$seen" -ge "$3" ] || fail "fewer than $3 lines like /$2/ in $1: $4"
}
# Waits until FILE has a line matching the extended regular expression, for at most 30 s.
wait_for_line() { wait_for_count "$1" "$2" 1 "$3"; }  # FILE REGEX WHAT
count_lines() { grep -Ec -- "$2" "$1" || true; }  # FILE REGEX
# The transcript's received lines, as the simulator writes them (keys in order).
line_of() { printf '"event":"line","line":"%s"' "$1" | sed 's/\[/\\[/g; s/\]/\\]/g'; }
# A line of the host without its timestamp ("2024-05-01T12:00:00.250Z "), which is checked.
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z '
levels_of() { sed -E "s/$stamp//" "$1"; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
"$cmake" -S "$source/examples/poll-host" -B "$work/poll-host" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" \
  >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "configuring poll-host"; }
"$cmake" --build "$work/poll-host" >>"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "building poll-host"; }
host=$work/poll-host/poll_host
vqtcli=$prefix/bin/vqtcli
socket=$work/cli.socket
export VQT_CLI_SOCKET=$socket

start_sim() {  # TRANSCRIPT DEVICE-OPTIONS...
  local transcript=$1
  shift
  "$prefix/bin/vqt-cli-sim" --socket "$socket" --transcript "$transcript" "$@" \
    >"$work/sim.out" 2>&1 &
  sim_pid=$!
  wait_for_line "$work/sim.out" "^listening on " "the simulator did not start"
}

# --- Usage errors: status 2, nothing polled ---
for args in "" "1x2" "--interval -1 1.1" "--count 0 1.1" "--interval" "1.1 .2"; do
  set +e
  # shellcheck disable=SC2086  # the words are meant to split
  "$host" $args >"$work/usage.out" 2>"$work/usage.err"
  status=$?
  set -e
  [ "$status" = 2 ] || fail "poll_host $args exited $status"
  grep -q '^usage: poll_host ' "$work/usage.err" || fail "poll_host $args said: $(cat "$work/usage.err")"
done

# --- No service: every poll fails in one line, nothing is printed, --count still ends it ---
VQT_CLI_SOCKET=$work/absent "$host" --count 2 --interval 0 1.1 >"$work/absent.out" 2>"$work/absent.err" ||
  fail "poll_host without a service exited $?"
[ ! -s "$work/absent.out" ] || fail "poll_host without a service printed levels"
[ "$(count_lines "$work/absent.err" "${stamp}poll_host: connecting: InitialisationFailureException: ")" = 2 ] ||
  fail "poll_host without a service logged: $(cat "$work/absent.err")"

# --- Two polls: every level once, each card looked up once, one connection for the reads ---
start_sim "$work/first.jsonl" --card 1=K7SER --card 2=K7ETH \
  --input 1.1=low --input 1.2=high --input 2.1=high
"$host" --count 2 --interval 0 1.1 1.2 2.1 >"$work/count.out" 2>"$work/count.err" ||
  fail "poll_host --count 2 exited $?"
[ ! -s "$work/count.err" ] || fail "poll_host --count 2 logged failures"
[ "$(count_lines "$work/count.out" "$stamp")" = 3 ] || fail "lines without a timestamp"
[ "$(levels_of "$work/count.out")" = "$(printf '1.1 low\n1.2 high\n2.1 high')" ] ||
  fail "poll_host --count 2 printed: $(cat "$work/count.out")"
transcript=$work/first.jsonl
{ [ "$(count_lines "$transcript" "$(line_of 'status.device_info.slot[1].board_type')")" = 1 ] &&
  [ "$(count_lines "$transcript" "$(line_of 'status.device_info.slot[2].board_type')")" = 1 ]; } ||
  fail "each card is looked up once: $(grep board_type "$transcript")"
for line in status.sio1.input_1 status.sio1.input_2 status.ethernet2.input_1; do
  [ "$(count_lines "$transcript" "$(line_of "$line")")" = 2 ] || fail "$line not queried twice"
done
# The poller's connection carried every line, the lookups' too: one connection, eight lines.
reads=$(grep -E '"line":"status\.' "$transcript" | sed -E 's/.*"connection":([0-9]+).*/\1/' | sort -u)
[ "$(wc -l <<<"$reads")" = 1 ] || fail "the lines went over several connections: $reads"
[ "$(count_lines "$transcript" '"event":"connect"')" = 1 ] ||
  fail "connections: the poller's alone"

# --- Running on: a change, a restart of the service, a swapped card, an unknown card ---
"$host" --interval 0.05 1.1 1.2 >"$work/run.out" 2>"$work/run.err" &
host_pid=$!
wait_for_count "$work/run.out" "$stamp" 2 "the first levels"
"$vqtcli" query 'sim.input 1.1=high' >/dev/null
wait_for_line "$work/run.out" "${stamp}1\.1 high$" "a change while running"

# Killed: the poller finds its connection closed and looks the card up again first, and the
# lookup cannot connect, at each poll. (A kill in the middle of a poll fails a status line.)
kill -KILL "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
wait_for_line "$work/run.err" \
  "${stamp}poll_host: 1\.[12]: CommandFailureException: \"Error queriing command \[status\.(sio1\.input_[12]|device_info\.slot\[1\]\.board_type)\]\"$" \
  "the first failed read"
wait_for_count "$work/run.err" "${stamp}poll_host: 1\.1: CommandFailureException: \"Error queriing command \[status\.device_info\.slot\[1\]\.board_type\]\"$" 2 \
  "the card lookups while the service is away"

# Back on the same socket, with 1.1 low since: the host says so, and looks the card up again.
start_sim "$work/second.jsonl" --card 1=K7SER --card 2=K7ETH --input 1.1=low --input 1.2=high
wait_for_line "$work/run.err" "${stamp}poll_host: the CLI service answers again$" "healing"
wait_for_line "$work/run.out" "${stamp}1\.1 low$" "the change made while the service was away"
transcript=$work/second.jsonl
wait_for_count "$transcript" "$(line_of status.sio1.input_2)" 5 "polls after the restart"
[ "$(count_lines "$transcript" "$(line_of 'status.device_info.slot[1].board_type')")" = 1 ] ||
  fail "the card is looked up once after the restart: $(grep -c board_type "$transcript")"

# A card of another kind in slot 1: the old status line is refused, and the poller looks the
# card up again and reads the input again within the same read: nothing is logged.
"$vqtcli" query 'sim.card 1=K7ETH' >/dev/null
"$vqtcli" query 'sim.input 1.2=low' >/dev/null
wait_for_line "$work/run.out" "${stamp}1\.2 low$" "a level read from the swapped card"
wait_for_line "$transcript" "$(line_of status.ethernet1.input_2)" "the new card's status line"
[ "$(count_lines "$transcript" "$(line_of 'status.device_info.slot[1].board_type')")" = 2 ] ||
  fail "the swapped card is looked up once: $(grep -c board_type "$transcript")"
# On the poller's connection (the one with the status lines): the refused line, the lookup,
# the new card's line, one after the other.
grep -E '"event":"line"' "$transcript" | sed -E 's/.*"line":"([^"]*)".*/\1/' | grep '^status\.' |
  awk 'p2 ~ /^status\.sio1\.input_[12]$/ && p1 == "status.device_info.slot[1].board_type" &&
       /^status\.ethernet1\.input_[12]$/ { found = 1 } { p2 = p1; p1 = $0 } END { exit !found }' ||
  fail "no lookup between the refused line and the new card's line"
! grep -q 'InvalidInputStateException' "$work/run.err" || fail "the swapped card was logged"

# A card the library does not know: the poller's failure goes to the log, nothing among the
# levels, and no line of the library's on standard output.
"$vqtcli" query 'sim.card 1=K7XYZ' >/dev/null
wait_for_line "$work/run.err" \
  "${stamp}poll_host: 1\.[12]: CommandFailureException: \"Could not read board name from CLI\"$" \
  "the unknown card"

kill -TERM "$host_pid"
set +e
wait "$host_pid"
status=$?
set -e
host_pid=""
[ "$status" = 0 ] || fail "poll_host exited $status on SIGTERM"
{ [ "$(count_lines "$work/run.out" "$stamp")" = "$(wc -l <"$work/run.out")" ] &&
  [ "$(count_lines "$work/run.err" "${stamp}poll_host: ")" = "$(wc -l <"$work/run.err")" ]; } ||
  fail "a line without its timestamp"
[ "$(levels_of "$work/run.out")" = "$(printf '1.1 low\n1.2 high\n1.1 high\n1.1 low\n1.2 low')" ] ||
  fail "poll_host printed: $(cat "$work/run.out")"
echo "poll-host: built against the install, polled, healed after a restart, followed a swapped card"
