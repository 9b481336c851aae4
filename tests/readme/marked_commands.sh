#!/bin/sh
# Prints the shell commands of one marked block of a document: the ```sh block that follows the
# line "<!-- checked: NAME -->", as a user would copy it. The stages run what it prints, so that
# the documented commands are the ones that are tested. Fails when there is no such block.
# Usage: marked_commands.sh MARKDOWN NAME
set -eu
awk -v name="$2" '
  $0 == "<!-- checked: " name " -->" { marked = 1; next }
  marked && $0 == "```sh" { inside = 1; marked = 0; found = 1; next }
  inside && $0 == "```" { exit }
  inside { print }
  marked && $0 != "" { marked = 0 }
  END { if (!found) { print "no block marked \"" name "\" in " FILENAME > "/dev/stderr"; exit 1 } }
' "$1"
