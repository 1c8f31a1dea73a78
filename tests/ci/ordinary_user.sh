#!/usr/bin/env bash
# .ci/ordinary-user on a checkout of its own, whose one test only waits,
# stopped as a CI runner stops a job: SIGTERM, then SIGKILL 10 s later. A
# second run, started while the first one runs and ends, waits for it, so
# it does not take the first run's user for build/'s owner. Afterwards
# build/ is its owner's again, and the users, their processes and their
# ACL entries are gone.
# Usage: ordinary_user.sh SOURCE_DIR. Needs root; skipped (77) without.
set -euo pipefail
source=$1
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making a user needs root"; exit 77; }
for tool in useradd runuser setfacl ctest; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool here"; exit 77; }
done

work=$(mktemp -d)
runs=()
fail() { echo "FAIL: $*"; exit 1; }
# users_processes UID: the living processes of UID.
users_processes() {
    local p key real effective rest state
    for p in /proc/[0-9]*; do
        state="" real="" effective=""
        while read -r key real effective rest; do
            case $key in
            State:) state=$real ;;
            Uid:) break ;;
            esac
        done 2>/dev/null <"$p/status" || continue
        if [ "$state" != Z ] && { [ "$real" = "$1" ] || [ "$effective" = "$1" ]; }; then
            echo "${p#/proc/}"
        fi
    done
}
# What a run that failed here left goes too.
cleanup() {
    local run uid home
    for run in "${runs[@]}"; do
        kill -KILL "$run" 2>/dev/null || true
        if uid=$(id -u "kelvane-ci-$run" 2>/dev/null); then
            # shellcheck disable=SC2046 # one id a word
            kill -KILL $(users_processes "$uid") 2>/dev/null || true
            home=$(getent passwd "kelvane-ci-$run" | cut -d: -f6)
            case $home in /tmp/kelvane-ordinary-user.?*/home) rm -rf "${home%/home}" ;; esac
            userdel -f "kelvane-ci-$run" 2>/dev/null || true
        fi
        groupdel "kelvane-ci-$run" 2>/dev/null || true
        groupdel "kelvane-ci-$run-team" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The checkout: the script, and a build/ of a developer who is not root.
repo=$work/checkout
mkdir -p "$repo/.ci" "$repo/build/sub"
cp "$source/.ci/ordinary-user" "$repo/.ci/"
echo 'add_test(waits /bin/sleep 600)' >"$repo/build/CTestTestfile.cmake"
owner=4242:4242
chown -R "$owner" "$repo/build"

start() {
    bash "$repo/.ci/ordinary-user" >"$work/$1.log" 2>&1 &
    runs+=($!)
}
# The user's test runs.
testing() {
    local uid
    uid=$(id -u "kelvane-ci-$1" 2>/dev/null) && [ -n "$(users_processes "$uid")" ]
}
wait_for() {
    local tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || fail "waited a minute for: $*"
        sleep 0.1
    done
}
# As a runner stops a job that it cancels.
stop() {
    local run=$1 waited=0
    kill -TERM "$run"
    while kill -0 "$run" 2>/dev/null && [ "$waited" -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -KILL "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
}

start first
first=${runs[0]}
wait_for testing "$first"
start second
second=${runs[1]}
sleep 2
stop "$first"
wait_for testing "$second"
stop "$second"

for run in "$first" "$second"; do
    ! id "kelvane-ci-$run" >/dev/null 2>&1 || fail "the user of run $run is left"
    ! getent group "kelvane-ci-$run-team" >/dev/null || fail "the second group of run $run is left"
done
strangers=$(find "$repo/build" \( ! -user "${owner%:*}" -o ! -group "${owner#*:}" \) -printf '%p %u:%g\n')
[ -z "$strangers" ] || fail "build/ is not its owner's again: $(head -3 <<<"$strangers")"
[ -z "$(getfacl --absolute-names --omit-header --skip-base "$work" "$repo" 2>/dev/null)" ] ||
    fail "ACL entries are left: $(getfacl --absolute-names --skip-base "$work" "$repo" 2>/dev/null)"
grep -q "waiting for it" "$work/second.log" || fail "the second run did not wait for the first: $(cat "$work/second.log")"
echo "PASS"
