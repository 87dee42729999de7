# The processes a script starts, recorded by id so that a later run ends those and no other,
# sourced by the scripts.
#
# A record is a file of lines "PID START": a process's id and its start time (clock ticks after
# boot, the 22nd field of /proc/PID/stat), the form in which the platform lists every process
# started in a machine root (the root's file "processes"). A process is taken for the recorded one
# only while both match: an id that the system has given to another process since is never touched.

# process_start_time PID: the start time of the running process PID; fails when there is no such
# process or it has ended (a zombie).
process_start_time() {
  local stat fields
  [[ $1 =~ ^[0-9]+$ ]] || return 1
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  # The command name in parentheses may hold anything: the fields follow its last ')'.
  read -ra fields <<<"${stat##*)}"
  case ${fields[0]:-} in Z | X | x | "") return 1 ;; esac
  echo "${fields[19]}"
}

# process_command PID: the command line of process PID on one line (its first 200 characters), or
# "ended".
process_command() {
  local command
  command=$(tr '\0\n\t' '   ' 2>/dev/null <"/proc/$1/cmdline") || command=""
  command=${command% }
  [ ${#command} -le 200 ] || command="${command:0:200}..."
  echo "${command:-ended}"
}

# record_process FILE PID: adds the running process PID to the record FILE.
record_process() {
  local start
  start=$(process_start_time "$2") || return 0
  mkdir -p "$(dirname "$1")"
  echo "$2 $start" >>"$1"
}

# The recorded processes of the records FILE... that still run: "PID START" lines.
recorded_processes_alive() {
  local file pid start rest
  for file in "$@"; do
    [ -e "$file" ] || continue
    while read -r pid start rest; do
      [[ $pid =~ ^[0-9]+$ && $start =~ ^[0-9]+$ ]] || continue
      # Never this shell itself, nor the processes it runs under.
      [ "$pid" -gt 1 ] && [ "$pid" != $$ ] && [ "$pid" != "$PPID" ] || continue
      if [ "$(process_start_time "$pid")" = "$start" ]; then echo "$pid $start"; fi
    done <"$file"
  done
}

# end_recorded_processes FILE...: ends the processes of the records FILE... that still run (SIGTERM,
# and SIGKILL for those that have not ended after five seconds), saying which, and waits (a second
# more at most) for them to have ended.
end_recorded_processes() {
  local alive pid start now killed=false
  alive=$(recorded_processes_alive "$@")
  [ -n "$alive" ] || return 0
  while read -r pid start; do
    echo "Ending process $pid, left running ($(process_command "$pid"))."
    kill -TERM "$pid" 2>/dev/null || true
  done <<<"$alive"
  local began=${EPOCHREALTIME/[.,]/}
  while :; do
    alive=$(recorded_processes_alive <(printf '%s\n' "$alive"))
    [ -n "$alive" ] || return 0
    now=${EPOCHREALTIME/[.,]/}
    if ! $killed && ((now - began >= 5000000)); then
      while read -r pid start; do
        if [ "$(process_start_time "$pid")" = "$start" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
      done <<<"$alive"
      killed=true
    fi
    ((now - began < 6000000)) || return 0
    sleep 0.1
  done
}
