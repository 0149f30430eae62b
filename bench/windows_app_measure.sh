#!/usr/bin/env bash
# The memory the windows take from the running application, and their opening times, measured
# from outside on a private virtual desktop (Xvfb + openbox, session bus, keyring). The windows
# are shown by their own process (wrenfold-windows), which ends once none of them has been on
# screen for 30 s.
#
# Starts `wrenfold`, waits 5 s (the picker's window, made 3 s after start, already holds Qt
# Quick), then runs CYCLES rounds that open the settings window, the guide and the snippet editor
# through the command line, as a launcher would, and close each with Escape as a user would.
# Prints the application's resident size (VmRSS) before, while the first window is open, and
# after the windows' process has ended; the windows' process's peak (VmHWM); and each window's
# time from the request to its first frame (the application's log): the first opening (which
# starts the process), the openings again while the process lives, and one opening after it
# ended.
#   bench/windows_app_measure.sh [BUILD_DIR=build/test] [CYCLES=10]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/test}")
cycles=${2:-10}

if [ -z "${WRENFOLD_INSIDE_BUS:-}" ]; then
    exec "$root/scripts/with-desktop" "$0" "$build" "$cycles"
fi

app="$build/src/app/wrenfold"
log="$XDG_RUNTIME_DIR/wrenfold.log"
# Past the first run: the onboarding would open by itself and take part in the figures.
mkdir -p "$XDG_CONFIG_HOME/app.wrenfold.Wrenfold"
echo '{"guideShown": true}' >"$XDG_CONFIG_HOME/app.wrenfold.Wrenfold/defaults.json"
WRENFOLD_LOG_STDERR=1 "$app" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do "$app" status >/dev/null 2>&1 && break; sleep 0.05; done
sleep 5

rss() { awk -v field="${2:-VmRSS}:" '$1 == field {print $2}' "/proc/$1/status" 2>/dev/null || true; }
host=""
host_peak=0
open_rss=""

# Opens a window through `wrenfold ARGS`, waits for it to show, lets it settle, closes it with
# Escape and waits until it is gone.
cycle() {
    local name=$1
    shift
    "$app" "$@" >/dev/null
    local wid
    wid=$(xdotool search --sync --onlyvisible --limit 1 --name "^$name\$")
    host=$(xdotool getwindowpid "$wid")
    sleep 0.3
    [ -n "$open_rss" ] || open_rss=$(rss "$pid")
    local peak
    peak=$(rss "$host" VmHWM)
    [ "${peak:-0}" -gt "$host_peak" ] && host_peak=$peak
    xdotool windowactivate --sync "$wid" key Escape
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1 || break
        sleep 0.05
    done
    sleep 0.3
}

before=$(rss "$pid")
before_file=$(rss "$pid" RssFile)
for round in $(seq 1 "$cycles"); do
    cycle "Wrenfold Settings" settings general
    cycle "Wrenfold Guide" guide
    cycle "Snippets" snippets edit
done
kept=$(rss "$pid")
# The windows' process ends 30 s after the last window closed.
for _ in $(seq 1 400); do [ -d "/proc/$host" ] || break; sleep 0.1; done
[ -d "/proc/$host" ] && echo "the windows' process did not end" >&2
sleep 1
after=$(rss "$pid")
after_file=$(rss "$pid" RssFile)
# Once more after the process ended: a new one is started.
cycle "Wrenfold Settings" settings general

echo "wrenfold resident size: before ${before} KiB; while the first window is open ${open_rss}" \
    "KiB ($((open_rss - before)) KiB); after ${cycles} rounds, with the windows' process still" \
    "there ${kept} KiB ($((kept - before)) KiB); once it ended ${after} KiB" \
    "($((after - before)) KiB, of which pages of mapped files $((after_file - before_file)) KiB)"
echo "windows' process peak resident size: ${host_peak} KiB"
# "window settings: first frame 123 ms after it was asked for", in the order of the openings.
grep -o 'window [a-z]*: first frame [0-9]* ms' "$log" | awk -v cycles="$cycles" '
    { name = $2; sub(":", "", name); ms = $5; n[name]++
      if (n[name] == 1) first[name] = ms
      else if (n[name] <= cycles) { again[name] = again[name] " " ms }
      else later[name] = ms }
    END { for (w in first) printf "%s: first %s ms; again%s ms; after the process ended %s ms\n",
        w, first[w], again[w], (w in later ? later[w] : "-") }'
"$app" quit >/dev/null 2>&1 || true
