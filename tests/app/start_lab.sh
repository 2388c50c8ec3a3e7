# Sourced by the shell tests that need a lab: start_lab LAB HOME starts LAB with its roaming
# databases written into HOME's Documents, waits (at most 10 seconds) until it has written its
# settings to HOME/lab.json and stops it when the calling script exits (HOME is removed then too).
start_lab() {
  local lab=$1 home=$2
  rm -rf "$home"
  mkdir -p "$home"
  lab_home=$home
  trap 'stop_lab' EXIT
  "$lab" --settings-out "$home/lab.json" --documents "$home/Documents" &
  lab_pid=$!
  # The lab writes its settings once every fake serves.
  for _ in $(seq 1 100); do
    [[ -s $home/lab.json ]] && break
    kill -0 "$lab_pid" 2>/dev/null || { echo "the lab did not start" >&2; exit 1; }
    read -rt 0.1 <> <(:) || true
  done
  [[ -s $home/lab.json ]] || { echo "the lab wrote no settings" >&2; exit 1; }
}

stop_lab() {
  [[ -n ${lab_pid:-} ]] && kill "$lab_pid" 2>/dev/null && wait "$lab_pid" 2>/dev/null
  rm -rf "$lab_home"
}
