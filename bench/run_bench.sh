#!/usr/bin/env bash
# Whole-program figures for quillox-cli, each measured side by side with a plain
# tool doing the least the same job needs, in one run, warm cache, medians:
#   1. a run over 2,000 pages / 200 MB  vs  cat of the same files into one file
#      (and the same run with --no-reformat, which leaves out the tag work)
#   2. a walk over 100,000 small files  vs  find -type f
#   3. peak memory (/usr/bin/time -v) for the 2,000-page tree and for a tree whose
#      largest page is 64 MiB, against "largest page + 32 MiB".
# Usage: bench/run_bench.sh [path/to/quillox-cli] [runs]
# Trees are generated under /tmp (kept between runs; delete /tmp/quillox-bench to redo).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/quillox-cli}")
runs=${2:-5}
work=/tmp/quillox-bench
[ -x "$cli" ] || { echo "no quillox-cli at $cli (build it first)" >&2; exit 1; }
mkdir -p "$work"
printf 'html\n' > "$work/quillox.ini"

# One page of about 100 KB (or $2 paragraphs of about 240 bytes): the tags, entities
# and links a real page has, so the converter does its ordinary work.
make_page() {
  awk -v n="$1" -v count="${2:-420}" 'BEGIN {
    print "<?xml version=\"1.0\"?>"
    print "<html><head><title>Page " n "</title><script>var x = 1;</script></head><body>"
    for (i = 0; i < count; i++) {
      printf "<p>Paragraph %d of page %d with <b>bold</b>, <i>italic</i> &amp; caf&eacute; text,\n", i, n
      printf "a <a href=\"../f%d/p%d.html#top\">link up</a> and <A HREF=sub.html>another</A>.<BR>\n", i % 20, i
      printf "\tIndented &nbsp; line with &lt;escaped&gt; markup &copy; and more words here.</p>\n\n"
    }
    print "</body></html>"
  }'
}

if [ ! -f "$work/pages.done" ] || [ "$(stat -c %s "$work/pages/f0/p0.html")" -lt 100000 ]; then
  echo "generating 2,000 pages..." >&2
  rm -rf "$work/pages"
  for f in $(seq 0 19); do
    mkdir -p "$work/pages/f$f"
    for p in $(seq 0 99); do make_page $((f * 100 + p)) > "$work/pages/f$f/p$p.html"; done
  done
  touch "$work/pages.done"
fi
if [ ! -f "$work/small.done" ]; then
  echo "generating 100,000 small files..." >&2
  rm -rf "$work/small"
  for f in $(seq 0 99); do
    mkdir -p "$work/small/d$f"
    (cd "$work/small/d$f" && seq -f "n%04g.txt" 0 999 | xargs touch)
  done
  touch "$work/small.done"
fi
if [ ! -f "$work/big.done" ] || [ "$(stat -c %s "$work/big/large.html")" -lt $((64 << 20)) ]; then
  rm -rf "$work/big" && mkdir -p "$work/big"
  make_page 0 > "$work/big/small.html"
  (make_page 1 290000 || true) | head -c $((64 << 20)) > "$work/big/large.html"
  touch "$work/big.done"
fi
find "$work/pages" -type f | sort > "$work/pages.list"
bytes=$(xargs cat < "$work/pages.list" | wc -c)

# Median wall time in seconds of "$@", run $runs times after one warm-up run.
median() {
  local times=() start end
  "$@" > /dev/null 2>&1
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    "$@" > /dev/null 2>&1
    end=$EPOCHREALTIME
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] }'
}
ratio() { echo "scale=2; $1 / $2" | bc -l; }
peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'; }

cd "$work"
run_cli() { "$cli" --quiet --no-signature pages "$work/out.txt"; }
run_plain() { "$cli" --quiet --no-signature --no-reformat pages "$work/out.txt"; }
run_cat() { xargs cat < "$work/pages.list" > "$work/cat.txt"; }
walk_cli() { "$cli" --quiet --no-signature small "$work/walk.txt"; }
walk_find() { find small -type f > "$work/find.txt"; }

echo "quillox-cli: $cli; medians of $runs runs after one warm-up"
t_cli=$(median run_cli); t_cat=$(median run_cat)
t_plain=$(median run_plain)
echo "run  2,000 pages, $((bytes / 1000000)) MB: quillox-cli ${t_cli} s, cat ${t_cat} s, ratio $(ratio "$t_cli" "$t_cat") (target <= 3)"
echo "     the same with --no-reformat (walk, reads and writes, no tag work): ${t_plain} s, ratio $(ratio "$t_plain" "$t_cat")"
t_walk=$(median walk_cli); t_find=$(median walk_find)
echo "walk 100,000 small files:     quillox-cli ${t_walk} s, find ${t_find} s, ratio $(ratio "$t_walk" "$t_find") (target <= 2)"

largest=$(stat -c %s pages/f0/p0.html)
peak=$(peak_kib "$cli" --quiet --no-signature pages "$work/out.txt")
echo "peak 2,000 pages: ${peak} KiB; largest page $((largest / 1024)) KiB; bound $((largest / 1024 + 32768)) KiB"
largest=$(stat -c %s big/large.html)
peak=$(peak_kib "$cli" --quiet --no-signature big "$work/out.txt")
echo "peak 64 MiB page: ${peak} KiB; largest page $((largest / 1024)) KiB; bound $((largest / 1024 + 32768)) KiB"
rm -f "$work/out.txt" "$work/cat.txt" "$work/walk.txt" "$work/find.txt"
