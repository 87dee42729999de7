#!/usr/bin/env bash
# The set-up (scripts/install-deps.sh) when the package manager is busy: another process holds one
# of the locks apt-get takes. With the lock freed while the set-up waits, it goes on and its
# apt-get calls succeed, also when no holder of the lock apt-get refused shows; with the lock never
# freed, it fails when its time (RC_APT_LOCK_WAIT) is up, naming the lock and the process that
# holds it.
#
# The real apt-get runs, against locks really held (fcntl locks, as apt and dpkg take them), on a
# copy of the machine's package state: APT_CONFIG points its package database, lists, archives and
# logs into a folder of the test, with no package source. Nothing can be downloaded or installed,
# and the machine's own locks are never held. The package asked for is a virtual one that a single
# installed package provides: dpkg-query finds no package of that name, so the set-up runs
# apt-get update and apt-get install, and apt-get, taking every lock, finds the providing package
# already installed.
#
#   apt_lock_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
script=$source_dir/scripts/install-deps.sh

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  echo "SKIP: no apt-get on this machine"
  exit 77
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "SKIP: the set-up runs apt-get as root: this needs root or sudo without a password"
    exit 77
  fi
  as_root=(sudo -n)
fi

work=$(mktemp -d)
# The lock holders and set-ups still running (jobs of this shell: one already reaped is not listed,
# so that an id the system may have given to another process since is not touched).
cleanup() {
  local pid
  for pid in $(jobs -pr); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/dpkg" "$work/state/lists/partial" "$work/cache/archives/partial" "$work/log" "$work/sources.d"
cp /var/lib/dpkg/status "$work/dpkg/status"
: >"$work/sources.list"
cat >"$work/apt.conf" <<EOF
Dir::State "$work/state";
Dir::State::status "$work/dpkg/status";
Dir::Cache "$work/cache";
Dir::Etc::sourcelist "$work/sources.list";
Dir::Etc::sourceparts "$work/sources.d";
Dir::Log "$work/log";
EOF

# A name that exactly one installed package provides and no package has (the first of them).
probe=$(dpkg-query --admindir="$work/dpkg" -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' | awk -F'|' '
  { names[$2] = 1 }
  $1 ~ /^ii/ && $3 != "" {
    n = split($3, provided, ", *")
    for (i = 1; i <= n; i++) { sub(/ .*/, "", provided[i]); count[provided[i]]++ }
  }
  END { for (p in count) if (count[p] == 1 && !(p in names) && p ~ /^[a-z0-9][a-z0-9.+-]+$/) print p }' | sort)
probe=${probe%%$'\n'*}
if [ -z "$probe" ]; then
  echo "SKIP: no installed package provides a virtual package alone"
  exit 77
fi

# hold SECONDS LOCK...: a process holding fcntl write locks on the LOCK files (started in the
# background; its pid is in $holder once it holds them).
hold() {
  local seconds=$1
  shift
  mkfifo "$work/ready"
  perl -e '
    use Fcntl;
    my $seconds = shift @ARGV;
    my @files;
    for my $file (@ARGV) {
      open(my $fh, ">>", $file) or die "$file: $!";
      # struct flock on x86-64: type, whence, start, length, pid.
      my $lock = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0);
      fcntl($fh, F_SETLK, $lock) or die "lock $file: $!";
      push @files, $fh;
    }
    $| = 1;
    print "held\n";
    sleep $seconds;' "$seconds" "$@" >"$work/ready" &
  holder=$!
  local line
  read -r line <"$work/ready"
  rm -f "$work/ready"
  [ "$line" = held ]
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_setup WAIT [COMMAND...]: starts the set-up in the background with RC_APT_LOCK_WAIT=WAIT,
# through COMMAND when one is given (its output in $work/out, its pid in $setup), and waits until it
# says that it waits for the package manager.
run_setup() {
  local bound=$1
  shift
  : >"$work/out"
  "${as_root[@]}" "$@" env APT_CONFIG="$work/apt.conf" RC_APT_LOCK_WAIT="$bound" "$script" "$probe" >"$work/out" 2>&1 &
  setup=$!
  local tries
  for ((tries = 0; tries < 600; tries++)); do
    grep -q "waiting for it" "$work/out" && return 0
    [ -e "/proc/$setup" ] || break
    sleep 0.1
  done
  return 1
}

# Whether the set-up's message names the lock FILE and its holder (the lines that follow the one
# that says it waits, written soon after).
names_holder() {
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    grep -qF "$1 is held by process $holder (perl -e" "$work/out" && return 0
    sleep 0.1
  done
  return 1
}

lock_file() {
  case $1 in
    frontend) echo "$work/dpkg/lock-frontend" ;;
    dpkg) echo "$work/dpkg/lock" ;;
    lists) echo "$work/state/lists/lock" ;;
    archives) echo "$work/cache/archives/lock" ;;
  esac
}

# Each lock freed while the set-up waits for it: the set-up goes on, and succeeds.
for lock in frontend dpkg lists archives; do
  file=$(lock_file "$lock")
  hold 300 "$file"
  if ! run_setup 120; then
    fail "$lock lock held: the set-up did not wait for it"
    cat "$work/out"
    kill "$holder" 2>/dev/null || true
    wait "$setup" 2>/dev/null || true
    continue
  fi
  names_holder "$file" || fail "$lock lock held: the set-up did not name the lock and its holder"
  kill "$holder"
  wait "$holder" 2>/dev/null || true
  status=0
  wait "$setup" || status=$?
  if [ $status -ne 0 ] || ! grep -q "going on" "$work/out"; then
    fail "$lock lock freed: the set-up did not go on (status $status)"
    cat "$work/out"
  fi
done

# A lock that apt-get could not take though no holder shows: the set-up runs in a namespace of
# processes of its own, whose /proc/locks lists no process outside it, as a lock taken and freed
# between two looks or held from another namespace. It waits for the lock all the same, saying
# that its holder is unknown, and goes on once the lock is freed.
if "${as_root[@]}" unshare --pid --fork --mount-proc true 2>/dev/null; then
  file=$(lock_file lists)
  hold 300 "$file"
  if ! run_setup 120 unshare --pid --fork --mount-proc; then
    fail "lists lock held out of sight: the set-up did not wait for it"
    cat "$work/out"
    kill "$holder" 2>/dev/null || true
    wait "$setup" 2>/dev/null || true
  else
    for ((tries = 0; tries < 50; tries++)); do
      grep -qF "$file is held by an unknown process" "$work/out" && break
      sleep 0.1
    done
    grep -qF "$file is held by an unknown process" "$work/out" ||
      fail "lists lock held out of sight: the set-up did not name the lock"
    kill "$holder"
    wait "$holder" 2>/dev/null || true
    status=0
    wait "$setup" || status=$?
    if [ $status -ne 0 ] || ! grep -q "going on" "$work/out"; then
      fail "lists lock held out of sight and freed: the set-up did not go on (status $status)"
      cat "$work/out"
    fi
  fi
else
  echo "(no namespace of processes can be made here: the lock held out of sight is not tried)"
fi

# A lock never freed: the set-up fails once its time is up, and says why.
for lock in lists frontend; do
  file=$(lock_file "$lock")
  hold 300 "$file"
  bound=3
  if ! run_setup "$bound"; then
    fail "$lock lock held: the set-up did not wait for it"
    cat "$work/out"
    kill "$holder" 2>/dev/null || true
    continue
  fi
  began=$SECONDS
  status=0
  wait "$setup" || status=$?
  waited=$((SECONDS - began))
  [ $status -ne 0 ] || fail "$lock lock never freed: the set-up succeeded"
  # Its bound, and the time apt-get takes to start and give up once more.
  [ $waited -le $((bound + 10)) ] || fail "$lock lock never freed: the set-up gave up after $waited s, its bound $bound s"
  grep -q "busy for $bound s" "$work/out" && names_holder "$file" ||
    fail "$lock lock never freed: the set-up did not say which lock and which process"
  [ $failures -eq 0 ] || cat "$work/out"
  kill "$holder"
  wait "$holder" 2>/dev/null || true
done

[ $failures -eq 0 ] || exit 1
echo "PASS"
