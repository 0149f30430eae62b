#!/usr/bin/env bash
# Memory and CPU of recording one large PNG, as a user copies it: starts the built application on
# a private virtual desktop, copies IMAGE with xclip (image/png only), samples the resident set
# every 20 ms for SECONDS, then removes the entry and samples again. Prints RSS before, the peak
# (and when it came), the RSS after removal, and the CPU time used; and the same for the text
# recognition child (its peak RSS, and its CPU once it has ended).
#   bench/png_memory.sh BUILD_DIR IMAGE.png [SECONDS=8] [DEFAULTS_JSON]
# DEFAULTS_JSON (e.g. '{"ocrEnabled": false}') is written as the settings, to take parts apart.
# With HEAPTRACK=1 the application runs under heaptrack (files under $HEAPTRACK_DIR, default
# /tmp); read them with heaptrack_print.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 image=$2 seconds=${3:-8} defaults=${4:-'{}'}
exec "$root/scripts/with-desktop" bash -s "$build" "$image" "$seconds" "$defaults" <<'INNER'
set -euo pipefail
build=$1 image=$2 seconds=$3 defaults=$4
app="$build/src/app/wrenfold"
mkdir -p "$XDG_CONFIG_HOME/app.wrenfold.Wrenfold"
# Past the first run: the onboarding's window (and the process that shows it) must not count.
if [[ "$defaults" =~ ^\{[[:space:]]*\}$ ]]; then
    defaults='{"guideShown": true}'
else
    defaults="{\"guideShown\": true, ${defaults#\{}"
fi
echo "$defaults" > "$XDG_CONFIG_HOME/app.wrenfold.Wrenfold/defaults.json"
if [[ "${HEAPTRACK:-0}" == 1 ]]; then
    heaptrack -o "${HEAPTRACK_DIR:-/tmp}/wrenfold-png" "$app" >/dev/null 2>&1 &
else
    "$app" >/dev/null 2>&1 &
    started=$!
fi
for _ in $(seq 100); do "$app" history >/dev/null 2>&1 && break; sleep 0.1; done
# Other copies of the program may run on the machine (other desktops): ours is the one started
# here, or under heaptrack the newest one with our path.
pid=${started:-$(pgrep -n -f "^$app\$")}
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# CPU of the children that have ended (the recognition child ends 3 s after its last image).
childCpu() { awk '{print $16 + $17}' "/proc/$pid/stat"; }
childRss() {
    local sum=0 c
    for c in $(pgrep -P "$pid" -f -- --recognize-text-child); do
        sum=$((sum + $(awk '/VmRSS/ {print $2}' "/proc/$c/status" 2>/dev/null || echo 0)))
    done
    echo "$sum"
}
# The picker window is made 3 s after start-up; its memory must not count as the image's.
sleep 4
echo "seed" | xclip -selection clipboard -i; sleep 1
before=$(rss) cpu0=$(cpu) childCpu0=$(childCpu) peak=0 peakAt=0 childPeak=0
xclip -selection clipboard -t image/png -i "$image" &
start=$(date +%s%N)
end=$((start + seconds * 1000000000))
while (( $(date +%s%N) < end )); do
    r=$(rss)
    if (( r > peak )); then peak=$r peakAt=$((($(date +%s%N) - start) / 1000000)); fi
    c=$(childRss)
    if (( c > childPeak )); then childPeak=$c; fi
    sleep 0.02
done
cpu1=$(cpu)
kept=$(rss)
echo "small again" | xclip -selection clipboard -i; sleep 0.5
"$app" clear >/dev/null; sleep 3
after=$(rss)
childCpu1=$(childCpu)
ticks=$(getconf CLK_TCK)
awk -v b="$before" -v p="$peak" -v pa="$peakAt" -v k="$kept" -v a="$after" \
    -v c=$(( (cpu1 - cpu0) * 1000 / ticks )) -v s="$(stat -c %s "$image")" \
    -v cp="$childPeak" -v cc=$(( (childCpu1 - childCpu0) * 1000 / ticks )) 'BEGIN {
    printf "PNG %.1f MB: RSS before %.1f MB, peak +%.1f MB (at %d ms), recorded +%.1f MB, after removal +%.1f MB; %d ms CPU\n",
        s / 1048576, b / 1024, (p - b) / 1024, pa, (k - b) / 1024, (a - b) / 1024, c
    printf "recognition child: peak RSS %.1f MB; %d ms CPU\n", cp / 1024, cc }'
"$app" quit >/dev/null 2>&1 || true
wait
INNER
