#!/bin/sh
# Installs Kelvane into a temporary prefix and checks that the desktop knows
# it there: the desktop entry, the AppStream metadata, the game document type
# and the application that the MIME lookup offers for it.
# Usage: installed_tree.sh BUILD_DIR APP_ID
set -eu
build=$1
id=$2

for tool in desktop-file-validate update-desktop-database appstreamcli update-mime-database xdg-mime mimetype; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (desktop-file-utils, appstream, shared-mime-info, xdg-utils, libfile-mimeinfo-perl)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# build/install_manifest.txt lists what the user's own install put where,
# for uninstalling: this install is named for its component, so that its
# list goes into a file of its own.
manifest() { cksum "$build/install_manifest.txt" 2>/dev/null || echo none; }
before=$(manifest)
cmake --install "$build" --component Unspecified --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
entry=$prefix/share/applications/$id.desktop
key() { sed -n "s/^$1=//p" "$entry"; }

[ -x "$prefix/bin/kelvane" ] || fail "bin/kelvane not installed"
[ -f "$entry" ] || fail "no desktop entry $id.desktop"
[ "$(manifest)" = "$before" ] || fail "the test's install replaced build/install_manifest.txt"
# Hints too: two main categories would show the entry twice in a menu.
validation=$(desktop-file-validate "$entry" 2>&1) && [ -z "$validation" ] || fail "desktop-file-validate: $validation"
[ "$(key Exec)" = "kelvane %F" ] || fail "Exec=$(key Exec)"
[ "$(key MimeType)" = "application/vnd.kelvane;" ] || fail "MimeType=$(key MimeType)"
[ "$(key Icon)" = "$id" ] || fail "Icon=$(key Icon)"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no icon $id.svg"
for size in 16 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    [ -f "$png" ] || fail "no ${size}x$size icon $id.png"
    # The PNG header's width and height, big-endian at bytes 16 and 20.
    [ "$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ')" = " $size $size" ] ||
        fail "the ${size}x$size icon is not $size pixels square"
done
[ -f "$prefix/share/mime/packages/$id.xml" ] || fail "no MIME package $id.xml"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream metadata $id.metainfo.xml"
grep -q "<id>$id</id>" "$metainfo" || fail "AppStream id is not $id"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

# The install brought the caches up to date. What a file manager asks, with
# only the system's and our data folders.
[ -f "$prefix/share/mime/mime.cache" ] || fail "update-mime-database did not run at install"
[ -f "$prefix/share/applications/mimeinfo.cache" ] || fail "update-desktop-database did not run at install"
mkdir -p "$work/home"
printf 'a game\n' >"$work/home/Prisoner's Dilemma.kvg"
lookup() {
    env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
        XDG_CONFIG_HOME="$work/home/config" XDG_DATA_DIRS="$prefix/share:/usr/share" \
        xdg-mime query "$@"
}
type=$(lookup filetype "$work/home/Prisoner's Dilemma.kvg")
[ "$type" = "application/vnd.kelvane" ] || fail "xdg-mime names the game document \"$type\""
app=$(lookup default application/vnd.kelvane)
[ "$app" = "$id.desktop" ] || fail "xdg-mime offers \"$app\" for the game document type"
comment=$(env XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/home/data" mimetype --brief --describe "$work/home/Prisoner's Dilemma.kvg")
[ "$comment" = "Kelvane game" ] || fail "the game document type is described as \"$comment\""
echo "PASS: $type ($comment) opens with $app"
