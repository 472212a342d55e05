# For scripts that drive Flenmark's windows under Xvfb with xdotool (sourced, never run).

# Prints the id of the first visible window whose title matches TITLE (a regular expression,
# anchored at both ends), waiting up to SECONDS (default 30); returns 1 when none came.
find_window() {  # title [seconds]
  local i id
  for ((i = 0; i < ${2:-30} * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Starts openbox and waits until it manages windows (up to SECONDS, default 30); sets WM to its
# process id. A window mapped while openbox is still starting can be lost: it stays unmapped
# for good, so the program must start after this returns.
start_window_manager() {  # [seconds]
  local ready i
  ready=$(mktemp -u /tmp/flenmark-wm-ready.XXXXXX)
  openbox --startup "touch $ready" >/dev/null 2>&1 &
  WM=$!
  for ((i = 0; i < ${1:-30} * 20; i++)); do
    if [ -e "$ready" ]; then
      rm -f "$ready"
      return 0
    fi
    kill -0 "$WM" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
