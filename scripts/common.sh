# Shared by scripts/run, scripts/test and scripts/bench: installs the Debian
# packages that are missing, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    # Only what is named: recommended packages (a GTK theme for Qt, among
    # others) are no part of building, running or testing Kelvane.
    if ! { $sudo apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; }; then
        echo "Kelvane could not install these Debian packages: ${missing[*]}" >&2
        echo "Install them (apt-get install ${missing[*]}) and run this command again." >&2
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
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 ||
        echo "Note: the de_DE.UTF-8 locale could not be made; the comma-decimal test checks Qt's locale only."
}
