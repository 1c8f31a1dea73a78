# Shared by scripts/run, scripts/test and scripts/bench: checks that build/
# may be written, installs the Debian packages that are missing, then
# configures and builds into build/.
set -euo pipefail
# The folder the command was typed in: scripts/run takes documents from it.
caller=$PWD
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
# CMake takes a backslash in a path for a folder separator, and cannot find
# Qt from a folder whose path holds a double quote: said before anything is
# installed or built. Spaces, apostrophes and $ are fine.
case $repo in
*'"'* | *\\*)
    echo "Kelvane cannot be built in $repo: CMake cannot build in a folder whose path holds a double quote (\")" \
        "or a backslash (\\). Move or clone the checkout to a folder without them, and run the command there." >&2
    exit 1
    ;;
esac

# apt-get and localedef need root; anyone else runs them, and nothing else,
# through sudo.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Ctrl+C reaches this script as well as the step under way. apt-get, given
# it, finishes the part of the install it is in and ends as if all had gone
# well: without this, the command would go on to the next step. It stops
# once the step under way has ended, says where, and ends as Ctrl+C ends a
# command (status 130). Ctrl+\ alike: apt-get ignores it while dpkg works,
# and bash always does.
#
# A step that runs as root (the package install above all) runs in the
# background and is waited for, so that the key is answered at once: the
# command says that it stops once the step has ended, waits for that, then
# stops. Keys meanwhile change nothing.
step="starting"
step_detail=""
step_process=""
stop_on_key() {
    trap : INT QUIT
    if [ -n "$step_process" ] && kill -0 "$step_process" 2>/dev/null; then
        printf '\n%s: the command stops once the step under way (%s) has ended%s.\n' "$1" "$step" \
            "${step_detail:+; $step_detail}" >&2
        while kill -0 "$step_process" 2>/dev/null; do
            wait "$step_process" 2>/dev/null || true
        done
    fi
    trap - INT QUIT
    printf '\nStopped by %s while %s. Run the command again to carry on from there.\n' "$1" "$step" >&2
    [ "$1" = 'Ctrl+C' ] && kill -INT $$
    exit 131
}
trap "stop_on_key 'Ctrl+C'" INT
trap 'stop_on_key "Ctrl+\\"' QUIT

# check_mount FOLDER: a folder on a file system mounted read-only or noexec
# is no matter of who owns it, and no sudo helps; on noexec the build would
# run for minutes before its first program could not start. Said before
# anything is installed or built.
check_mount() {
    local folder=$1 options where
    options=$(findmnt -n -o OPTIONS -T "$folder" 2>/dev/null) || return 0
    where=$(findmnt -n -o TARGET -T "$folder")
    case ",$options," in
    *,ro,*)
        echo "Kelvane cannot be built in $folder: it is on a file system mounted read-only (at $where)." \
            "Clone or copy the checkout to a folder you may write, and run the command there." >&2
        exit 1
        ;;
    *,noexec,*)
        echo "Kelvane cannot be built in $folder: it is on a file system mounted noexec (at $where)," \
            "where no program built there may run. Clone or copy the checkout to a folder where programs" \
            "may run (your home folder, say), and run the command there." >&2
        exit 1
        ;;
    esac
}

# A build/ made by "sudo bash scripts/..." belongs to root, and every later
# plain run would stop half-way with CMake's "Permission denied". The list
# that "sudo cmake --install build" leaves is no part of the build.
check_build_folder() {
    local blocked="" folder=$repo/build owner
    if [ -e build ]; then
        check_mount "$folder"
        blocked=$(find build ! -name 'install_manifest*.txt' \( ! -writable -o ! -readable \) -print -quit \
            2>/dev/null) || blocked=build
    else
        check_mount "$repo"
        [ -w . ] || blocked=. folder=$repo
    fi
    [ -z "$blocked" ] && return 0
    owner=$(stat -c %U "$blocked")
    # Root's only where a command was run with sudo; another user's checkout
    # is theirs to keep.
    if [ -z "$sudo" ] || [ "$owner" != root ]; then
        echo "You ($(id -un)) may not write $folder: $blocked is $owner's, with permissions $(stat -c %A "$blocked")." \
            "Make it writable, or clone the checkout to a folder you may write, then run this command again." >&2
        exit 1
    fi
    echo "You ($(id -un)) may not write $folder: $blocked belongs to $owner," \
        "most likely because a command was run with sudo. The commands call sudo themselves, where" \
        "they need root. Give the folder back, then run this command again:" >&2
    # Quoted, so that it can be typed as it stands where the path has spaces.
    echo "  sudo chown -R $(id -un): ${folder@Q}" >&2
    exit 1
}

# as_root OUTPUT COMMAND...: the command as root, through sudo where
# needed, its output added to the file OUTPUT; a step of its own (see
# stop_on_key). Its input is not the terminal: given one, sudo passes every
# key on to the command, Ctrl+C too, and this script would never see the
# Ctrl+C. The redirections are the subshell's own: the message of a Ctrl+C
# goes to the terminal, not OUTPUT. A subshell in the background still
# takes the keys (bash ignores them only for a plain command there), and
# is still in the terminal's foreground, where sudo asks for the password.
as_root() {
    local output=$1 status=0
    shift
    (
        exec >>"$output" 2>&1 </dev/null
        exec $sudo "$@"
    ) &
    step_process=$!
    wait "$step_process" || status=$?
    step_process=""
    return "$status"
}

# An install cut short (by Ctrl+C, a closed terminal) leaves packages
# unpacked but not set up, or dpkg's own work half-done, and apt-get
# installs nothing more until that is finished.
dpkg_unfinished() {
    [ -n "$(ls -A /var/lib/dpkg/updates 2>/dev/null)" ] ||
        dpkg-query -W -f='${db:Status-Abbrev}\n' 2>/dev/null | grep -q '^.[HUFWt]\|^..R'
}

# package_lock_holder: the process that holds a lock of apt's or dpkg's, if
# any: another install, or the one of a command whose terminal was closed,
# which goes on to its end. The lock files may be read by root alone, but
# /proc/locks, by all, names who holds them, by device and inode.
package_lock_holder() {
    local files
    files=$(stat -c '%Hd %Ld %i' /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock \
        /var/cache/apt/archives/lock 2>/dev/null) || true
    awk 'NR == FNR { locks[sprintf("%02x:%02x:%s", $1, $2, $3)]; next }
        $2 != "->" && ($6 in locks) { print $5; found = 1; exit }
        END { exit !found }' - /proc/locks <<<"$files" 2>/dev/null
}

# missing_of PACKAGE...: sets missing to those not installed.
missing_of() {
    missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
}

# prepare PACKAGE...: everything a command needs, before it builds: a
# build/ it may write, and every Debian package named, installed in one go.
prepare() {
    check_build_folder
    local missing holder
    missing_of "$@"
    # What another install is putting in place is not there yet, nor may it
    # be added to meanwhile.
    if [ ${#missing[@]} -gt 0 ] && holder=$(package_lock_holder); then
        step="waiting for another install of Debian packages to end"
        echo "Another install of Debian packages is under way (process $holder" \
            "$(cat "/proc/$holder/comm" 2>/dev/null)): waiting for it to end"
        while package_lock_holder >/dev/null; do sleep 1; done
        missing_of "$@"
    fi
    [ ${#missing[@]} -eq 0 ] && return 0
    local s=${sudo:+sudo } finish="" hint
    hint="${s}apt-get update && ${s}apt-get install --no-install-recommends ${missing[*]}"
    if dpkg_unfinished; then
        finish="dpkg --configure -a, apt-get install --fix-broken --no-remove"
        hint="${s}dpkg --configure -a; ${s}apt-get install --fix-broken --no-remove && $hint"
    fi
    if [ -n "$sudo" ] && ! command -v sudo >/dev/null; then
        echo "Kelvane needs these Debian packages, and sudo is not installed to install them: ${missing[*]}" >&2
        echo "Have someone with root install them, then run this command again:" >&2
        echo "  ${hint//sudo /}" >&2
        exit 1
    fi
    mkdir -p build
    local log=$repo/build/debian-packages.log
    local apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -qq)
    step="installing the Debian packages"
    step_detail="apt-get first finishes the part of the install it is in"
    echo "Installing the Debian packages that are missing${sudo:+ (through sudo)}: ${missing[*]}; apt-get's output goes to $log"
    : >"$log"
    # The package lists first: the one step that asks for sudo's password
    # where it is asked, and works whatever state dpkg is in.
    as_root "$log" "${apt_get[@]}" update || install_failed "$log" "$hint" "${missing[@]}"
    if [ -n "$finish" ]; then
        echo "dpkg has an install left unfinished: finishing it first ($finish)"
        step="finishing the install that dpkg had left unfinished"
        # dpkg sets up what it can; apt-get brings what the rest still
        # lacks, and removes nothing.
        as_root "$log" env DEBIAN_FRONTEND=noninteractive dpkg --configure -a || true
        as_root "$log" "${apt_get[@]}" install -y --no-install-recommends --fix-broken --no-remove ||
            install_failed "$log" "$hint" "${missing[@]}"
        step="installing the Debian packages"
    fi
    # Only what is named: recommended packages (a GTK theme for Qt, among
    # others) are no part of building, running or testing Kelvane.
    as_root "$log" "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}" ||
        install_failed "$log" "$hint" "${missing[@]}"
    step_detail=""
}

# install_failed LOG HINT PACKAGE...: the end of apt-get's output, and what to type.
install_failed() {
    local log=$1 hint=$2
    shift 2
    echo "--- the end of $log:" >&2
    tail -n 25 "$log" >&2
    echo "Kelvane could not install these Debian packages: $*" >&2
    echo "Install them${sudo:+, or have someone with sudo install them}, then run this command again:" >&2
    echo "  $hint" >&2
    exit 1
}

# build/ keeps the generator it was first configured with, and cmake stops
# where it is given another: a build/ of the README's plain cmake build is
# built with make, and these commands go on with it (and with the build type
# it has). A new build/ is Ninja's, in Release; make's where the checkout's
# path holds a $, which Ninja's files take for their own and CMake's moc step
# writes there as it is, so that every build would start over.
generator=Ninja
case $repo in *'$'*) generator='Unix Makefiles' ;; esac
if [ -f build/CMakeCache.txt ]; then
    generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' build/CMakeCache.txt 2>/dev/null) || true
fi
case $generator in
Ninja) build_tool=ninja-build ;;
'Unix Makefiles')
    build_tool=make
    # make alone builds one target at a time.
    export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
    ;;
'') build_tool=ninja-build ;; # build/ unreadable: check_build_folder says why
*)
    echo "$repo/build was configured with CMake's generator \"$generator\"; these commands build with Ninja," \
        "or with Unix Makefiles where the README's plain cmake build made build/. Remove build/, then run" \
        "this command again:" >&2
    echo "  rm -rf ${repo@Q}/build" >&2
    exit 1
    ;;
esac
BUILD_PACKAGES=(cmake "$build_tool" g++ qt6-base-dev fonts-dejavu-core)
# Without a display, the program runs on a virtual one.
DISPLAY_PACKAGES=(xvfb xauth)
# The installed tree is checked with the desktop's own tools; file access is
# tested with ACLs, failed steps with strace, a file system that caches what
# it knows of files (as NFS does) with bindfs, and the look with a
# third-party Qt style.
TEST_PACKAGES=(libbenchmark-dev python3-numpy poppler-utils "${DISPLAY_PACKAGES[@]}" locales
               desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl acl adwaita-qt6 strace
               bindfs)

# configure_build OPTION...: configures build/ with the given cmake options;
# a new one with $generator, in Release. "cmake --build" then takes its number of
# jobs from CMAKE_BUILD_PARALLEL_LEVEL where it is set, else Ninja's own
# default: no --parallel, which would override it.
configure_build() {
    step="configuring the build"
    local new=()
    [ -f build/CMakeCache.txt ] || new=(-G "$generator" -DCMAKE_BUILD_TYPE=Release)
    cmake -S . -B build "${new[@]}" "$@" >/dev/null
}

# One test reads and writes numbers under a comma-decimal C locale.
comma_locale() {
    locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$' && return 0
    local make=(localedef -i de_DE -f UTF-8 de_DE.UTF-8)
    if [ -z "$sudo" ] || command -v sudo >/dev/null; then
        echo "Making the de_DE.UTF-8 locale for the comma-decimal test${sudo:+ (through sudo)}"
        step="making the de_DE.UTF-8 locale"
        # localedef may warn and fail where the locale is still made.
        as_root /dev/null "${make[@]}" || true
        locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$' && return 0
    fi
    echo "Note: the de_DE.UTF-8 locale could not be made (${sudo:+sudo }${make[*]});" \
        "the comma-decimal test checks Qt's locale only."
}
