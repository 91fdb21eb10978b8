#!/usr/bin/env bash
# Fails when a source includes across the arrows between the subsystems:
#   ui -> engine, discovery, platform, res;  res -> platform;  cli -> engine, discovery;
#   engine -> discovery;  platform -> Qt.
# The build exports each library's own folder only, so most such includes do not
# compile either; this says which line and which arrow, before anything is built.
set -euo pipefail
cd "$(dirname "$0")/.."

qt='<Q|<q[a-z_]*\.h>'
# folder: what its includes may not name (extended regex)
rules=(
  "engine:\"(platform|res|ui|cli)/|$qt"
  "discovery:\"(engine|platform|res|ui|cli)/|$qt"
  "cli:\"(platform|res|ui)/|$qt"
  "platform:\"(engine|discovery|res|ui|cli)/"
  "res:\"(engine|discovery|ui|cli)/"
  "ui:\"cli/"
)

bad=0
for rule in "${rules[@]}"; do
  folder=${rule%%:*}
  forbidden=${rule#*:}
  while IFS= read -r hit; do
    echo "check-includes: $hit: $folder/ may not include that" >&2
    bad=1
  done < <(grep -EnH "^[[:space:]]*#[[:space:]]*include[[:space:]]*($forbidden)" \
             "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done
[ "$bad" -eq 0 ] && echo "check-includes: every include follows the arrows"
exit "$bad"
