#!/bin/sh
# Start-up to first paint and idle resident size of the program beside a
# bare Qt window and a bare window with a menu bar and a status-bar label
# (which, like the program, loads the font database), started in turn so all
# see the same machine load.
#   bench/app/startup_side_by_side.sh BUILD_DIR [RUNS] [DISPLAY]
# Without DISPLAY the offscreen platform is used. Each run starts in a fresh
# HOME, waits 3 s for the program to settle, reads VmRSS, and ends it.
set -eu
build=${1:?build folder}
runs=${2:-10}
display=${3:-}
prog=$build/kymodex
bare=$build/bench/app/bench_app_bare_window
[ -x "$prog" ] && [ -x "$bare" ] || { echo "build $prog and $bare first" >&2; exit 2; }
if [ -n "$display" ]; then export DISPLAY=$display; unset QT_QPA_PLATFORM || true
else export QT_QPA_PLATFORM=offscreen; fi
out=$(mktemp -d)
one() { # name binary [argument]
    home=$(mktemp -d)
    HOME=$home KX_STARTUP_TIME=$(date +%s%3N) "$2" ${3:-} >/dev/null 2>"$out/err" &
    pid=$!
    sleep 3
    rss=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null || true
    ms=$(sed -n 's/.*first paint \([0-9]*\) ms after launch.*/\1/p' "$out/err" | head -n1)
    echo "$1 ${ms:-NA} $rss" >>"$out/all"
    rm -rf "$home"
}
i=0
while [ $i -lt "$runs" ]; do
    one kymodex "$prog"
    one bare "$bare"
    one text "$bare" --text
    i=$((i + 1))
done
# Median first paint (ms) and median VmRSS (kB) of each, and their ratios.
for n in kymodex bare text; do
    awk -v n=$n '$1 == n {print $2}' "$out/all" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}' >"$out/$n.ms"
    awk -v n=$n '$1 == n {print $3}' "$out/all" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}' >"$out/$n.kb"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
km=$(cat "$out/kymodex.ms"); bm=$(cat "$out/bare.ms"); tm=$(cat "$out/text.ms")
kk=$(cat "$out/kymodex.kb"); bk=$(cat "$out/bare.kb"); tk=$(cat "$out/text.kb")
echo "first paint median: kymodex $km ms, bare $bm ms (ratio $(ratio $km $bm)), with text $tm ms (ratio $(ratio $km $tm))"
echo "idle VmRSS median:  kymodex $kk kB, bare $bk kB (ratio $(ratio $kk $bk)), with text $tk kB (ratio $(ratio $kk $tk))"
rm -rf "$out"
