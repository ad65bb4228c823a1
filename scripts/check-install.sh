#!/bin/sh
# Checks Muralo32 as a user gets it: the desktop files validate; an install
# with DESTDIR and a prefix gives a program that changes a wallpaper with no
# display, finds its shipped files and turns start at login on and off; the
# Debian package lists its files and dependencies, and its unpacked copy
# runs too.   usage: check-install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "check-install: $*" >&2
    exit 1
}
step() { echo "check-install: $*"; }

# Scratch user folders: the checks never touch the user's own.
home="$work/home"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset temp DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP

step "validating the desktop entry, metainfo, file type and manual page"
desktop-file-validate "$src/dist/muralo32.desktop" || fail "desktop entry not valid"
for m in "$build"/dist/*.metainfo.xml "$build"/dist/check/*.metainfo.xml; do
    appstreamcli validate --no-net "$m" >"$work/appstream.txt" 2>&1 ||
        fail "metainfo $m: $(cat "$work/appstream.txt")"
done
xmllint --noout "$src/dist/muralo32-mime.xml" || fail "file type not well-formed"
man_warnings=$(MANWIDTH=80 man --warnings -l "$src/dist/muralo32.1" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "manual page: $man_warnings"

demo="$work/demo"
"$build/tools/muralo32-demo" "$demo" >/dev/null || fail "no demo queue"
queue="$demo/Demo.qu2"

# Runs one installed copy (bin folder $1): a headless change, then the
# shipped files seen from beside it.
check_copy() {
    bin=$1
    share=$(realpath "$bin/../share")
    rm -rf "$TMPDIR"/* "$XDG_DATA_HOME"/* "$XDG_CONFIG_HOME"/*
    "$bin/muralo32" --change "$queue" --screen 800x600 --desktop file ||
        fail "$bin/muralo32 made no change"
    [ -n "$(ls "$TMPDIR")" ] || fail "$bin/muralo32 painted nothing into $TMPDIR"
    cp "$build/tools/asset-probe" "$bin/"
    names=""
    [ -d "$src/assets" ] && names=$(cd "$src/assets" && find . -type f | sed 's|^\./||')
    if [ -z "$names" ]; then
        # Nothing shipped yet: a file placed there shows the lookup works.
        mkdir -p "$share/muralo32" && echo probe >"$share/muralo32/probe.txt"
        names=probe.txt
    fi
    for name in $names; do
        found=$("$bin/asset-probe" "$name")
        [ "$found" = "$share/muralo32/$name" ] ||
            fail "$bin: $name found at '$found', not in $share/muralo32"
    done
    rm "$bin/asset-probe"
}

# Run from the build tree, the program finds the source tree's assets.
if [ -d "$src/assets" ]; then
    for name in $(cd "$src/assets" && find . -type f | sed 's|^\./||'); do
        found=$("$build/tools/asset-probe" "$name")
        [ "$found" = "$src/assets/$name" ] || fail "from the build tree $name is found at '$found'"
    done
fi

step "installing with DESTDIR and a prefix"
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /opt/muralo32 >/dev/null
root="$stage/opt/muralo32"
for f in bin/muralo32 share/applications/muralo32.desktop \
    share/icons/hicolor/scalable/apps/muralo32.svg share/icons/hicolor/16x16/apps/muralo32.png \
    share/icons/hicolor/256x256/apps/muralo32.png share/mime/packages/muralo32.xml \
    share/man/man1/muralo32.1.gz share/doc/muralo32/LICENSE; do
    [ -f "$root/$f" ] || fail "not installed: $f"
done
ls "$root"/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no metainfo installed"
if [ -d "$src/assets" ] && [ -n "$(find "$src/assets" -type f)" ]; then
    [ -d "$root/share/muralo32" ] || fail "the assets are not installed"
fi
check_copy "$root/bin"

step "file type and menu entry as a desktop sees them"
update-mime-database "$root/share/mime" || fail "update-mime-database refused the file type"
cp "$queue" "$work/no-extension"
for f in "$queue" "$work/no-extension"; do
    type=$(XDG_DATA_DIRS="$root/share" gio info -a standard::content-type "$f" 2>/dev/null |
        sed -n 's/^ *standard::content-type: //p')
    [ "$type" = application/x-muralo32-queue ] || fail "$f is seen as '$type'"
done
update-desktop-database "$root/share/applications"
grep -q '^application/x-muralo32-queue=muralo32.desktop;$' "$root/share/applications/mimeinfo.cache" ||
    fail "queue files do not open in the program"

step "start at login on and off"
entry="$XDG_CONFIG_HOME/autostart/muralo32.desktop"
"$root/bin/muralo32" --autostart on || fail "--autostart on failed"
desktop-file-validate "$entry" || fail "autostart entry not valid"
grep -qx "Exec=$(realpath "$root/bin/muralo32")" "$entry" || fail "autostart entry runs another program"
"$root/bin/muralo32" --autostart off || fail "--autostart off failed"
[ ! -e "$entry" ] || fail "autostart entry left behind"

step "building the Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.txt" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.txt")"
deb=$(ls "$work"/pkg/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6multimedia6 libx11-6 libjpeg62-turbo libimagequant0 libtiff6 \
    libdeflate0 libc6 libwebp7 libwebpdemux2 libheif1 libavif15 libjxl0.7 qt6-image-formats-plugins; do
    echo "$depends" | grep -q "\\b$d\\b" || fail "the package does not depend on $d: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for d in qt6-wayland libglib2.0-bin; do
    echo "$recommends" | grep -q "\\b$d\\b" || fail "the package does not recommend $d: $recommends"
done
dpkg-deb -f "$deb" Suggests | grep -q "\\bswaybg\\b" || fail "the package does not suggest swaybg"
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files.txt"
for f in usr/bin/muralo32 usr/share/applications/muralo32.desktop \
    usr/share/icons/hicolor/scalable/apps/muralo32.svg usr/share/icons/hicolor/48x48/apps/muralo32.png \
    usr/share/mime/packages/muralo32.xml usr/share/man/man1/muralo32.1.gz; do
    grep -qx "\./$f" "$work/files.txt" || fail "$f is not in the package"
done
grep -q '^\./usr/share/metainfo/.*\.metainfo\.xml$' "$work/files.txt" || fail "no metainfo in the package"
dpkg-deb -e "$deb" "$work/control"
for s in postinst postrm; do
    [ -x "$work/control/$s" ] && sh -n "$work/control/$s" || fail "$s missing or broken"
done

step "running the unpacked package"
dpkg -x "$deb" "$work/root"
check_copy "$work/root/usr/bin"
step "all good"
