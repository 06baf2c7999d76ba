#!/usr/bin/env bash
# The names `tidelark-cli invoke` completes are the names the command table
# registers, no more and no fewer.
set -euo pipefail
root=$1
registered=$(grep -ho 'table\.add("[a-z_0-9]*"' "$root"/src/commands/*.cpp | sed 's/table\.add("\(.*\)"/\1/' | sort -u)
completed=$(bash -c 'source "$1"; printf "%s\n" $_tidelark_cli_commands' _ "$root/packaging/completion/tidelark-cli" | sort -u)
if [ "$registered" != "$completed" ]; then
  echo "packaging/completion/tidelark-cli lists other commands than src/commands:" >&2
  diff <(echo "$registered") <(echo "$completed") >&2 || true
  exit 1
fi
echo "$(echo "$registered" | wc -l) commands, all completed"
