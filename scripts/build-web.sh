#!/usr/bin/env bash
# Builds the game for the browser into build/web/ (html, js, wasm, data, manifest, service
# worker, icons).
#
# The libraries are built for WebAssembly from Debian's source packages, fetched with
# `apt-get source` through an apt configuration of our own inside the build folder (the
# machine's apt sources are never touched), and installed into a cached prefix: a second run
# with the prefix in place only rebuilds the game.
#
#   CORVANE_WEB_DEPS    folder for the sources and their builds (default build/web-deps)
#   CORVANE_WEB_PREFIX  the installed libraries (default $CORVANE_WEB_DEPS/prefix)
#   CORVANE_WEB_OUT     the finished site (default build/web)
#   CORVANE_WEB_BUILD   the game's own build folders (default build/web-game)
#   JOBS                parallel compile jobs (default 6)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${CORVANE_WEB_DEPS:-$root/build/web-deps}
prefix=${CORVANE_WEB_PREFIX:-$deps/prefix}
out=${CORVANE_WEB_OUT:-$root/build/web}
work=${CORVANE_WEB_BUILD:-$root/build/web-game}
jobs=${JOBS:-6}
# Debian's emscripten finds its JavaScript helpers only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
# Part of every library's stamp: a change here rebuilds them all.
stamp_version=1

log() { echo "build-web: $*"; }

install_packages() {
    local wanted="emscripten chromium cmake ninja-build tcl dpkg-dev xz-utils g++ pkg-config sox
librsvg2-bin"
    command -v node >/dev/null 2>&1 || wanted="$wanted nodejs"
    command -v npm >/dev/null 2>&1 || wanted="$wanted npm"
    local missing="" p
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    log "installing$missing"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    # shellcheck disable=SC2086
    $sudo apt-get install -y --no-install-recommends $missing || {
        $sudo apt-get update
        # shellcheck disable=SC2086
        $sudo apt-get install -y --no-install-recommends $missing
    }
}

# A private apt: deb-src entries made from the machine's own deb entries, with its own lists,
# cache and state, so `apt-get source` works without editing /etc/apt.
private_apt() {
    local apt="$deps/apt"
    mkdir -p "$apt/sources.list.d" "$apt/preferences.d" "$apt/state/lists/partial" \
        "$apt/cache/archives/partial"
    local f n=0
    rm -f "$apt"/sources.list.d/*
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
        n=$((n + 1))
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
            >"$apt/sources.list.d/sources.list"
        [ -s "$apt/sources.list.d/sources.list" ] && n=$((n + 1))
    fi
    for f in /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt/sources.list.d/$(basename "$f")"
    done
    [ "$n" -gt 0 ] || { log "no Debian apt sources found under /etc/apt"; exit 1; }
    cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$apt/preferences.d";
Dir::State "$apt/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt/cache";
Debug::NoLocking "true";
EOF
    export APT_CONFIG="$apt/apt.conf"
    apt-get -q update >"$apt/update.log" 2>&1 || { cat "$apt/update.log"; exit 1; }
}

# Unpacks one source package into $deps/src and prints its folder.
fetch_source() {
    local name=$1 dir
    mkdir -p "$deps/src"
    dir=$(find "$deps/src" -maxdepth 1 -type d -name "$name-[0-9]*" | sort | tail -1)
    if [ -z "$dir" ]; then
        [ -n "${APT_CONFIG:-}" ] || private_apt >&2
        (cd "$deps/src" && apt-get source -q "$name" >"$deps/src/$name.log" 2>&1) ||
            { cat "$deps/src/$name.log" >&2; exit 1; }
        dir=$(find "$deps/src" -maxdepth 1 -type d -name "$name-[0-9]*" | sort | tail -1)
    fi
    [ -n "$dir" ] || { log "apt-get source $name gave no folder" >&2; exit 1; }
    echo "$dir"
}

# One library from its source package, with emcmake cmake, into the prefix. A library whose
# stamp in the prefix records the same package and options is in place already.
#   cmake_dep NAME SOURCE-PACKAGE-OR-FOLDER [CMAKE OPTIONS...]
cmake_dep() {
    local name=$1 from=$2
    shift 2
    local stamp="$prefix/.stamps/$name" want="$from $* $stamp_version"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
        return 0
    fi
    local src=$from
    [ -d "$src" ] || src=$(fetch_source "$from")
    log "building $name"
    local work="$deps/build/$name"
    rm -rf "$work"
    mkdir -p "$deps/build" "$prefix/.stamps"
    emcmake cmake -S "$src" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$deps/build/$name.log" 2>&1 ||
        { tail -40 "$deps/build/$name.log"; exit 1; }
    cmake --build "$work" -j "$jobs" >>"$deps/build/$name.log" 2>&1 &&
        cmake --install "$work" >>"$deps/build/$name.log" 2>&1 ||
        { tail -40 "$deps/build/$name.log"; exit 1; }
    echo "$want" >"$stamp"
}

build_sqlite() {
    local work="$deps/build/sqlite3" stamp="$prefix/.stamps/sqlite3-lib"
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$work  $stamp_version" ] && return 0
    local src
    src=$(fetch_source sqlite3)
    log "building sqlite3"
    rm -rf "$work"
    mkdir -p "$work/amalgamation"
    # The amalgamation is generated on the host (it needs tclsh), then compiled for the web.
    (cd "$work/amalgamation" && "$src/configure" >../configure.log 2>&1 &&
        make sqlite3.c sqlite3.h >../make.log 2>&1) ||
        { tail -40 "$work/make.log" "$work/configure.log" 2>/dev/null; exit 1; }
    cp "$work/amalgamation/sqlite3.c" "$work/amalgamation/sqlite3.h" "$work/"
    cat >"$work/CMakeLists.txt" <<'EOF2'
cmake_minimum_required(VERSION 3.16)
project(sqlite3 C)
add_library(sqlite3 STATIC sqlite3.c)
# One thread, no extensions loaded at run time, nothing that needs shared memory.
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_DQS=0 SQLITE_OMIT_DEPRECATED)
install(TARGETS sqlite3 ARCHIVE DESTINATION lib)
install(FILES sqlite3.h DESTINATION include)
EOF2
    cmake_dep sqlite3-lib "$work"
}

build_deps() {
    # No threads: the page must run on any static host, and threads need cross-origin
    # isolation headers that those do not send.
    cmake_dep sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF
    cmake_dep freetype freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    # Sprites are SVG; PNG (through stb_image and miniz) only for pictures of the screen.
    cmake_dep sdl2-image libsdl2-image -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON \
        -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF \
        -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF \
        -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_TIF=OFF \
        -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF
    cmake_dep sdl2-ttf libsdl2-ttf -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
    # The game's sounds are WAV.
    cmake_dep sdl2-mixer libsdl2-mixer -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
        -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
        -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= \
        -DSDL2MIXER_WAVE=ON
    # The same exceptions as the game (web/WebToolchain.cmake).
    cmake_dep box2d box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
        -DBOX2D_BUILD_DOCS=OFF -DCMAKE_CXX_FLAGS=-fexceptions
    cmake_dep nlohmann-json3 nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON
    cmake_dep cli11 cli11 -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF \
        -DCLI11_INSTALL=ON
    build_sqlite
    log "libraries in place in $prefix"
}

install_packages
build_deps

# The content as a desktop build makes it (its sounds are rendered by a host tool), with the
# longer sounds packed as IMA ADPCM WAV: a quarter of the download, still read by SDL's WAV loader.
build_content() {
    log "building the content (host tools)"
    "$root/scripts/setup.sh"
    cmake -S "$root" -B "$work/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF \
        -DCORVANE_BENCH=OFF >"$work/host.log" 2>&1 || { tail -40 "$work/host.log"; exit 1; }
    cmake --build "$work/host" -j "$jobs" --target content >>"$work/host.log" 2>&1 ||
        { tail -40 "$work/host.log"; exit 1; }
    local content="$work/content" packed="$work/packed" f rel
    mkdir -p "$content" "$packed"
    # A copy that keeps times: unchanged files do not pack the download again.
    cp -a "$work/host/content/." "$content/"
    rm -rf "$content/cmake_install.cmake" "$content/CMakeFiles"
    (cd "$work/host/content" && find . -name '*.wav' -size +64k) | while read -r rel; do
        f="$work/host/content/$rel"
        mkdir -p "$(dirname "$packed/$rel")"
        [ "$packed/$rel" -nt "$f" ] || sox -q "$f" -e ima-adpcm "$packed/$rel"
        cp -p "$packed/$rel" "$content/$rel"
    done
}

build_game() {
    log "building the game"
    emcmake cmake -S "$root" -B "$work/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCORVANE_WEB_CONTENT="$work/content" >"$work/wasm.log" 2>&1 ||
        { tail -40 "$work/wasm.log"; exit 1; }
    cmake --build "$work/wasm" -j "$jobs" --target corvane >>"$work/wasm.log" 2>&1 ||
        { grep -B2 -A12 'error' "$work/wasm.log" | head -80; exit 1; }
}

# Icons from the game's own art: a trunk round with a knife in it on the night background.
build_icons() {
    local icons="$work/icons" size
    mkdir -p "$icons" "$out/icons"
    cp "$root/content/sprites/trunk_01.svg" "$root/content/sprites/knife_01.svg" \
        "$root/content/sprites/apple.svg" "$root/web/icon.svg" "$root/web/icon-maskable.svg" "$icons/"
    for size in 48 96 144 180 192 512; do
        rsvg-convert -w "$size" -h "$size" "$icons/icon.svg" -o "$out/icons/icon-$size.png"
    done
    rsvg-convert -w 512 -h 512 "$icons/icon-maskable.svg" -o "$out/icons/icon-maskable-512.png"
}

# The site: the page as index.html, its program and data, the loading screen's art, the
# manifest, the icons, and a service worker that keeps every file for offline play.
assemble() {
    local wasm="$work/wasm"
    rm -rf "$out"
    mkdir -p "$out/fonts"
    cp "$wasm/corvane.html" "$out/index.html"
    cp "$wasm/corvane.js" "$wasm/corvane.wasm" "$wasm/corvane.data" "$out/"
    cp "$root/content/sprites/title_emblem.svg" "$root/content/sprites/background.svg" \
        "$root/content/sprites/sun_rays.svg" "$out/"
    cp "$work/content/fonts/title.otf" "$out/fonts/"
    cp "$root/web/manifest.webmanifest" "$out/"
    build_icons
    local files version
    files=$(cd "$out" && find . -type f ! -name sw.js | sed 's|^\./||' | sort)
    version=$(cd "$out" && echo "$files" | xargs sha256sum | sha256sum | cut -c1-16)
    {
        printf 'const VERSION = "%s";\nconst FILES = [\n  "./",\n' "$version"
        echo "$files" | sed 's/.*/  "&",/'
        printf '];\n'
        cat "$root/web/sw.js"
    } >"$out/sw.js"
    log "site in $out (version $version)"
}

mkdir -p "$work"
build_content
build_game
assemble
