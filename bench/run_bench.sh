#!/usr/bin/env bash
# Whole-program figures for quillox-cli, each measured side by side with a plain tool
# doing the least the same job needs, warm cache, every run writing a new file, runs
# of the variants interleaved, medians:
#   1. whole runs against cat of the same pages into one new file, on the Boost and
#      Rust manuals (Debian's libboost1.81-doc and rust-doc, when installed), a
#      generated 2,000-page / 200 MB tree, 100,000 small pages and one 64 MiB page:
#      the default workers, --jobs 1, 2 and 4, and BASE (an older quillox-cli) if given
#   2. the walk alone (--list) on the Rust manual and the 100,000 small pages, and a
#      walk over 100,000 small files that are no pages  vs  find -type f
#   2b. the book in each character set (keep, utf-8, windows-1252) on the manuals
#   3. peak memory (/usr/bin/time -v): the 64 MiB page and the Rust manual
#   4. the dialog's go command (build/bench/dialog_run_bench, and BASE's beside it when
#      its build has one) against quillox-cli on a 3,000-page tree, offscreen and under
#      Xvfb (xvfb-run) when there is one
# Usage: bench/run_bench.sh [path/to/quillox-cli] [runs] [path/to/base/quillox-cli]
# LOAD=N runs N busy processes (yes > /dev/null) beside the whole runs (1. above), as a
# busy machine would.
# Trees are generated under /tmp (kept between runs; delete /tmp/quillox-bench to redo).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/quillox-cli}")
runs=${2:-5}
base=${3:+$(realpath "$3")}
dialog=$(dirname "$cli")/bench/dialog_run_bench
base_dialog=${base:+$(dirname "$base")/bench/dialog_run_bench}
work=/tmp/quillox-bench
[ -x "$cli" ] || { echo "no quillox-cli at $cli (build it first)" >&2; exit 1; }
mkdir -p "$work"
printf 'html\nhtm\n' > "$work/quillox.ini"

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

# $1 folders of $2 pages of $3 paragraphs each, under $4.
make_tree() {
  local f p
  rm -rf "$4"
  for f in $(seq 0 $(($1 - 1))); do
    mkdir -p "$4/f$f"
    for p in $(seq 0 $(($2 - 1))); do make_page $((f * $2 + p)) "$3" > "$4/f$f/p$p.html"; done
  done
}

if [ ! -f "$work/pages.done" ] || [ "$(stat -c %s "$work/pages/f0/p0.html")" -lt 100000 ]; then
  echo "generating 2,000 pages..." >&2
  make_tree 20 100 420 "$work/pages" && touch "$work/pages.done"
fi
if [ ! -f "$work/dialog.done" ]; then
  echo "generating 3,000 pages for the dialog..." >&2
  make_tree 30 100 165 "$work/dialog" && touch "$work/dialog.done"
fi
if [ ! -f "$work/many.done" ]; then
  echo "generating 100,000 small pages..." >&2
  rm -rf "$work/many"
  for f in $(seq 0 99); do
    mkdir -p "$work/many/d$f"
    # One awk per folder writes its thousand pages of about 1 KB.
    awk -v dir="$work/many/d$f" 'BEGIN {
      for (p = 0; p < 1000; p++) {
        file = sprintf("%s/p%03d.html", dir, p)
        print "<html><head><title>Note " p "</title></head><body><h1>Note " p "</h1>" > file
        for (i = 0; i < 4; i++)
          printf "<p>A short note &amp; its <a href=\"p%03d.html\">neighbour</a>, with <b>some</b> text in it.</p>\n", (p + 1) % 1000 > file
        print "</body></html>" > file
        close(file)
      }
    }'
  done
  touch "$work/many.done"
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
  (make_page 1 290000 || true) | head -c $((64 << 20)) > "$work/big/large.html"
  touch "$work/big.done"
fi

# Median wall time in seconds of each command, their runs interleaved after one
# warm-up run each. Prints the medians in the order given.
medians() {
  local -a times cmds=("$@")
  local r i start end
  for i in "${!cmds[@]}"; do eval "${cmds[$i]}" > /dev/null 2>&1; done
  for r in $(seq "$runs"); do
    for i in "${!cmds[@]}"; do
      rm -f "$work/out.txt" "$work/cat.txt"
      start=$EPOCHREALTIME
      eval "${cmds[$i]}" > /dev/null 2>&1
      end=$EPOCHREALTIME
      times[$i]="${times[$i]:-} $(echo "$end - $start" | bc -l)"
    done
  done
  for i in "${!cmds[@]}"; do
    printf '%s\n' ${times[$i]} | sort -g | awk '{ a[NR] = $1 } END { printf "%.3f ", a[int((NR + 1) / 2)] }'
  done
}
ratio() { echo "scale=2; $1 / $2" | bc -l | sed 's/^\./0./'; }
peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'; }

cd "$work"
# The pages a run takes (files and links to files with a listed extension), sorted,
# for cat.
list_pages() {
  find "$1" \( -type f -o -xtype f \) \( -iname '*.html' -o -iname '*.htm' \) | LC_ALL=C sort > "$2"
}

echo "quillox-cli: $cli${base:+; base: $base}; medians of $runs interleaved runs after one warm-up"
load_pids=()
stop_load() { [ ${#load_pids[@]} -eq 0 ] || kill "${load_pids[@]}" 2>/dev/null || true; load_pids=(); }
trap stop_load EXIT
for _ in $(seq "${LOAD:-0}"); do yes > /dev/null & load_pids+=($!); done
echo "1. whole runs (seconds) beside cat of the same pages into one new file; ratio to cat${LOAD:+; $LOAD busy processes beside}"
trees=()
[ -d /usr/share/doc/libboost1.81-doc/doc ] && trees+=("Boost manual=/usr/share/doc/libboost1.81-doc/doc")
[ -d /usr/share/doc/rust-doc/html ] && trees+=("Rust manual=/usr/share/doc/rust-doc/html")
trees+=("2,000 pages=$work/pages" "100,000 small pages=$work/many" "one 64 MiB page=$work/big")
for entry in "${trees[@]}"; do
  name=${entry%%=*} dir=${entry#*=}
  list_pages "$dir" "$work/tree.list"
  count=$(wc -l < "$work/tree.list")
  mb=$(( $(xargs -d '\n' cat < "$work/tree.list" | wc -c) / 1000000 ))
  cmds=("xargs -d '\n' cat < '$work/tree.list' > '$work/cat.txt'"
        "'$cli' --quiet --no-signature '$dir' '$work/out.txt'")
  for j in 1 2 4; do cmds+=("'$cli' --quiet --no-signature --jobs $j '$dir' '$work/out.txt'"); done
  [ -n "$base" ] && cmds+=("'$base' --quiet --no-signature '$dir' '$work/out.txt'")
  read -r -a t <<< "$(medians "${cmds[@]}")"
  line="$name ($count pages, $mb MB): cat ${t[0]}; default ${t[1]} ($(ratio "${t[1]}" "${t[0]}")x)"
  line+="; -j1 ${t[2]} ($(ratio "${t[2]}" "${t[0]}")x); -j2 ${t[3]} ($(ratio "${t[3]}" "${t[0]}")x)"
  line+="; -j4 ${t[4]} ($(ratio "${t[4]}" "${t[0]}")x)"
  [ -n "$base" ] && line+="; base ${t[5]} ($(ratio "${t[5]}" "${t[0]}")x)"
  echo "   $line"
done
echo "   targets: default workers, quiet: the Rust manual and 100,000 pages at most 0.25x cat, Boost and"
echo "   2,000 pages at most 0.3x, the 64 MiB page at most 1.2x; with LOAD=8 every tree at most 0.6x"
stop_load

echo "2. the walk alone: quillox-cli --list beside find -type f (target <= 1.3)"
for entry in "Rust manual=/usr/share/doc/rust-doc/html" "100,000 small pages=$work/many"; do
  name=${entry%%=*} dir=${entry#*=}
  [ -d "$dir" ] || continue
  read -r t_list t_find <<< "$(medians "'$cli' --list '$dir' > '$work/cat.txt'" "find '$dir' -type f > '$work/out.txt'")"
  echo "   $name: --list ${t_list} s, find ${t_find} s, ratio $(ratio "$t_list" "$t_find")"
done
read -r t_walk t_find <<< "$(medians "'$cli' --quiet --no-signature small '$work/out.txt'" \
                                      "find small -type f > '$work/cat.txt'")"
echo "2. walk 100,000 small files: quillox-cli ${t_walk} s, find ${t_find} s, ratio $(ratio "$t_walk" "$t_find") (target <= 2)"

echo "2b. the book's character set: keep beside utf-8 and windows-1252 (target <= 1.5x keep)"
for entry in "${trees[@]:0:2}"; do
  name=${entry%%=*} dir=${entry#*=}
  case $name in *manual) ;; *) continue ;; esac
  read -r -a t <<< "$(medians "'$cli' --quiet --no-signature '$dir' '$work/out.txt'" \
                             "'$cli' --quiet --no-signature --charset utf-8 '$dir' '$work/out.txt'" \
                             "'$cli' --quiet --no-signature --charset windows-1252 '$dir' '$work/out.txt'")"
  echo "   $name: keep ${t[0]}; utf-8 ${t[1]} ($(ratio "${t[1]}" "${t[0]}")x); windows-1252 ${t[2]} ($(ratio "${t[2]}" "${t[0]}")x)"
done

echo "3. peak memory (KiB), default workers${base:+ and base}"
for entry in "one 64 MiB page=$work/big" "Rust manual=/usr/share/doc/rust-doc/html"; do
  name=${entry%%=*} dir=${entry#*=}
  [ -d "$dir" ] || continue
  line="$name: $(peak_kib "$cli" --quiet --no-signature "$dir" "$work/out.txt")"
  [ -n "$base" ] && line+="; base $(peak_kib "$base" --quiet --no-signature "$dir" "$work/out.txt")"
  echo "   $line"
done
echo "   targets: the 64 MiB page under 32768, the Rust manual under 49152"

if [ -x "$dialog" ]; then
  echo "4. the dialog's go command beside quillox-cli on 3,000 pages ($(( $(du -sb dialog | cut -f1) / 1000000 )) MB)"
  platforms=("offscreen=env QT_QPA_PLATFORM=offscreen")
  command -v xvfb-run > /dev/null && platforms+=("Xvfb=xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb")
  for entry in "${platforms[@]}"; do
    name=${entry%%=*} prefix=${entry#*=}
    # The dialog's own figure leaves out the start of Qt and the X server: both
    # programs' start is a few milliseconds.
    times=() clis=() bases=()
    for r in $(seq "$runs"); do
      rm -f "$work/out.txt"
      times+=("$(eval "$prefix '$dialog' dialog '$work/out.txt'" 2>/dev/null)")
      if [ -x "$base_dialog" ]; then
        rm -f "$work/out.txt"
        bases+=("$(eval "$prefix '$base_dialog' dialog '$work/out.txt'" 2>/dev/null)")
      fi
      rm -f "$work/out.txt"
      start=$EPOCHREALTIME
      "$cli" --quiet dialog "$work/out.txt" > /dev/null
      clis+=("$(echo "$EPOCHREALTIME - $start" | bc -l)")
    done
    t_dialog=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] }')
    t_cli=$(printf '%s\n' "${clis[@]}" | sort -g | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] }')
    line="$name: dialog ${t_dialog} s, quillox-cli ${t_cli} s, ratio $(ratio "$t_dialog" "$t_cli") (target <= 1.2)"
    if [ -x "$base_dialog" ]; then
      t_base=$(printf '%s\n' "${bases[@]}" | sort -g | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] }')
      line+="; base dialog ${t_base} s"
    fi
    echo "   $line"
  done
fi
rm -f "$work/out.txt" "$work/cat.txt" "$work/tree.list"
