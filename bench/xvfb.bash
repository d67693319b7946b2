# Sourced by the window's benchmark scripts (not run by tools/bench.sh, which runs *.sh):
# a temporary folder $work, an Xvfb server on a display of its own with DISPLAY set to it,
# SDL's silent audio driver, and a cleanup on exit that ends every child and the server.
# The script may set pid to a process that the cleanup must end too.
work=$(mktemp -d)
xvfb_pid=
pid=
cleanup() {
  for p in $(jobs -p) $pid; do kill "$p" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
# -noreset: no reset when a client leaves, which could turn the next one away.
# The screen's size: $xvfb_screen when the script sets it.
Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x1024x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$work/display")
export SDL_AUDIODRIVER=dummy
hz=$(getconf CLK_TCK)
# CPU ticks (user + system, all threads) of a process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
