#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, unpacks it into a scratch
# root and runs what it installs from there, outside the source tree.
# Usage: check-package.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
deb="$("$root/scripts/package" "$@" | tail -n 1)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
echo "package: $deb"

# Errors fail the test, and so does a warning packaging/lintian-notes.md does
# not explain.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1 \
  || { cat "$scratch/lintian.txt"; fail "lintian reports errors"; }
cat "$scratch/lintian.txt"
for tag in $(sed -n 's/^W: [^ ]* \([^ ]*\).*/\1/p' "$scratch/lintian.txt" | sort -u); do
  grep -q -F "\`$tag\`" "$root/packaging/lintian-notes.md" || fail "lintian warning $tag is not explained"
done

dpkg-deb -x "$deb" "$scratch/root"
usr="$scratch/root/usr"
for file in bin/veriscope bin/veriscope-run bin/veriscope-talk \
  share/veriscope/stations/default/station.json share/applications/veriscope.desktop \
  share/icons/hicolor/scalable/apps/veriscope.svg share/icons/hicolor/48x48/apps/veriscope.png \
  share/doc/veriscope/copyright share/doc/veriscope/changelog.gz share/doc/veriscope/README.md.gz; do
  [ -f "$usr/$file" ] || fail "the package lacks /usr/$file"
done
# The user's guide travels with the package: GPIB set-up and the fault guide.
for heading in '## Using a real GPIB board' '### Training with faults'; do
  zcat "$usr/share/doc/veriscope/README.md.gz" | grep -q -x -F "$heading" || fail "the packaged README lacks $heading"
done
# The form designer's plugin is a developer's tool, not the technician's.
[ -z "$(find "$usr" -path '*designer*' -print -quit)" ] || fail "the package carries the designer plugin"
control="$(dpkg-deb -f "$deb" Depends Recommends)"
echo "$control" | grep -q '^Depends:.*libqt6sql6-sqlite' || fail "Depends lacks the SQLite driver: $control"
echo "$control" | grep '^Depends:' | grep -q psql && fail "the PostgreSQL driver is a hard dependency: $control"
echo "$control" | grep -q '^Recommends:.*libqt6sql6-psql' || fail "Recommends lacks the PostgreSQL driver: $control"
library="$(find "$usr/lib" -maxdepth 2 -name 'libEtchlineControl.so.*' -type l | head -n 1)"
[ -n "$library" ] || fail "the package lacks the soname link of libEtchlineControl"
readelf -d "$library" | grep -q "SONAME.*\[$(basename "$library")\]" || fail "$library is not named by its soname"
file "$usr/share/icons/hicolor/48x48/apps/veriscope.png" | grep -q '48 x 48' || fail "the PNG icon is not 48x48"
# The installed programs never look into the source or build tree: no file
# names the checkout, in 8-bit or in UTF-16 (Qt's string literals) text.
names_checkout() {
  perl -0777 -ne 'BEGIN { $r = shift; $u = join("\0", split(//, $r)) }
    if (index($_, $r) >= 0 || index($_, $u) >= 0) { print "$ARGV\n"; $found = 1 }
    END { exit($found ? 0 : 1) }' "$root" "$@"
}
mapfile -d '' packaged < <(find "$usr" -type f -print0)
if names_checkout "${packaged[@]}"; then
  fail "a packaged file names the checkout $root"
fi

# The unpacked program, started from an unrelated folder with empty settings,
# finds the unpacked default station by itself.
mkdir -p "$scratch/home" "$scratch/elsewhere"
cd "$scratch/elsewhere"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export VERISCOPE_GPIB=sim
unset AppData
status=0
"$usr/bin/veriscope-run" --test offset >"$scratch/run.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/run.txt"; fail "veriscope-run --test offset ended with $status"; }
grep -q -x -F "# Station: simulated station $usr/share/veriscope/stations/default/station.json" "$scratch/run.txt" \
  || { cat "$scratch/run.txt"; fail "veriscope-run did not use the unpacked default station"; }
grep -q PASS "$scratch/run.txt" || { cat "$scratch/run.txt"; fail "veriscope-run printed no PASS line"; }
status=0
printf ':quit\n' | "$usr/bin/veriscope-talk" 1 >"$scratch/talk.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/talk.txt"; fail "veriscope-talk ended with $status"; }

desktop-file-validate "$usr/share/applications/veriscope.desktop" || fail "desktop entry"
for page in "$usr"/share/man/man1/*.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  LC_ALL=C.UTF-8 man -l "$page" | grep -q '^NAME' || fail "man -l $page shows no NAME section"
done
[ "$(ls "$usr"/share/man/man1/*.1.gz | wc -l)" -eq 3 ] || fail "expected three manual pages"
echo "package checked: $deb"
