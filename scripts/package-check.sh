#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as a desktop would take it:
#   - a staging install holds every file, and the package holds the same ones;
#   - desktop-file-validate, appstreamcli validate --no-net and update-mime-database accept
#     the installed entry, metainfo and MIME package; man reads the man page without a warning;
#   - lintian reports no error (its warnings are shown);
#   - the package installs here with apt, printdesk --version and --home H list run, the scan
#     and MySQL modules load from the package's library folder, a .pdt file is of the template
#     type and opens with the program, and removing it leaves nothing.
# Runs as root (CI) or with sudo. Installs the tools it needs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/build-package"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/install-deps.sh" desktop-file-utils appstream lintian shared-mime-info \
    xdg-utils libfile-mimeinfo-perl man-db file
bash "$top/scripts/package.sh"
deb=$(ls "$out"/printdesk_*.deb)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(sed -n 's/^project(printdesk VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
work=$(mktemp -d)
installed=0
cleanup() {
    # A check that failed half-way does not leave the package on the machine.
    if [ $installed -eq 1 ]; then
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq printdesk >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "package-check: $*" >&2
    exit 1
}

dpkg-deb -f "$deb" Package Version Depends Recommends
echo "== staging install"
DESTDIR="$work/stage" cmake --install "$out" --prefix /usr >/dev/null
expected=(
    usr/bin/printdesk
    "usr/lib/$multiarch/printdesk/printdesk-scan.so"
    "usr/lib/$multiarch/printdesk/printdesk-mysql.so"
    usr/share/printdesk/mb.db
    usr/share/printdesk/sys.ini
    usr/share/printdesk/help.txt
    usr/share/applications/cn.lanzhou.printdesk.desktop
    usr/share/metainfo/cn.lanzhou.printdesk.metainfo.xml
    usr/share/mime/packages/cn.lanzhou.printdesk.xml
    usr/share/icons/hicolor/scalable/apps/cn.lanzhou.printdesk.svg
    usr/share/icons/hicolor/scalable/mimetypes/application-x-printdesk-template.svg
    usr/share/man/man1/printdesk.1.gz
    usr/share/doc/printdesk/copyright
    usr/share/doc/printdesk/changelog.gz
    usr/share/lintian/overrides/printdesk
)
for size in 48 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/cn.lanzhou.printdesk.png"
               "usr/share/icons/hicolor/${size}x${size}/mimetypes/application-x-printdesk-template.png")
done
for f in "${expected[@]}"; do
    [ -s "$work/stage/$f" ] || fail "the staging install lacks $f"
done
for size in 48 128 256; do
    for png in "$work"/stage/usr/share/icons/hicolor/${size}x${size}/*/*.png; do
        file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not $size px"
    done
done
(cd "$work/stage" && find . -type f | sed 's|^\./||' | sort) >"$work/staged"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/staged" || fail "the staging install holds other files"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' | sort >"$work/packaged"
diff -u "$work/staged" "$work/packaged" || fail "the package holds other files than the install"
echo "${#expected[@]} files, the same in the package"

echo "== desktop entry, metainfo, MIME package, man page"
desktop-file-validate "$work/stage/usr/share/applications/cn.lanzhou.printdesk.desktop"
appstreamcli validate --no-net "$work/stage/usr/share/metainfo/cn.lanzhou.printdesk.metainfo.xml"
mkdir -p "$work/mime/packages"
cp "$work/stage/usr/share/mime/packages/cn.lanzhou.printdesk.xml" "$work/mime/packages/"
XDG_DATA_HOME="$work" update-mime-database "$work/mime" 2>"$work/mime.err" || true
[ ! -s "$work/mime.err" ] || { cat "$work/mime.err"; fail "update-mime-database complained"; }
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$work/stage/usr/share/man/man1/printdesk.1.gz" 2>"$work/man.err" >/dev/null
[ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "the man page has warnings"; }
echo "all valid"

echo "== lintian"
status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian" || echo "no tags"
[ $status -eq 0 ] || fail "lintian reports errors"

echo "== install, run, remove"
installed=1
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --reinstall "$deb" >/dev/null
got=$(/usr/bin/printdesk --version)
[ "$got" = "printdesk $version" ] || fail "printdesk --version says '$got', not 'printdesk $version'"
echo "$got"
mkdir -p "$work/home/data"
cp /usr/share/printdesk/mb.db "$work/home/data/mb.db"
/usr/bin/printdesk --home "$work/home" list >"$work/list" || fail "printdesk --home H list failed"
[ ! -s "$work/list" ] || fail "the delivered database is not empty"
echo "printdesk --home H list: the delivered database, empty"
# The program opens its modules only for a scan or a MySQL source: a search for writing places
# on a template without a picture, and a MySQL source with no server, fail on their own grounds.
/usr/bin/printdesk --home "$work/home" add-sample >/dev/null || fail "printdesk add-sample failed"
QT_QPA_PLATFORM=offscreen /usr/bin/printdesk --home "$work/home" find-fields MB001 \
    >/dev/null 2>"$work/scan.err" || true
! grep -q '无法加载' "$work/scan.err" || { cat "$work/scan.err"; fail "the scan module did not load"; }
QT_QPA_PLATFORM=offscreen /usr/bin/printdesk --home "$work/home" print MB001 --pdf "$work/m.pdf" \
    --data 'mysql://nobody@127.0.0.1:1/none?table=t' >/dev/null 2>"$work/mysql.err" || true
grep -q '无法连接数据库' "$work/mysql.err" && ! grep -q '无法加载' "$work/mysql.err" ||
    { cat "$work/mysql.err"; fail "the MySQL module did not load"; }
echo "the scan and MySQL modules load from /usr/lib/$multiarch/printdesk"
# A first start without a home lays it out from share/printdesk.
mkdir "$work/user"
HOME="$work/user" /usr/bin/printdesk list >/dev/null || fail "a first start without a home failed"
cmp -s "$work/user/.local/share/printdesk/ini/sys.ini" /usr/share/printdesk/sys.ini ||
    fail "a first start did not lay out ini/sys.ini"
# The installed MIME database tells a template file by its content, without the .pdt name:
# the SQLite header and the application id "PDT1" at offset 68.
{ printf 'SQLite format 3\000'; head -c 52 /dev/zero; printf 'PDT1'; head -c 28 /dev/zero; } \
    >"$work/template"
# xdg-mime as on a desktop without its own tools, and no user's own choices.
mkdir -p "$work/xdg-config" "$work/xdg-data"
xdg() { XDG_CURRENT_DESKTOP=X-Generic XDG_CONFIG_HOME="$work/xdg-config" \
    XDG_DATA_HOME="$work/xdg-data" xdg-mime "$@"; }
type=$(xdg query filetype "$work/template")
[ "$type" = application/x-printdesk-template ] || fail "a template file is taken for $type"
type=$(xdg query filetype "$work/home/data/mb.db")
[ "$type" = application/vnd.sqlite3 ] || fail "a template database is taken for $type"
app=$(xdg query default application/x-printdesk-template)
[ "$app" = cn.lanzhou.printdesk.desktop ] || fail "template files open with '$app'"
echo "template files open with $app"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq printdesk >/dev/null
installed=0
! dpkg-query -W printdesk >/dev/null 2>&1 || fail "printdesk is still installed"
while read -r f; do
    [ ! -e "/$f" ] || fail "/$f is left after removal"
done <"$work/packaged"
[ ! -d /usr/share/printdesk ] || fail "/usr/share/printdesk is left after removal"
echo "removed; nothing left"
echo "package-check: $(basename "$deb") passed"
