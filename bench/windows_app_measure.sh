#!/usr/bin/env bash
# The memory the windows keep in the running application, measured from outside on a private
# virtual desktop (Xvfb + openbox, session bus, keyring): the resident size (VmRSS) of the
# `wrenfold` process 5 s after start (the picker's window, made 3 s after start, already holds
# Qt Quick), then after each of CYCLES rounds that open the settings window, the guide and the
# snippet editor through the command line, as a launcher would, and close each with Escape as
# a user would. Prints the resident size after the first round and after the last one (once the
# closed windows' 30 s grace has passed and they are released), against the size before.
#   bench/windows_app_measure.sh [BUILD_DIR=build/test] [CYCLES=10]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/test}")
cycles=${2:-10}

if [ -z "${WRENFOLD_INSIDE_BUS:-}" ]; then
    exec "$root/scripts/with-desktop" "$0" "$build" "$cycles"
fi

app="$build/src/app/wrenfold"
# Past the first run: the onboarding would open by itself and take part in the figures.
mkdir -p "$XDG_CONFIG_HOME/app.wrenfold.Wrenfold"
echo '{"guideShown": true}' >"$XDG_CONFIG_HOME/app.wrenfold.Wrenfold/defaults.json"
"$app" >"$XDG_RUNTIME_DIR/wrenfold.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do "$app" status >/dev/null 2>&1 && break; sleep 0.05; done
sleep 5

rss() { awk -v field="${1:-VmRSS}:" '$1 == field {print $2}' "/proc/$pid/status"; }

# Opens a window through `wrenfold ARGS`, waits for it to show, lets it settle, closes it with
# Escape and waits until it is gone.
cycle() {
    local name=$1
    shift
    "$app" "$@" >/dev/null
    local wid
    wid=$(xdotool search --sync --onlyvisible --limit 1 --name "^$name\$")
    sleep 0.3
    xdotool windowactivate --sync "$wid" key Escape
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1 || break
        sleep 0.05
    done
    sleep 0.3
}

before=$(rss)
before_file=$(rss RssFile)
for round in $(seq 1 "$cycles"); do
    cycle "Wrenfold Settings" settings general
    cycle "Wrenfold Guide" guide
    cycle "Snippets" snippets edit
    [ "$round" = 1 ] && first=$(rss)
done
# A closed window is kept for 30 s, in case it is opened again; then it is released.
kept=$(rss)
sleep 32
after=$(rss)
after_file=$(rss RssFile)
echo "wrenfold resident size: before ${before} KiB; after one round of the three windows" \
    "${first} KiB ($((first - before)) KiB); after ${cycles} rounds ${kept} KiB while the" \
    "closed windows are kept ($((kept - before)) KiB), ${after} KiB once released" \
    "($((after - before)) KiB), of which pages of mapped files (libraries loaded)" \
    "$((after_file - before_file)) KiB and heap $((after - before - after_file + before_file)) KiB"
"$app" quit >/dev/null 2>&1 || true
