#!/usr/bin/env bash
# Builds the Debian package build-package/printdesk_VERSION_ARCH.deb with CPack: the program
# with Debian's build flags, installed under /usr, its library dependencies from
# dpkg-shlibdeps. Installs what is missing first. Install it with
#   sudo apt install ./build-package/printdesk_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/build-package"
bash "$top/scripts/install-deps.sh"
# The release date in the metainfo and the changelog is the last commit's.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Only what the package holds is built: no tests, no benchmarks.
cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$out" -j"$(nproc)" --target package_payload
rm -f "$out"/printdesk_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/printdesk_*.deb
