#!/bin/sh
# The package as a player gets it: CPack makes the .deb from this build, dpkg -x unpacks it into
# an empty root, and the installed game runs headless from there for a few frames and finds its
# content under the prefix; the desktop entry and the metainfo pass their validators.
#   package-test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    echo "FAIL: cpack could not make the package"
    exit 1
}
deb=$(ls "$work"/out/*.deb)
dpkg-deb --info "$deb" | grep -q "Package: corvane" || { echo "FAIL: $deb is not the corvane package"; exit 1; }
mkdir "$work/root"
dpkg -x "$deb" "$work/root"
root=$work/root
for f in usr/bin/corvane usr/share/corvane/content/scenes/build.json usr/share/corvane/content/fonts \
         usr/share/applications/org.corvane.Corvane.desktop usr/share/metainfo/org.corvane.Corvane.metainfo.xml \
         usr/share/icons/hicolor/256x256/apps/org.corvane.Corvane.png usr/share/doc/corvane/LICENSE; do
    [ -e "$root/$f" ] || { echo "FAIL: the package lacks $f"; exit 1; }
done

stray=$(dpkg-deb --contents "$deb" | grep -E 'CMakeFiles|cmake_install|CMakeCache' || true)
[ -z "$stray" ] || { echo "FAIL: the package holds build files:"; echo "$stray"; exit 1; }

desktop-file-validate "$root/usr/share/applications/org.corvane.Corvane.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.corvane.Corvane.metainfo.xml" ||
    appstreamcli validate --no-net "$root/usr/share/metainfo/org.corvane.Corvane.metainfo.xml"

# Run from a folder with no content of its own, so only the installed content can be found.
mkdir "$work/elsewhere" "$work/data"
cd "$work/elsewhere"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
set +e
"$root/usr/bin/corvane" --headless --frames 300 --data-dir "$work/data" --log-level info >"$work/out.txt" 2>&1
code=$?
set -e
if [ "$code" -ne 0 ] || grep -q "error:" "$work/out.txt" ||
    ! grep -q "Showing screen main" "$work/out.txt"; then
    cat "$work/out.txt"
    echo "FAIL: the installed game did not start cleanly (exit $code)"
    exit 1
fi
[ -s "$work/data/corvane.log" ] || { echo "FAIL: no corvane.log beside the settings"; exit 1; }
"$root/usr/bin/corvane" --version | grep -q "^corvane [0-9]" || { echo "FAIL: --version"; exit 1; }
echo "package: $(basename "$deb") installs and runs"
