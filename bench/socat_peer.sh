#!/bin/sh
# What a shell user would do instead of the library: one socat per command, its output (greeting,
# reply and prompts) into a file. Runs the command COUNT times, one after another.
# Usage: socat_peer.sh SOCKET COUNT COMMAND OUTFILE
set -eu
sock=$1 count=$2 command=$3 out=$4
i=0
while [ "$i" -lt "$count" ]; do
  printf '%s\n' "$command" | socat -t 10 - UNIX-CONNECT:"$sock" > "$out"
  i=$((i + 1))
done
