#!/usr/bin/env bash
# Installs the package with apt-get, runs both programs from /usr/bin (the
# window under its own Xvfb until its title shows), then removes it. Prints
# the seconds from the start of the install to the title.
set -euo pipefail
deb=$(realpath "$1") version=$2

if [ "$(id -u)" -ne 0 ]; then
  echo "installing a package needs root: skipped"
  exit 77
fi
if dpkg-query -W -f='${Status}' tidelark 2>/dev/null | grep -q 'install ok installed'; then
  echo "tidelark is installed on this machine already; not touching it: skipped"
  exit 77
fi

work=$(mktemp -d)
xvfb_pid='' window_pid=''
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tidelark >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A throwaway home, so nothing of the machine's user is read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_STATE_HOME=$work/home/.local/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

start=$(date +%s.%N)
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install"; }
installed=$(date +%s.%N)
[ "$(dpkg-query -W -f='${Version}' tidelark)" = "$version" ] || fail "installed version"

# The command line, from the installed copy.
answer=$(/usr/bin/tidelark-cli invoke get_app_version '{}')
[ "$answer" = "\"$version\"" ] || fail "get_app_version answered $answer"
[ "$(/usr/bin/tidelark --version)" = "tidelark $version" ] || fail "tidelark --version"
# A packaged build does not update itself, and asks no server.
if /usr/bin/tidelark-cli invoke check_remote_version '{"url": "http://127.0.0.1:9/tidelark/version.json"}' \
  2>"$work/update.err"; then
  fail "check_remote_version succeeded in a packaged build"
fi
grep -q '此版本由系统的软件管理器更新' "$work/update.err" || fail "check_remote_version said: $(cat "$work/update.err")"

# Manual pages and completion are found where the system looks.
[ "$(man -w tidelark)" = /usr/share/man/man1/tidelark.1.gz ] || fail "man tidelark"
[ "$(man -w tidelark-cli)" = /usr/share/man/man1/tidelark-cli.1.gz ] || fail "man tidelark-cli"
completed=$(bash -c 'source /usr/share/bash-completion/bash_completion
  _completion_loader tidelark-cli
  COMP_WORDS=(tidelark-cli archive /tmp --by ""); COMP_CWORD=4; COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
  _tidelark_cli tidelark-cli "" --by; echo "${COMPREPLY[*]}"')
[ "$completed" = "year month merge" ] || fail "completion of archive --by gave: $completed"

# The window: a private X display, then wait for the title setup gives it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=$(head -n1 "$work/display")
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=:$display
/usr/bin/tidelark >"$work/window.log" 2>&1 &
window_pid=$!
title="^Tidelark v${version//./\\.}\$"
for _ in $(seq 600); do
  if window_id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1) && [ -n "$window_id" ]; then
    shown=$(date +%s.%N)
    break
  fi
  kill -0 "$window_pid" 2>/dev/null || { cat "$work/window.log" >&2; fail "tidelark ended before its window showed"; }
  sleep 0.1
done
[ -n "${shown:-}" ] || { cat "$work/window.log" >&2; fail "no window titled Tidelark v$version within 60 s"; }
# Painted: the page's colours, not one blank colour, fill the window.
for _ in $(seq 300); do
  colours=$(import -silent -window "$window_id" -format '%k' info:- 2>/dev/null || echo 0)
  if [ "$colours" -gt 16 ]; then
    painted=$(date +%s.%N)
    break
  fi
  sleep 0.2
done
[ -n "${painted:-}" ] || { cat "$work/window.log" >&2; fail "the window showed no page within 60 s"; }
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=''

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tidelark >/dev/null
[ ! -e /usr/bin/tidelark ] && [ ! -e /usr/bin/tidelark-cli ] || fail "programs left after removal"
awk -v a="$start" -v b="$installed" -v c="$shown" -v d="$painted" 'BEGIN {
  printf "from the start of apt-get install: installed %.1f s, window titled %.1f s, page painted %.1f s\n", b - a, c - a, d - a
}'
