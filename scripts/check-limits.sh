#!/usr/bin/env bash
# What the run holds against the limits a user may set: quillox-cli under open-file
# limits (ulimit -n) and address-space limits (ulimit -v), and its peak memory over
# pages whose text grows far past their bytes. Each row prints PASS or FAIL and why.
#   descriptors: 300 pages of 2 MiB, -j 1 and -j 8, ulimit -n 6 (room for one page
#                at a time) to 128; every page in the book, or a failed run that
#                left the earlier book as it was
#   memory:      short links in a folder about 2,000 bytes deep (12 pages of 500 KB,
#                one page of 6 MB) and the 300 pages, -j 1 and -j 8: peak RSS under
#                64 MiB and the book the same bytes as with -j 1 unlimited
#   address:     the Boost manual, default workers, ulimit -v 64000 to 250000, ten
#                runs each: all succeed with the same book
#   threads:     -j 1 over the Boost manual and an earlier book starts no thread
#                (strace counts the clones)
# Usage: scripts/check-limits.sh [path/to/quillox-cli] [rows: fd,rss,vm,threads]
# Trees are made under /tmp/quillox-limits (kept; delete it to redo). Exit 1 on a FAIL.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/quillox-cli}")
rows=${2:-fd,rss,vm,threads}
work=/tmp/quillox-limits
boost=/usr/share/doc/libboost1.81-doc/doc
[ -x "$cli" ] || { echo "no quillox-cli at $cli" >&2; exit 1; }
mkdir -p "$work"
printf 'html\nhtm\n' > "$work/quillox.ini"
failures=0

pass() { echo "PASS  $1"; }
fail() { echo "FAIL  $1: $2"; failures=$((failures + 1)); }

if [ ! -f "$work/big.done" ]; then
  rm -rf "$work/big" && mkdir -p "$work/big"
  awk 'BEGIN { for (i = 0; i < 30000; i++)
    printf "<p>Paragraph %d with <b>bold</b> &amp; a <a href=\"../f/p%d.html#top\">link</a>.</p>\n", i, i % 50 }' |
    head -c $((2 << 20)) > "$work/big/p000.html"
  for p in $(seq 1 299); do cp "$work/big/p000.html" "$work/big/p$(printf %03d "$p").html"; done
  touch "$work/big.done"
fi
# A folder about 2,000 bytes deep: every 10-byte link below it resolves to an address
# of about that length.
deep=$work/deep
for k in $(seq 10); do deep+=/$(printf 'd%.0s' $(seq 199)); done
if [ ! -f "$work/deep.done" ]; then
  rm -rf "$work/links" "$work/link"
  links() { awk -v n="$1" 'BEGIN { while (s < n) { printf "<a href=x>y</a>"; s += 15 } }'; }
  mkdir -p "$work/links/${deep#"$work/"}" "$work/link/${deep#"$work/"}"
  for p in $(seq 12); do links 500000 > "$work/links/${deep#"$work/"}/p$p.html"; done
  links 6000000 > "$work/link/${deep#"$work/"}/one.html"
  touch "$work/deep.done"
fi

# run LIMITS OUT ARGS...: quillox-cli under the given ulimit options; its status.
run() {
  local limits=$1 out=$2
  shift 2
  (ulimit $limits && exec "$cli" --quiet --no-signature --config "$work/quillox.ini" "$@" "$out") \
    > "$work/stdout" 2> "$work/stderr"
}

if [[ $rows == *fd* ]]; then
  run "" "$work/big.ref" -j 1 "$work/big" || fail "reference book" "$(cat "$work/stderr")"
  for n in 6 16 20 64 128; do
    for j in 1 8; do
      row="ulimit -n $n, -j $j, 300 pages of 2 MiB"
      echo "earlier book" > "$work/big.out"
      if run "-n $n" "$work/big.out" -j "$j" "$work/big"; then
        cmp -s "$work/big.out" "$work/big.ref" && pass "$row" || fail "$row" "exit 0, book differs: $(head -c 300 "$work/stderr")"
      elif [ "$(cat "$work/big.out")" = "earlier book" ] && grep -q "open files" "$work/stderr"; then
        pass "$row (refused, earlier book kept: $(head -c 160 "$work/stderr"))"
      else
        fail "$row" "$(head -c 300 "$work/stderr")"
      fi
    done
  done
fi

peak() { awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }' "$work/time"; }
if [[ $rows == *rss* ]]; then
  for tree in links link big; do
    run "" "$work/$tree.ref" -j 1 "$work/$tree" || fail "reference $tree" "$(cat "$work/stderr")"
    for j in 1 8; do
      row="peak RSS, -j $j, $tree"
      /usr/bin/time -v -o "$work/time" "$cli" --quiet --no-signature --config "$work/quillox.ini" -j "$j" \
        "$work/$tree" "$work/$tree.out" > /dev/null 2>&1
      kib=$(peak)
      if ! cmp -s "$work/$tree.out" "$work/$tree.ref"; then
        fail "$row" "book differs"
      elif [ "$kib" -ge 65536 ]; then
        fail "$row" "$kib KiB"
      else
        pass "$row: $kib KiB"
      fi
    done
  done
fi

if [[ $rows == *vm* ]] && [ -d "$boost" ]; then
  run "" "$work/boost.ref" -j 1 "$boost" || fail "reference Boost" "$(cat "$work/stderr")"
  for v in 64000 100000 150000 250000; do
    ok=0 why=""
    for r in $(seq 10); do
      if run "-v $v" "$work/boost.out" "$boost" && cmp -s "$work/boost.out" "$work/boost.ref"; then
        ok=$((ok + 1))
      else
        why=$(head -c 200 "$work/stderr")
      fi
    done
    row="ulimit -v $v, default workers, Boost manual"
    [ "$ok" -eq 10 ] && pass "$row: 10 of 10" || fail "$row" "$ok of 10 succeed; $why"
  done
fi
if [[ $rows == *threads* ]] && [ -d "$boost" ] && command -v strace > /dev/null; then
  row="-j 1 over the Boost manual and an earlier book: one thread"
  echo "earlier book" > "$work/boost.out"
  strace -f -e trace=clone,clone3 -o "$work/strace" "$cli" --quiet --no-signature --config "$work/quillox.ini" \
    -j 1 "$boost" "$work/boost.out" > /dev/null 2>&1
  clones=$(grep -c clone "$work/strace")
  [ "$clones" -eq 0 ] && pass "$row" || fail "$row" "$clones threads started"
fi
rm -f "$work"/*.out "$work/stdout" "$work/strace" "$work/stderr" "$work/time"
exit $((failures > 0))
