#!/usr/bin/env bash
# Installs the build into a prefix of its own and renders a shipped sample
# with the installed program, away from the build tree: another working
# folder, no LD_LIBRARY_PATH, no bundle variables. Checks that the program and
# its libraries find one another through their RPATHs (relative to their own
# folders, naming no build folder), that the program finds its bundle (the
# built-in presets and templates) and the framework's (no complaint on
# standard error), and that the frames are written as PNG files.
#
# Usage: Install_test.sh CMAKE BUILD_DIR SOURCE_DIR PREFIX
# PREFIX is emptied first; it stays for the tests that run the installed
# program after this one.
set -euo pipefail
cmake=$1 build=$2 source=$3 prefix=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

program=$prefix/bin/plexa
[[ -x $program ]] || fail "no program at $program"
[[ -f $prefix/share/plexa/Plexa.bundle/Info.json ]] || fail "no Plexa.bundle in $prefix/share/plexa"
[[ -f $prefix/share/plexa/Talvex.bundle/Info.json ]] || fail "no Talvex.bundle in $prefix/share/plexa"

# Every installed ELF file's RPATH is relative to its own folder.
for file in "$program" "$prefix"/lib/*.so*; do
    [[ -L $file ]] && continue
    runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    [[ $runpath == '$ORIGIN/../lib' ]] || fail "$file has the RPATH '$runpath', not \$ORIGIN/../lib"
done

# The back ends the libraries open on their first use lie beside them.
for module in libostrel-opencv.so libtracewise-opencv.so libfootloom-pdf.so; do
    [[ -f $prefix/lib/$module ]] || fail "no $module beside the libraries in $prefix/lib"
done

# Run it as a user would: from elsewhere, with nothing pointing into the build.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$source/samples/hello" "$work/hello"
mkdir -p "$work/home" "$work/out"
cd "$work"
run() {
    env -u LD_LIBRARY_PATH -u PLEXA_BUNDLE_PATH -u PLEXA_TALVEX_BUNDLE -u PLEXA_SOURCE_DIR \
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
        XDG_CACHE_HOME="$work/home/cache" XDG_DATA_DIRS="$work/none" \
        "$program" "$@"
}

# The libraries the program loads are the installed ones.
libraries=$(env -u LD_LIBRARY_PATH ldd "$program")
installed=$(cd "$prefix/lib" && pwd -P)
for library in libTalvex libkernwell libVantrix libLetterloom; do
    path=$(sed -n "s|^[[:space:]]*$library\.so[^ ]* => \([^ ]*\) .*|\1|p" <<<"$libraries")
    [[ -n $path && $(dirname "$(readlink -f "$path")") == "$installed" ]] ||
        fail "$library is not loaded from $prefix/lib:"$'\n'"$libraries"
done

run presets --json >presets.json 2>presets.err || fail "plexa presets failed: $(cat presets.err)"
grep -q '"HD 1080p 29.97"' presets.json || fail "the built-in presets were not found: $(cat presets.json)"
# The built-in templates come with it, and a project made from one renders.
run templates list >templates.txt 2>templates.err || fail "plexa templates failed: $(cat templates.err)"
for name in "Basics/Title" "Basics/Lower Third" "Basics/Dissolve"; do
    grep -q "^$name " templates.txt || fail "the built-in template $name was not installed: $(cat templates.txt)"
done
mkdir -p made && run new --template "Basics/Lower Third" made/lower-third.plxn >/dev/null 2>new.err ||
    fail "plexa new --template failed: $(cat new.err)"
run render made/lower-third.plxn -o made/lower-third.png --frames 75 --quiet 2>lower.err ||
    fail "the installed lower third does not render with all it needs: $(cat lower.err)"

status=0
run render hello/hello.plxn -o out/hello.%04d.png --frames 0-24:12 --quiet 2>render.err || status=$?
[[ $status == 0 ]] || fail "plexa render exited with $status: $(cat render.err)"
if grep -q "bundle" render.err presets.err; then
    fail "a bundle was not found: $(cat render.err presets.err)"
fi
for frame in 0000 0012 0024; do
    file=out/hello.$frame.png
    [[ -s $file ]] || fail "$file was not written"
    [[ $(head -c 8 "$file" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$file is not a PNG file"
done
[[ $(ls out | wc -l) == 3 ]] || fail "other files were written: $(ls out)"
# A PDF document is read through the module beside the installed libfootloom.
run probe "$source/samples/media/pages.pdf" >probe.txt 2>probe.err || fail "plexa probe failed: $(cat probe.err)"
grep -q "pages: 3" probe.txt || fail "the PDF document was not read: $(cat probe.txt probe.err)"
echo "installed into $prefix and rendered 3 frames from there"
