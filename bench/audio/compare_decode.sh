#!/bin/sh
# Decodes one 60-second 192 kbps 44.1 kHz MP3 with `mpg123 -t` (decode only, no output) and then
# renders it through two hand-driven decks, to 48 kHz and to the device rate of 44.1 kHz, in the
# same run, on the same file.
# Usage: bench/audio/compare_decode.sh [path/to/audio_bench]
set -eu
bench=${1:-build/bench/audio/audio_bench}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

sox -n -r 44100 -c 2 -b 16 "$dir/source.wav" synth 60 pinknoise synth 60 sine mix 220 vol 0.3
lame --quiet -b 192 "$dir/source.wav" "$dir/bench.mp3"

start=$(date +%s.%N)
for run in 1 2 3 4 5; do
    mpg123 -q -t "$dir/bench.mp3"
done
end=$(date +%s.%N)
echo "mpg123 -t: $(echo "$start $end" | awk '{ printf "%.1f ms per 60 s of sound, %.0fx real time", ($2 - $1) * 1000 / 5, 60 * 5 / ($2 - $1) }')"

VELODECK_BENCH_MP3="$dir/bench.mp3" "$bench" --benchmark_filter=RenderTwoMp3Decks
echo "Per deck: the rendered time divided by two; deck_seconds_per_second is the real-time factor per deck."
