#!/usr/bin/env bash
# The program in real windows on a virtual display (Xvfb), as an operator starts it.
#
#   display_check.sh program PROGRAM LIBDIR
#       Starts PROGRAM (the stand-in cable libraries in LIBDIR) twice, each time choosing the
#       P&E parallel cable in Target Configuration with Enter:
#       1. Escape on the main window ends it: exit code 0, nothing on stderr (no Qt warning),
#          the P&E port closed once;
#       2. the X server is killed while the main window shows: the process ends within 10 s,
#          with a non-zero exit code, one line on stderr, and the P&E port closed once.
#   display_check.sh pictures TEST [ARGS...]
#       Runs the test program TEST under Xvfb with the openbox window manager and the Qt
#       renderer on X11 (QT_QPA_PLATFORM=xcb), so that its pictures show real frames.
#
# Needs Xvfb, xdotool and (for pictures) openbox; exits 77 (skipped) when one is missing.
# Every wait has a time limit: the check never hangs.
set -uo pipefail

need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "display_check: $tool is not installed (scripts/setup installs it); skipped"
      exit 77
    fi
  done
}

work="$(mktemp -d /tmp/flasher-display-XXXXXX)"
chmod 700 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "display_check: FAILED: $*"
  for f in "$work"/*.err; do
    [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}

# Starts an X server on a free display; sets DISPLAY and xvfb_pid.
start_display() {
  local fifo="$work/displayfd"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  disown "$xvfb_pid" # its end is no job to report
  pids+=("$xvfb_pid")
  local number=""
  read -r -t 20 number <"$fifo" || fail "Xvfb did not start"
  [ -n "$number" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$number"
}

# Waits (at most $2 seconds) until the process $1 has ended; its exit code in exit_code.
wait_for_end() {
  local pid=$1 limit_ms=$(($2 * 1000)) started
  started=$(date +%s%3N)
  while kill -0 "$pid" 2>/dev/null; do
    if [ $(($(date +%s%3N) - started)) -gt "$limit_ms" ]; then
      return 1
    fi
    sleep 0.1
  done
  wait "$pid"
  exit_code=$?
  elapsed_ms=$(($(date +%s%3N) - started))
  return 0
}

# Waits for a shown window whose name matches $1 and sends it key $2 (to that window only, so
# it never reaches the next one), again while it stays; false when no such window shows or it
# is still there after about 30 s.
press_until_gone() {
  local window
  window="$(timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
  [ -n "$window" ] || return 1
  for _ in $(seq 1 3); do
    # Qt takes a key for the window that has the focus.
    timeout 5 xdotool windowfocus --sync "$window" >/dev/null 2>&1
    xdotool key --window "$window" "$2" >/dev/null 2>&1 || true
    for _ in $(seq 1 100); do
      xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
      sleep 0.1
    done
  done
  return 1
}

# Starts the program in a fresh start-up folder; sets program_pid. $1 names the run.
start_program() {
  local run=$1
  mkdir -p "$work/$run"
  (
    cd "$work/$run" || exit 1
    exec env QT_QPA_PLATFORM=xcb FLASHER_RENDERER=qt XDG_RUNTIME_DIR="$work" \
      LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
      VRKSIM_CLOSE_LOG="$work/$run.closes" "$program" >"$work/$run.out" 2>"$work/$run.err"
  ) &
  program_pid=$!
  pids+=("$program_pid")
  press_until_gone '^Target Configuration$' Return || fail "$run: Target Configuration not answered"
  timeout 30 xdotool search --sync --onlyvisible --name '^Tarnel Flasher$' >/dev/null 2>&1 ||
    fail "$run: the main window did not show"
}

closes() {
  [ -f "$work/$1.closes" ] && grep -c '^close_port$' "$work/$1.closes" || echo 0
}

check_program() {
  program="$(realpath "$1")"
  libdir="$(realpath "$2")"
  need Xvfb xdotool

  # 1. A normal end.
  start_display
  start_program normal
  press_until_gone '^Tarnel Flasher$' Escape || fail "normal: Escape did not end the main window"
  wait_for_end "$program_pid" 20 || fail "normal: the program did not end after Escape"
  [ "$exit_code" -eq 0 ] || fail "normal: exit code $exit_code"
  [ ! -s "$work/normal.err" ] || fail "normal: the program wrote on stderr"
  [ "$(closes normal)" -eq 1 ] || fail "normal: the port was closed $(closes normal) times"
  kill "$xvfb_pid" 2>/dev/null

  # 2. The display goes away under the running program.
  start_display
  start_program lost
  kill -KILL "$xvfb_pid"
  wait_for_end "$program_pid" 10 || fail "lost: the program still runs 10 s after its display went"
  [ "$exit_code" -ne 0 ] || fail "lost: exit code 0"
  [ "$(wc -l <"$work/lost.err")" -eq 1 ] || fail "lost: not one line on stderr"
  grep -qi 'display' "$work/lost.err" || fail "lost: the line does not name the display"
  [ "$(closes lost)" -eq 1 ] || fail "lost: the port was closed $(closes lost) times"
  echo "display_check: normal end quiet; lost display: exit $exit_code after ${elapsed_ms} ms," \
    "port closed, stderr: $(cat "$work/lost.err")"
}

check_pictures() {
  need Xvfb openbox
  start_display
  # A window mapped while openbox is still starting may never be managed nor shown (its
  # name on the root window comes too early to tell): openbox runs the startup command once
  # it has started.
  openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 200); do
    [ -e "$work/wm-ready" ] && break
    sleep 0.1
  done
  [ -e "$work/wm-ready" ] || fail "openbox did not start"
  QT_QPA_PLATFORM=xcb FLASHER_RENDERER=qt XDG_RUNTIME_DIR="$work" timeout 120 "$@"
}

case "${1:-}" in
program)
  shift
  check_program "$@"
  ;;
pictures)
  shift
  check_pictures "$@"
  ;;
*)
  echo "usage: display_check.sh program PROGRAM LIBDIR | pictures TEST [ARGS...]" >&2
  exit 2
  ;;
esac
