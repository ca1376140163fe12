# shellcheck shell=bash
# Sourced by test.sh and run.sh: start_xvfb starts an Xvfb display of 1280x1024x24 on a free
# number, exports DISPLAY and leaves the server's process id in xvfb_pid.

# Xvfb picks a free display itself and reports its number on the descriptor we give it.
start_xvfb() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
  xvfb_pid=$!
  local _
  for _ in $(seq 100); do
    if [ -s "$number_file" ]; then
      DISPLAY=":$(head -n1 "$number_file")"
      export DISPLAY
      rm -f "$number_file"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  echo "Xvfb did not start" >&2
  return 1
}
