#!/usr/bin/env bash
# tools/debian_rustc.sh DIR [PACKAGE...]: Debian's rustc 1.63, and the
# packages named, downloaded with apt-get and unpacked into DIR/root without
# installing them (DIR/root/usr/bin/rustc; its libraries need
# LD_LIBRARY_PATH=DIR/root/usr/lib/x86_64-linux-gnu), and the size of what it
# downloaded in DIR/downloaded.bytes. Needs apt-get (Debian 12).
# Used by tools/msrv_check.sh and tests/windows/check.sh.
set -euo pipefail
dir=$1
shift
cd "$dir"
apt-get download rustc libstd-rust-1.63 "$@" >download.log 2>&1 || { cat download.log >&2; exit 1; }
for d in *.deb; do dpkg -x "$d" root; done
cat ./*.deb | wc -c >downloaded.bytes  # what was downloaded, in bytes
rm -f ./*.deb
