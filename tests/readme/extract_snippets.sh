#!/bin/sh
# Writes the code blocks of one language from the README and the docs as one source file: their
# #include lines first, then each block as the body of a function of its own, so that the
# compiler checks them against the headers. Fails when the files hold no block of that language.
# Usage: extract_snippets.sh LANGUAGE OUTPUT MARKDOWN...   (LANGUAGE: cpp or c, as fenced)
set -eu
language=$1 output=$2
shift 2
awk -v want="$language" '
  $0 == "```" want { inside = 1; n++; body = body "void readme_snippet_" n "(void);\nvoid readme_snippet_" n "(void) {\n"; next }
  inside && $0 == "```" { inside = 0; body = body "}\n"; next }
  inside && /^#include/ { includes = includes $0 "\n"; next }
  inside { body = body $0 "\n" }
  END {
    if (n == 0) { print "no ```" want " block in the documents" > "/dev/stderr"; exit 1 }
    printf "/* Generated from the README and the docs; edit those. */\n%s%s", includes, body
  }' "$@" >"$output.tmp"
mv "$output.tmp" "$output"
