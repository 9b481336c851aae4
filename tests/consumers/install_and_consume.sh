#!/usr/bin/env bash
# Installs the built project into a temporary prefix, checks the layout (manual pages and the
# bash completion included), builds the examples against it (C++ and C, each with find_package
# and with pkg-config) and runs them, and the installed programs, against the installed
# simulator.
# Usage: install_and_consume.sh BUILD_DIR SOURCE_DIR CMAKE GENERATOR
set -euo pipefail
build=$1 source=$2 cmake=$3 generator=$4

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

# --- The layout ---
# The library file is named for the project's version, as the generated version.h states it.
real=libvqtcli.so.$(sed -n 's/#define VQTCLI_VERSION_STRING "\(.*\)"/\1/p' "$build/include/vqtcli/version.h")
libdir=$(dirname "$(find "$prefix" -name "$real" | head -n1)")
[ -n "$libdir" ] && [ -f "$libdir/$real" ] || fail "$real not installed"
[ "$(readlink "$libdir/libvqtcli.so.1")" = "$real" ] || fail "libvqtcli.so.1 link"
[ "$(readlink "$libdir/libvqtcli.so")" = libvqtcli.so.1 ] || fail "libvqtcli.so link"
readelf -d "$libdir/$real" | grep -q 'SONAME.*\[libvqtcli\.so\.1\]' || fail "SONAME"
for h in vqtcli.h version.h k7_cli.h exceptions.h transport.h; do
  [ -f "$prefix/include/vqtcli/$h" ] || fail "header $h not installed"
done
# Only the public headers: exactly those of include/vqtcli, plus the generated version.h.
expected=$( (cd "$source/include/vqtcli" && ls ./*.h; echo ./version.h) | sed 's|^\./||' | sort)
installed=$(cd "$prefix/include/vqtcli" && ls ./*.h | sed 's|^\./||' | sort)
[ "$expected" = "$installed" ] || fail "installed headers differ: $installed"
[ -z "$(find "$prefix" -name 'k7_cli_handle.h')" ] || fail "a private header was installed"
for f in VqtCliConfig.cmake VqtCliConfigVersion.cmake VqtCliTargets.cmake; do
  [ -f "$libdir/cmake/VqtCli/$f" ] || fail "$f not installed"
done
[ -f "$libdir/pkgconfig/vqtcli.pc" ] || fail "vqtcli.pc not installed"
[ -x "$prefix/bin/vqtcli" ] && [ -x "$prefix/bin/vqt-cli-sim" ] || fail "programs not installed"

# Manual pages, generated from the programs' own help: they render, and say what --help says.
for program in vqtcli vqt-cli-sim; do
  page=$prefix/share/man/man1/$program.1
  [ -f "$page" ] || fail "manual page $program.1 not installed"
  text=$(MANWIDTH=200 man -l "$page" 2>"$work/man.err") || fail "man cannot show $program.1"
  [ ! -s "$work/man.err" ] || fail "man warns about $program.1: $(cat "$work/man.err")"
  grep -q "^NAME" <<<"$text" && grep -q -- "--socket PATH" <<<"$text" ||
    fail "$program.1 lacks its name or options"
done
grep -q "Exit status:" <<<"$(man -l "$prefix/share/man/man1/vqtcli.1" 2>/dev/null)" ||
  fail "vqtcli.1 lacks the exit statuses"
grep -q -- "Usage: vqtcli watch \[OPTIONS\] INPUT\.\.\." \
  <<<"$(MANWIDTH=200 man -l "$prefix/share/man/man1/vqtcli.1" 2>/dev/null)" ||
  fail "vqtcli.1 lacks the watch command"
grep -q "line holds at most 1048576 bytes" \
  <<<"$(MANWIDTH=200 man -l "$prefix/share/man/man1/vqt-cli-sim.1" 2>/dev/null)" ||
  fail "vqt-cli-sim.1 lacks its limits"

# The bash completion, where bash-completion looks for it, completes commands and words.
completion=$prefix/share/bash-completion/completions/vqtcli
[ -f "$completion" ] || fail "bash completion not installed"
complete_words() {  # the completions of the words given, the last one being completed
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vqtcli
           echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
[ "$(complete_words vqtcli ou)" = output ] || fail "completion of a command: $(complete_words vqtcli ou)"
[ "$(complete_words vqtcli --json output relay1 t)" = toggle ] || fail "completion of a state word"
[ "$(complete_words vqtcli email --s)" = "--subject --socket" ] || fail "completion of an option"
[ "$(complete_words vqtcli watch --i)" = "--interval" ] || fail "completion of watch's options"

export PKG_CONFIG_PATH=$libdir/pkgconfig
version=$(sed -n 's/#define VQTCLI_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/vqtcli/version.h")
[ "$(pkg-config --modversion vqtcli)" = "$version" ] || fail "pkg-config version is not $version"
[ "$("$prefix/bin/vqtcli" --version)" = "vqtcli $version" ] || fail "vqtcli --version"

# --- The examples, built against the prefix alone ---
flags="-Wall -Wextra -Werror"
build_example() {  # NAME SOURCE-FOLDER EXTRA-ARGS...
  local name=$1 dir=$2
  shift 2
  "$cmake" -S "$source/examples/$dir" -B "$work/$name" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" "$@" \
    >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "configuring $name"; }
  "$cmake" --build "$work/$name" >>"$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "building $name"; }
}
build_example cpp-package cpp-host
build_example cpp-pkgconfig cpp-host -DUSE_PKG_CONFIG=ON
build_example c c-host
build_example c-pkgconfig c-host -DUSE_PKG_CONFIG=ON
grep -qx "VqtCli_DIR:PATH=$libdir/cmake/VqtCli" "$work/cpp-package/CMakeCache.txt" ||
  fail "cpp-package did not find the installed package"
grep -q "^VQTCLI_LIBDIR:INTERNAL=.*$(basename "$libdir")\$" "$work/cpp-pkgconfig/CMakeCache.txt" ||
  fail "cpp-pkgconfig did not find the library through pkg-config"

# --- Run them against the installed simulator ---
socket=$work/cli.socket
outbox=$work/outbox.jsonl
"$prefix/bin/vqt-cli-sim" --socket "$socket" --outbox "$outbox" \
  --card 1=K7SER --input 1.2=high --output relay1=open >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || fail "the simulator did not start"
export VQT_CLI_SOCKET=$socket
vqtcli=$prefix/bin/vqtcli

for variant in cpp-package cpp-pkgconfig; do
  "$vqtcli" query sim.outbox.clear >/dev/null
  before=$("$vqtcli" query sim.resets)
  "$vqtcli" output relay1 open
  out=$("$work/$variant/cpp_host" 1.2 relay1 'a@x;b@y') || fail "$variant exited $?"
  expect_lines=("vqtcli $version" "input 1.2: high" "output relay1: toggled" \
    "e-mail sent to a@x;b@y" "SMS sent to a@x;b@y" "board type of slot 1: K7SER" "reboot requested")
  [ "$out" = "$(printf '%s\n' "${expect_lines[@]}")" ] || fail "$variant printed: $out"
  [ "$("$vqtcli" query 'sim.output relay1')" = close ] || fail "$variant did not toggle relay1"
  [ "$("$vqtcli" query sim.resets)" = $((before + 1)) ] || fail "$variant did not reboot"
  box=$("$vqtcli" query sim.outbox)
  [ "$(grep -c '"kind":"email"' <<<"$box")" = 2 ] || fail "$variant e-mails: $box"
  [ "$(grep -c '"kind":"sms"' <<<"$box")" = 2 ] || fail "$variant SMS: $box"
  grep -q '"recipient":"b@y"' <<<"$box" || fail "$variant second recipient: $box"
done

for variant in c c-pkgconfig; do
  out=$("$work/$variant/c_host" 'status.device_info.slot[1].board_type' 'status.sio1.input_2')
  [ "$out" = "$(printf '%s\n' "vqtcli $version, service at $socket" \
    'status.device_info.slot[1].board_type -> K7SER' 'status.sio1.input_2 -> high')" ] ||
    fail "$variant c_host printed: $out"
done

# Unreachable: each example says so and exits 1.
for program in "$work/cpp-package/cpp_host 1.2 relay1 a" "$work/c/c_host x"; do
  set +e
  VQT_CLI_SOCKET=$work/absent $program >/dev/null 2>"$work/err"
  status=$?
  set -e
  [ "$status" = 1 ] || fail "$program against no service exited $status"
  grep -q 'cannot reach the CLI service' "$work/err" || fail "$program said: $(cat "$work/err")"
done
echo "installed, built and ran: cpp (package), cpp (pkg-config), c (package), c (pkg-config)"
