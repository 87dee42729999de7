# Locks shared between runs of the scripts, sourced by them.
#
# A build folder is used by one run at a time: a second run that needs it (two demos, the demo and
# the test command's release build) says which run holds it and waits for that run to end, rather
# than failing or building and staging in the same folder at the same time. The lock of a folder
# is the flock lock of the file <folder>.lock beside it.

. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

# lock_holders FILE TYPE...: one line "process PID (COMMAND)" for each process that holds a lock of
# one of the given types (POSIX: fcntl, OFDLCK: open file description, FLOCK: flock) on FILE, as
# /proc/locks lists them; nothing when FILE is free or does not exist.
lock_holders() {
  local file=$1
  shift
  local major minor inode
  read -r major minor inode < <(stat -L -c '%Hd %Ld %i' -- "$file" 2>/dev/null) || return 0
  local f id pid seen=" "
  while read -ra f; do
    # "N: TYPE MODE ACCESS PID MAJOR:MINOR:INODE START END"; a process waiting for the lock is
    # listed after its holder as "N: -> TYPE ...".
    [ "${f[1]:-}" = "->" ] && continue
    [[ " $* " == *" ${f[1]:-} "* ]] || continue
    id=${f[5]:-}
    [[ $id =~ ^([0-9a-f]+):([0-9a-f]+):([0-9]+)$ ]] || continue
    [ "$((16#${BASH_REMATCH[1]}))" = "$major" ] && [ "$((16#${BASH_REMATCH[2]}))" = "$minor" ] &&
      [ "${BASH_REMATCH[3]}" = "$inode" ] || continue
    pid=${f[4]}
    [[ $seen == *" $pid "* ]] && continue
    seen+="$pid "
    if ! [[ $pid =~ ^[0-9]+$ ]]; then
      echo "an open file description lock (of no process known)"
      continue
    fi
    echo "process $pid ($(process_command "$pid"))"
  done </proc/locks
  return 0
}

# The lock file of a build folder, as an absolute path.
folder_lock_file() {
  mkdir -p "$(dirname "$1")"
  echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1").lock"
}

# Says, when another run holds the lock of FOLDER, that this one waits for it.
say_when_folder_busy() {  # say_when_folder_busy FOLDER LOCKFILE
  flock -n "$2" true && return 0
  local holders
  holders=$(lock_holders "$2" FLOCK | paste -sd ';' -)
  echo "Another run is using $1 (${holders:-it has just ended}): waiting for it to end." >&2
}

# locked FOLDER COMMAND [ARG...]: runs COMMAND holding FOLDER's lock, after waiting for another run
# that holds it. flock holds the lock while COMMAND runs and releases it when COMMAND ends, however
# it ends; COMMAND and the processes it starts do not inherit it (-o), so that a program left
# running does not keep the next run waiting.
locked() {
  local folder=$1 lock
  shift
  lock=$(folder_lock_file "$folder")
  say_when_folder_busy "$folder" "$lock"
  flock -o "$lock" "$@"
}

# lock_whole_run FOLDER SCRIPT [ARG...], at the start of a script: unless the script already runs
# under FOLDER's lock, runs it again (SCRIPT with its arguments) under that lock, for the whole run.
lock_whole_run() {
  local folder=$1 lock
  shift
  lock=$(folder_lock_file "$folder")
  [ "${RC_RUN_LOCK:-}" = "$lock" ] && return 0
  say_when_folder_busy "$folder" "$lock"
  export RC_RUN_LOCK=$lock
  exec flock -o "$lock" "$@"
}

# lock_whole_run_shared FOLDER SCRIPT [ARG...], at the start of a script that only runs what FOLDER
# holds: runs it again under FOLDER's lock taken shared, so that such runs go side by side while a
# run that builds FOLDER (which takes the lock whole) waits for them, and they for it.
lock_whole_run_shared() {
  local folder=$1 lock
  shift
  lock=$(folder_lock_file "$folder")
  [ "${RC_RUN_LOCK:-}" = "$lock" ] && return 0
  flock -s -n "$lock" true || say_when_folder_busy "$folder" "$lock"
  export RC_RUN_LOCK=$lock
  exec flock -s -o "$lock" "$@"
}
