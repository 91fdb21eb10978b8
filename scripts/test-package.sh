#!/usr/bin/env bash
# The installed form of Quillox: the desktop entry, the metainfo and the manual pages
# pass their validators; the Debian package builds, holds what it should and passes
# lintian; unpacked, its quillox-cli converts the sample site to the committed bytes,
# and from a folder without quillox.ini it finds the packaged default list.
set -euo pipefail
cd "$(dirname "$0")/.."
failed=0
fail() { echo "test-package: $*" >&2; failed=1; }
# A validator passes only when it has nothing at all to say.
quiet() { local out; out=$("$@" 2>&1) || true; [ -z "$out" ] || fail "$* says: $out"; }

echo "test-package: the desktop entry and the metainfo through their validators"
quiet desktop-file-validate data/quillox.desktop
appstreamcli validate --no-net data/example.quillox.quillox.metainfo.xml >/dev/null ||
  fail "appstreamcli rejects the metainfo: $(appstreamcli validate --no-net data/example.quillox.quillox.metainfo.xml)"

# The package's name carries the version of project(); package.sh ends by naming it.
echo "test-package: the package made from build/ by CPack"
deb=$(bash scripts/package.sh | tail -n 1)
echo "test-package: $deb: its files, dependencies, conffile and manual pages"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"

for file in usr/bin/quillox usr/bin/quillox-cli usr/share/applications/quillox.desktop \
            usr/share/icons/hicolor/32x32/apps/quillox.png etc/xdg/quillox/quillox.ini \
            usr/share/man/man1/quillox.1.gz usr/share/man/man1/quillox-cli.1.gz \
            usr/share/metainfo/example.quillox.quillox.metainfo.xml \
            usr/share/doc/quillox/copyright usr/share/doc/quillox/changelog.Debian.gz; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6; do
  [[ $depends == *"$library "* ]] || fail "Depends has no $library: $depends"
done
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/xdg/quillox/quillox.ini ] ||
  fail "the default list is not a conffile"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  quiet sh -c "zcat '$page' | groff -ww -z -man"
done
# The desktop entry and the metainfo together, as a software centre reads them.
appstreamcli validate-tree --no-net "$root" >/dev/null ||
  fail "appstreamcli rejects the tree: $(appstreamcli validate-tree --no-net "$root")"
echo "test-package: lintian"
# Debian's checks; the changelog's tag is about uploads to the archive, which this is not.
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" 2>/dev/null ||
  fail "lintian: $(lintian --suppress-tags initial-upload-closes-no-bugs "$deb" 2>/dev/null)"

echo "test-package: the unpacked quillox-cli on the sample site, and on the packaged list"
expected=tests/cli/example_expected.txt
(cd examples && "$root/usr/bin/quillox-cli" --quiet site "$scratch/example.txt" >/dev/null) &&
  cmp -s "$scratch/example.txt" "$expected" || fail "the unpacked quillox-cli does not convert the sample site"

# No quillox.ini in the working folder: the list comes from the package's /etc/xdg
# (reached through XDG_CONFIG_DIRS), the signature from the scratch home.
mkdir -p "$scratch/start" "$scratch/home/.config/quillox"
cp -R examples/site "$scratch/start/"
cp examples/signature.txt "$scratch/home/.config/quillox/"
(cd "$scratch/start" && env -u XDG_CONFIG_HOME HOME="$scratch/home" XDG_CONFIG_DIRS="$root/etc/xdg" \
   "$root/usr/bin/quillox-cli" --quiet site example.txt >/dev/null) &&
  cmp -s "$scratch/start/example.txt" "$expected" || fail "the unpacked quillox-cli does not find the packaged list"

if [ "$failed" -eq 0 ]; then echo "test-package: passed"; else echo "test-package: failed"; fi
[ "$failed" -eq 0 ]
