#!/usr/bin/env bash
# Times two builds of ondrel-cli side by side on tree extraction, on the
# file system of each folder given (an ext4 folder, /dev/shm for tmpfs):
#   extract -R of the 1 GB container    against  tar -xf of the same tree
#   extract -R --style simple / qlay / qemul of the 10,000-file container
# and the peak memory of extract -R of one folder of 60,000 entries when a
# container FOLDER60K is given. Medians of ROUNDS interleaved rounds.
#   bench/extract_compare.sh BEFORE_CLI AFTER_CLI LARGE.win QLAY.win ROUNDS DIR... [-- FOLDER60K.win]
set -euo pipefail
before=$1 after=$2 large=$3 qlay=$4 rounds=$5
shift 5
dirs=()
folder60k=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then folder60k=$2; break; fi
  dirs+=("$1"); shift
done

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
timed() {
  local start end
  start=$(now_us)
  "$@" >/dev/null 2>&1 || true
  end=$(now_us)
  awk -v d=$((end - start)) 'BEGIN { printf "%.2f\n", d / 1000 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_mb() {
  /usr/bin/time -v -o "$1.time" "${@:2}" >/dev/null 2>&1 || true
  awk -F': ' '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$1.time"
}

cat "$large" "$qlay" >/dev/null
for dir in "${dirs[@]}"; do
  work="$dir/ondrel-compare"
  rm -rf "$work"; mkdir -p "$work/out"
  "$after" extract -R "$large" "$work/out/tree" >/dev/null
  tar -cf "$work/tree.tar" -C "$work/out" tree
  rm -rf "$work/out"
  cases="b_large a_large tar b_simple a_simple b_qlay a_qlay b_qemul a_qemul"
  for c in $cases; do : >"$work/$c"; done
  fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; sync -f "$work" 2>/dev/null || true; }
  for _ in $(seq "$rounds"); do
    fresh; timed "$before" extract -R "$large" "$work/out/tree" >>"$work/b_large"
    fresh; timed "$after" extract -R "$large" "$work/out/tree" >>"$work/a_large"
    fresh; timed tar -xf "$work/tree.tar" -C "$work/out" >>"$work/tar"
    for style in simple qlay qemul; do
      fresh; timed "$before" extract -R --style "$style" "$qlay" "$work/out/tree" >>"$work/b_$style"
      fresh; timed "$after" extract -R --style "$style" "$qlay" "$work/out/tree" >>"$work/a_$style"
    done
  done
  echo "== $dir ($(stat -f -c %T "$dir"), $rounds rounds, load average $(cut -d" " -f1-3 /proc/loadavg))"
  for c in $cases; do printf '%-10s %10s ms\n' "$c" "$(median <"$work/$c")"; done
  awk -v bl="$(median <"$work/b_large")" -v al="$(median <"$work/a_large")" -v t="$(median <"$work/tar")" \
      -v bs="$(median <"$work/b_simple")" -v as="$(median <"$work/a_simple")" \
      -v bq="$(median <"$work/b_qlay")" -v aq="$(median <"$work/a_qlay")" \
      -v be="$(median <"$work/b_qemul")" -v ae="$(median <"$work/a_qemul")" 'BEGIN {
    printf "extract -R / tar -xf   before %5.2f  after %5.2f  (goal 0.9)\n", bl / t, al / t
    printf "qlay / simple          before %5.2f  after %5.2f  (goal 1.15)\n", bq / bs, aq / as
    printf "qemul / simple         before %5.2f  after %5.2f  (goal 1.15)\n", be / bs, ae / as
    printf "simple after / before         %5.2f\n", as / bs
  }'
  rm -rf "$work"
done

if [ -n "$folder60k" ]; then
  work="${dirs[0]}/ondrel-compare"
  mkdir -p "$work"
  rm -rf "$work/out"; m_before=$(peak_mb "$work/b" "$before" extract -R "$folder60k" "$work/out")
  rm -rf "$work/out"; m_after=$(peak_mb "$work/a" "$after" extract -R "$folder60k" "$work/out")
  echo "peak of extract -R of one folder of 60,000 entries: before $m_before MB, after $m_after MB (goal 16 MB + 100 bytes an entry: 22 MB)"
  rm -rf "$work"
fi
