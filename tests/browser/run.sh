#!/bin/bash
# The page's browser tests in Debian's headless Chromium:
#   page_test.py  against webapi serve on a file-only root (any user)
#   history_test.py  the lease history on the page, on such a root
#   session_test.py  sessions, sign-in and the Host and Origin rules, likewise
#   token_test.py  named tokens and their scopes, likewise
#   options_test.py  the DHCP options in the settings, likewise
#   netboot_test.py  network boot by architecture in the settings, likewise
#   reservations_test.py  reservations' notes and lease times, likewise
#   live_test.py  inside the simulator's namespaces, with real dnsmasq and
#                 udhcpc (root only; run it, like the end-to-end test, under
#                 flock /tmp/orva-e2e.lock)
#
#   tests/browser/run.sh [BUILD_DIR]
#
# Exit 0 when all passed, 1 when one failed, 77 with a SKIP line when
# Chromium, chromedriver or Selenium are missing (under CI=true that fails).
set -u
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd -P)
repo=$(cd "$here/../.." && pwd -P)
build_dir=${1:-${ORVA_BUILD_DIR:-$repo/build}}
case $build_dir in /*) ;; *) build_dir=$PWD/$build_dir ;; esac
export ORVA_BUILD_DIR=$build_dir
export PATH="$PATH:/usr/sbin:/sbin"
# Chromium keeps its temporary profile under HOME, which CI may not set.
export HOME=${HOME:-/tmp}
# Debian's Python, which python3-selenium is installed for.
python=/usr/bin/python3

missing=
command -v chromium >/dev/null 2>&1 || missing="$missing chromium"
command -v chromedriver >/dev/null 2>&1 || missing="$missing chromedriver"
"$python" -c 'import selenium' 2>/dev/null || missing="$missing python3-selenium"
if [ -n "$missing" ]; then
    if [ "${CI:-}" = true ]; then
        printf 'FAIL: not installed:%s (scripts/install-deps)\n' "$missing"
        exit 1
    fi
    printf 'SKIP: not installed:%s (scripts/install-deps)\n' "$missing"
    exit 77
fi
[ -x "$build_dir/webapi" ] || { printf 'FAIL: no %s/webapi: build first\n' "$build_dir"; exit 1; }

status=0
"$python" "$here/page_test.py" || status=1
"$python" "$here/history_test.py" || status=1
"$python" "$here/session_test.py" || status=1
"$python" "$here/token_test.py" || status=1
"$python" "$here/options_test.py" || status=1
"$python" "$here/netboot_test.py" || status=1
"$python" "$here/reservations_test.py" || status=1
"$python" "$here/dns_test.py" || status=1

if [ "$(id -u)" -eq 0 ] && ip netns list >/dev/null 2>&1; then
    app=orva-page-app cli=orva-page-cli port=8491
    root=$(mktemp -d /tmp/orva-page-live.XXXXXX) && rmdir "$root"
    sim() { ORVA_SIM_APP_NS=$app ORVA_SIM_CLIENT_NS=$cli "$repo/standin/scripts/orva-sim" "$@"; }
    # Namespaces a killed run left behind.
    sim down --root "$root" >/dev/null 2>&1
    if sim up --root "$root" --webapi "$build_dir/webapi" --port "$port" >/dev/null; then
        # The browser runs inside the appliance's namespace, where the
        # server listens on loopback.
        ORVA_LIVE_ROOT=$root ORVA_LIVE_PORT=$port ORVA_SIM_APP_NS=$app ORVA_SIM_CLIENT_NS=$cli \
            ip netns exec "$app" "$python" "$here/live_test.py" || status=1
    else
        printf 'FAIL: the simulator did not come up\n'
        status=1
    fi
    sim down --root "$root" >/dev/null
else
    printf 'SKIP: live page tests (they need root and network namespaces)\n'
fi
exit "$status"
