#!/usr/bin/env bash
# scripts/run without a display: what the program answers on the terminal
# (--help, a usage error) runs; a start that opens the window is refused.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0

check() {  # expected-code stream text -- arguments
  local want=$1 stream=$2 text=$3
  shift 4
  local code=0
  env -u DISPLAY -u WAYLAND_DISPLAY scripts/run "$@" >"$out" 2>"$err" || code=$?
  local file=$out
  [ "$stream" = err ] && file=$err
  if [ "$code" -ne "$want" ] || ! grep -qF -- "$text" "$file"; then
    echo "run-headless: scripts/run $* exited $code (want $want) without \"$text\" on std$stream"
    sed 's/^/  | /' "$err"
    status=1
  fi
}

check 0 out "show this help message and exit" -- --help
check 0 out "show this help message and exit" -- -dh
check 2 err "unrecognized arguments: --version" -- --version
check 1 err "no X display" -- --debug
check 1 err "no X display" --
[ "$status" -eq 0 ] && echo "run-headless: scripts/run answers without a display where the program needs no window"
exit "$status"
