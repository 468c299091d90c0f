#!/bin/sh
# must_not_compile.sh SOURCE TEXT... -- COMPILER ARGS...
# The compiler refuses SOURCE with one error, and its diagnostic holds each
# TEXT: the reason, and what it is about (a row's method, say). Any other
# failure, or none, fails the test.
set -u
src=$1
shift
texts=
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  texts="$texts$1
"
  shift
done
shift
out=$("$@" -fsyntax-only "$src" 2>&1)
status=$?
if [ "$status" -eq 0 ]; then
  echo "$src compiled"
  exit 1
fi
errors=$(printf '%s\n' "$out" | grep -c 'error:')
if [ "$errors" -ne 1 ]; then
  printf '%s\n' "$out"
  echo "$src: $errors errors, expected one"
  exit 1
fi
printf '%s' "$texts" | while IFS= read -r text; do
  if ! printf '%s\n' "$out" | grep -qF -- "$text"; then
    printf '%s\n' "$out"
    echo "$src: the diagnostic does not say: $text"
    exit 1
  fi
done || exit 1
