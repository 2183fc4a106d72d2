#!/usr/bin/env bash
# A program's manual page and its --help list the same options.
#   man_options.sh PROGRAM MANPAGE
set -euo pipefail
PROGRAM=$1
PAGE=$2
# Options of --help: the option column of the lines that start with a dash.
help_opts=$("$PROGRAM" --help | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' | grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,' | sort -u)
# Options of the page: the headers of its option list (the line after each .TP), roff escapes undone.
page_opts=$(awk '/^\.TP/ {getline; print}' "$PAGE" | sed 's/\\-/-/g; s/\\f[BIRP]//g' \
  | grep -oE '(^|[ ,"])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,"' | sort -u)
[ -n "$help_opts" ] || { echo "FAIL: no options read from $PROGRAM --help"; exit 1; }
status=0
only_help=$(comm -23 <(echo "$help_opts") <(echo "$page_opts"))
only_page=$(comm -13 <(echo "$help_opts") <(echo "$page_opts"))
[ -z "$only_help" ] || { echo "FAIL: in --help but not in $(basename "$PAGE"): $only_help"; status=1; }
[ -z "$only_page" ] || { echo "FAIL: in $(basename "$PAGE") but not in --help: $only_page"; status=1; }
[ $status -ne 0 ] || echo "OK: $(echo "$help_opts" | wc -l) options in both"
exit $status
