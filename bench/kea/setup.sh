#!/bin/sh
# Installs Debian's Kea DHCPv4 server and control agent for the side-by-side
# benchmark (bench/kea/run.sh), and makes sure that neither the packages'
# start-up scripts nor their units leave a Kea serving the machine's network:
# run.sh starts its own Kea, in a network namespace of its own, on a root of
# its own. Not a dependency of the project (CI does not install it).
# Safe to run again: it installs only what is missing and stops whatever runs.
#
#   sh bench/kea/setup.sh
set -eu

packages="kea-dhcp4-server kea-ctrl-agent"
units="kea-dhcp4-server kea-ctrl-agent kea-dhcp6-server kea-dhcp-ddns-server"

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

if [ -n "$missing" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "setup.sh: run as root to install:$missing" >&2; exit 1; }
    # The packages' scripts would start the daemons on the host's network;
    # a policy that refuses every start keeps them down while they install
    # (an existing policy is left as it is).
    policy=/usr/sbin/policy-rc.d
    made_policy=no
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' >"$policy"
        chmod 755 "$policy"
        made_policy=yes
    fi
    # shellcheck disable=SC2086 # one word per package
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing || {
        [ "$made_policy" = no ] || rm -f "$policy"
        exit 1
    }
    [ "$made_policy" = no ] || rm -f "$policy"
fi

# Whatever the packages or an earlier boot started: stopped, and kept from
# starting at the next boot (systemd's links and the init scripts' both).
for u in $units; do
    [ -e "/lib/systemd/system/$u.service" ] || [ -e "/etc/init.d/$u" ] || continue
    if [ -d /run/systemd/system ]; then
        systemctl stop "$u.service" >/dev/null 2>&1 || true
    elif [ -x "/etc/init.d/$u" ]; then
        "/etc/init.d/$u" stop >/dev/null 2>&1 || true
    fi
    systemctl disable "$u.service" >/dev/null 2>&1 || true
    [ ! -e "/etc/init.d/$u" ] || update-rc.d "$u" disable >/dev/null 2>&1 || true
done
# A Kea on the packages' own configuration that is still up (started by
# hand, or by an init system this script does not know) is reported, not
# killed: whoever started it decides.
for prog in kea-dhcp4 kea-ctrl-agent kea-dhcp6 kea-dhcp-ddns; do
    for pid in $(pgrep -x "$prog" 2>/dev/null || true); do
        if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "/etc/kea/"; then
            echo "setup.sh: $prog (process $pid) runs on /etc/kea; stop it before benchmarking" >&2
            exit 1
        fi
    done
done

command -v kea-dhcp4 >/dev/null && command -v kea-ctrl-agent >/dev/null
echo "Kea $(kea-dhcp4 -v) ready (no Kea service runs)"
