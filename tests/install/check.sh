#!/usr/bin/env bash
# Installs the build into a scratch prefix and calls the installed host, so
# that an install rule that leaves out a library or breaks the host's search
# for the module beside it fails here.
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
dir=$(dirname "$(find "$scratch/prefix" -name webapi -type f)")
for f in webapi libdhcpserver.so dhcp-lease-event scripts/orva-sim scripts/rc.network scripts/dhcp-lease-writer; do
    [ -e "$dir/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
mkdir -p "$scratch/root/etc/orva" "$scratch/root/etc/dhcpd"
echo 'eth0 0' >"$scratch/root/etc/orva/interfaces"
# No LD_LIBRARY_PATH: the installed files must find each other.
reply=$(env -u LD_LIBRARY_PATH ORVA_ROOT="$scratch/root" "$dir/webapi" call ORVA.Core.Network.DHCPServer.PXE 2 list)
expected='{"success": true, "data": {"pxeList":[{"bootloader":"","dns":"","enable":false,"endip":"","gateway":"","ifname":"eth0","netmask":"","startip":""}]}}'
if [ "$reply" != "$expected" ]; then
    echo "installed host replied: $reply" >&2
    exit 1
fi
