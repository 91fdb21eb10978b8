#!/usr/bin/env bash
# Peak memory of quillox-cli on pages made of one endless tag, at --jobs 1 and 8:
#   a '<' and then SIZE MiB without a '>'; SIZE2 MiB of '<'; a link whose address is
#   SIZE MiB long. Prints the peak RSS of each run (/usr/bin/time -v) and whether its
#   book has the bytes BASE's book has (an older quillox-cli, when given).
# Usage: bench/long_tag_rss.sh [path/to/quillox-cli] [path/to/base/quillox-cli] [SIZE] [SIZE2]
# The pages are generated under /tmp/quillox-long-tags (delete it to redo).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=$(realpath "${1:-$root/build/quillox-cli}")
base=${2:+$(realpath "$2")}
mib=${3:-500}
mib2=${4:-200}
work=/tmp/quillox-long-tags
[ -x "$cli" ] || { echo "no quillox-cli at $cli (build it first)" >&2; exit 1; }
mkdir -p "$work"
printf 'html\n' > "$work/quillox.ini"

# Each page alone in its folder, so a run converts just that page.
make() {
  local name=$1
  shift
  [ -f "$work/$name/page.html" ] && return
  mkdir -p "$work/$name"
  "$@" > "$work/$name/page.html.part"
  mv "$work/$name/page.html.part" "$work/$name/page.html"
}
filler() { head -c "$(($1 << 20))" /dev/zero | tr '\0' "$2"; }
make open-tag sh -c "printf '<'; $(declare -f filler); filler $mib x"
make opens sh -c "$(declare -f filler); filler $mib2 '<'"
make long-link sh -c "printf '<a href=\"'; $(declare -f filler); filler $mib x; printf '\">text</a>'"

peak() {  # peak RSS in MiB of: quillox-cli ARGS...
  /usr/bin/time -v "$@" 2> "$work/time.txt" > /dev/null || { cat "$work/time.txt" >&2; return 1; }
  awk '/Maximum resident set size/ { printf "%.1f", $6 / 1024 }' "$work/time.txt"
}

printf '%-10s %5s %12s %12s %s\n' page jobs "RSS MiB" "base MiB" "same book"
for name in open-tag opens long-link; do
  for jobs in 1 8; do
    args=(--config "$work/quillox.ini" --no-signature -q -j "$jobs" "$work/$name")
    rss=$(peak "$cli" "${args[@]}" "$work/$name.book")
    base_rss=- same=-
    if [ -n "$base" ]; then
      base_rss=$(peak "$base" "${args[@]}" "$work/$name.base.book")
      cmp -s "$work/$name.book" "$work/$name.base.book" && same=yes || same=NO
      rm -f "$work/$name.base.book"
    fi
    rm -f "$work/$name.book"
    printf '%-10s %5s %12s %12s %s\n' "$name" "$jobs" "$rss" "$base_rss" "$same"
  done
done
