#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing, and any
# further packages named as arguments (the benchmarks add their peers' tools).
# Runs apt-get update once and only when something must be installed.
#
# When another package manager holds one of the locks apt-get takes (a second command started
# beside this one, a machine's automatic updates), it says so and waits for it: up to
# RC_APT_LOCK_WAIT seconds in all (default 900), and then it fails, naming the lock and the process
# that holds it when that is known.
set -euo pipefail
. "$(dirname "$0")/lib/locks.sh"

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjbig-dev
  libpng-dev libgif-dev librsvg2-dev libcairo2-dev
  libopencv-core-dev libopencv-imgproc-dev
  libqrencode-dev libzbar-dev zbar-tools
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
  fonts-liberation2 fonts-wqy-zenhei fonts-dejavu-core fonts-noto-ui-core
  binutils-mingw-w64-x86-64 ccache mold
  clang libclang-rt-14-dev
  "$@"
)

# One query for every package (dpkg-query lists those it knows and fails for the others).
installed=" $({ dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/:install ok installed$//p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

wait_seconds=${RC_APT_LOCK_WAIT:-900}
if ! [[ $wait_seconds =~ ^[0-9]+$ ]]; then
  echo "RC_APT_LOCK_WAIT is a number of seconds, not \"$wait_seconds\"." >&2
  exit 2
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# The locks, where the package manager's configuration puts them: dpkg's frontend and database
# locks (the install takes them; apt-get waits for them itself, DPkg::Lock::Timeout), the package
# lists' lock (the update takes it) and the downloaded archives' lock (the install takes it): apt-get
# does not wait for these two, so they are waited for here.
eval "$($SUDO apt-config shell dpkg_status Dir::State::status/f lists_dir Dir::State::lists/d \
  archives_dir Dir::Cache::archives/d)"
apt_locks=("${dpkg_status%/*}/lock-frontend" "${dpkg_status%/*}/lock" "${lists_dir%/}/lock" "${archives_dir%/}/lock")
deadline=$((SECONDS + wait_seconds))

# "LOCK is held by process PID (COMMAND)", a line for each lock that another process holds.
apt_lock_holders() {
  local lock holder
  for lock in "${apt_locks[@]}"; do
    while IFS= read -r holder; do
      echo "$lock is held by $holder"
    done < <(lock_holders "$lock" POSIX OFDLCK)
  done
}

# The locks that apt-get's errors in FILE say it could not take, a line each: the lock files it
# names, or "a lock of the package manager" when it names none of them. Nothing when apt-get may
# not open them at all (no waiting mends that).
apt_locks_refused() {
  local lock named=false
  ! grep -qF "Permission denied" "$1" || return 0
  for lock in "${apt_locks[@]}"; do
    if grep -qF -- "$lock" "$1"; then
      echo "$lock"
      named=true
    fi
  done
  $named || ! grep -qF "Could not get lock" "$1" || echo "a lock of the package manager"
}

# apt_get ARG...: apt-get with these arguments once no other process holds a lock it takes, waiting
# for them until the deadline. A lock that apt-get could not take is another process's too, though
# /proc/locks may not show it (taken after the look and freed before the next, or by a process of
# another namespace): it waits as well, naming no holder.
apt_get() {
  local holders said="" found errors status refused
  errors=$(mktemp)
  while :; do
    holders=$(apt_lock_holders)
    found=known
    if [ -z "$holders" ]; then
      # The holder named has ended. After a lock of no known holder, only apt-get can tell.
      if [ "$said" = known ]; then
        echo "The package manager is free: going on."
        said=""
      fi
      status=0
      $SUDO apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" "$@" 2>"$errors" ||
        status=$?
      refused=""
      [ $status -eq 0 ] || refused=$(apt_locks_refused "$errors")
      if [ -z "$refused" ]; then
        [ "$said" = unknown ] && echo "The package manager is free: going on."
        cat "$errors" >&2
        rm -f "$errors"
        return $status
      fi
      holders=$(apt_lock_holders)
      if [ -z "$holders" ]; then
        holders=$(sed 's/$/ is held by an unknown process/' <<<"$refused")
        found=unknown
      fi
    fi
    if [ $SECONDS -ge $deadline ]; then
      cat "$errors" >&2
      rm -f "$errors"
      echo "The package manager has been busy for ${wait_seconds} s, the longest this waits (RC_APT_LOCK_WAIT):" >&2
      echo "$holders" | sed 's/^/  /' >&2
      echo "Let it finish, or end it, and run this command again." >&2
      exit 1
    fi
    # Said once a wait, and once more when the holder of a lock that was unknown shows.
    if [ -z "$said" ] || [ "$said/$found" = unknown/known ]; then
      echo "The package manager is busy; waiting for it, up to ${wait_seconds} s in all (RC_APT_LOCK_WAIT):"
      echo "$holders" | sed 's/^/  /'
    fi
    said=$found
    sleep 1
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
