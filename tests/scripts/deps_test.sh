#!/usr/bin/env bash
# scripts/deps against stand-ins for dpkg-query, apt-get and sudo on PATH:
# nothing is installed when dpkg reports every package installed (with the
# architecture after the name, as it prints it for libraries), and only what
# it reports missing is installed otherwise.
set -euo pipefail

deps=${1:-$(dirname "$0")/../../scripts/deps}
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

# dpkg-query -W -f=... NAMES: "name[:amd64] state" for each name it knows.
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
status=0
for name in "$@"; do
  case $name in -*) continue ;; esac
  case " ${DEPS_TEST_UNKNOWN:-} " in *" $name "*) echo "dpkg-query: no packages found matching $name" >&2; status=1; continue ;; esac
  state=installed
  case " ${DEPS_TEST_NOT_INSTALLED:-} " in *" $name "*) state=not-installed ;; esac
  case $name in lib*) echo "$name:amd64 $state" ;; *) echo "$name $state" ;; esac
done
exit $status
STUB
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt-get.calls"\n' "$stubs" >"$stubs/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$stubs/sudo"
chmod +x "$stubs/dpkg-query" "$stubs/apt-get" "$stubs/sudo"

failures=0
check() {  # what, expected apt-get calls ("" for none), not installed, unknown to dpkg
  local what=$1 expected=$2 out calls=""
  rm -f "$stubs/apt-get.calls"
  if ! out=$(DEPS_TEST_NOT_INSTALLED=$3 DEPS_TEST_UNKNOWN=$4 PATH="$stubs:$PATH" bash "$deps" run 2>&1); then
    echo "FAIL: $what: scripts/deps failed: $out"
    failures=$((failures + 1))
    return
  fi
  [ -f "$stubs/apt-get.calls" ] && calls=$(cat "$stubs/apt-get.calls")
  if [ "$calls" != "$expected" ]; then
    printf 'FAIL: %s\n  apt-get calls:\n%s\n  expected:\n%s\n  output:\n%s\n' "$what" "$calls" "$expected" "$out"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

check "every package installed" "" "" ""
check "one not installed, one unknown to dpkg" "apt-get update -qq
apt-get install -y -qq --no-install-recommends libsdl2-dev libvterm-dev" "libsdl2-dev" "libvterm-dev"

[ $failures = 0 ]
