# Shared by scripts/run, scripts/test and scripts/bench: checks that build/
# may be written, installs the Debian packages that are missing, then
# configures and builds into build/.
set -euo pipefail
# The folder the command was typed in: scripts/run takes documents from it.
caller=$PWD
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

# apt-get and localedef need root; anyone else runs them, and nothing else,
# through sudo.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# A build/ made by "sudo bash scripts/..." belongs to root, and every later
# plain run would stop half-way with CMake's "Permission denied". The list
# that "sudo cmake --install build" leaves is no part of the build.
check_build_folder() {
    local blocked="" folder=$repo/build
    if [ -e build ]; then
        blocked=$(find build ! -name 'install_manifest*.txt' \( ! -writable -o ! -readable \) -print -quit \
            2>/dev/null) || blocked=build
    elif [ ! -w . ]; then
        blocked=. folder=$repo
    fi
    [ -z "$blocked" ] && return 0
    echo "You ($(id -un)) may not write $folder: $blocked belongs to $(stat -c %U "$blocked")," \
        "most likely because a command was run with sudo. The commands call sudo themselves, where" \
        "they need root. Give the folder back, then run this command again:" >&2
    # Quoted, so that it can be typed as it stands where the path has spaces.
    echo "  sudo chown -R $(id -un): ${folder@Q}" >&2
    exit 1
}

# prepare PACKAGE...: everything a command needs, before it builds: a
# build/ it may write, and every Debian package named, installed in one go.
prepare() {
    check_build_folder
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local hint="${sudo:+sudo }apt-get update && ${sudo:+sudo }apt-get install --no-install-recommends ${missing[*]}"
    if [ -n "$sudo" ] && ! command -v sudo >/dev/null; then
        echo "Kelvane needs these Debian packages, and sudo is not installed to install them: ${missing[*]}" >&2
        echo "Have someone with root install them, then run this command again:" >&2
        echo "  ${hint//sudo /}" >&2
        exit 1
    fi
    mkdir -p build
    local log=$repo/build/debian-packages.log
    echo "Installing the Debian packages that are missing${sudo:+ (through sudo)}: ${missing[*]}; apt-get's output goes to $log"
    # Only what is named: recommended packages (a GTK theme for Qt, among
    # others) are no part of building, running or testing Kelvane.
    if ! { $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
        >"$log" 2>&1; then
        echo "--- the end of $log:" >&2
        tail -n 25 "$log" >&2
        echo "Kelvane could not install these Debian packages: ${missing[*]}" >&2
        echo "Install them${sudo:+, or have someone with sudo install them}, then run this command again:" >&2
        echo "  $hint" >&2
        exit 1
    fi
}

BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev fonts-dejavu-core)
# Without a display, the program runs on a virtual one.
DISPLAY_PACKAGES=(xvfb xauth)
# The installed tree is checked with the desktop's own tools; file access is
# tested with ACLs, and the look with a third-party Qt style.
TEST_PACKAGES=(libbenchmark-dev python3-numpy poppler-utils "${DISPLAY_PACKAGES[@]}" locales
               desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl acl adwaita-qt6 strace)

# configure_build OPTION...: configures build/ with the given cmake options.
# "cmake --build" then takes its number of jobs from CMAKE_BUILD_PARALLEL_LEVEL
# where it is set, else Ninja's own default: no --parallel, which would
# override it.
configure_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

# One test reads and writes numbers under a comma-decimal C locale.
comma_locale() {
    locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$' && return 0
    local make=(localedef -i de_DE -f UTF-8 de_DE.UTF-8)
    if [ -z "$sudo" ] || command -v sudo >/dev/null; then
        echo "Making the de_DE.UTF-8 locale for the comma-decimal test${sudo:+ (through sudo)}"
        # localedef may warn and fail where the locale is still made.
        $sudo "${make[@]}" >/dev/null 2>&1 || true
        locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$' && return 0
    fi
    echo "Note: the de_DE.UTF-8 locale could not be made (${sudo:+sudo }${make[*]});" \
        "the comma-decimal test checks Qt's locale only."
}
