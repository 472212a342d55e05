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
