#!/usr/bin/env bash
# Cross-builds the Windows (x86_64, mingw-w64) dependencies of the launcher
# from Debian's source packages into a cache folder outside the checkout:
#
#   Tcl 8.6 and Tk 8.6   static, threaded (tcl8.6 / tk8.6 source packages)
#   libcurl              static, Schannel TLS, no other optional libraries
#   libsodium            static (libsodium source package): Ed25519 signatures
#   zlib                 static (zlib source package): libzip's deflate
#   libzip               static (libzip source package): the support report
#   GoogleTest           static (googletest package, /usr/src/googletest)
#   nlohmann/json        header-only, copied from nlohmann-json3-dev
#
# Each library is built only when its stamp (name and Debian version) is
# missing from the cache, so a second run is a no-op.
#
#   VELMORA_WIN_DEPS   cache folder (default ~/.cache/velmora-win-deps)
#   VELMORA_JOBS       parallel make jobs (default 2)
#
# Needs the packages of scripts/windows/debian-packages.txt and a deb-src
# entry for apt-get source (added here when missing; needs root).
set -euo pipefail

PREFIX=${VELMORA_WIN_DEPS:-$HOME/.cache/velmora-win-deps}
JOBS=${VELMORA_JOBS:-2}
HOST=x86_64-w64-mingw32
WORK=$PREFIX/.work
STAMPS=$PREFIX/.stamps
NICE=(nice -n 19)

log() { printf '[build-deps] %s\n' "$*"; }

mkdir -p "$PREFIX" "$WORK" "$STAMPS"

# apt-get source needs a deb-src entry; Debian 12 images ship only "deb".
ensure_deb_src() {
    if apt-cache showsrc tcl8.6 2>/dev/null | grep -q '^Package: tcl8.6'; then
        return
    fi
    local src=/etc/apt/sources.list.d/debian.sources
    [[ -f $src ]] || { echo "no $src to derive a deb-src entry from" >&2; exit 1; }
    log "adding a deb-src entry and updating the package lists"
    sed 's/^Types: deb$/Types: deb-src/' "$src" >/etc/apt/sources.list.d/velmora-deb-src.sources
    apt-get update -q >/dev/null
}

# The Debian version apt-get source would fetch for a source package.
src_version() {
    apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n1
}

# Fetches and unpacks a source package (Debian patches applied) into
# $WORK/<name>, prints the unpacked folder.
fetch_source() {
    local name=$1 version=$2 dir=$WORK/$1
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source -q "$name=$version" >fetch.log 2>&1) || {
        cat "$dir/fetch.log" >&2
        exit 1
    }
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# Like fetch_source, with the newest version that can be fetched: a
# security update's source may not be on every mirror yet. Sets
# FETCHED_DIR and FETCHED_VERSION.
fetch_available() {
    local name=$1 version
    for version in $(apt-cache showsrc "$name" | awk '/^Version:/ {print $2}' | sort -Vr | uniq); do
        local dir=$WORK/$name
        rm -rf "$dir" && mkdir -p "$dir"
        if (cd "$dir" && apt-get source -q "$name=$version" >fetch.log 2>&1); then
            FETCHED_DIR=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)
            FETCHED_VERSION=$version
            return 0
        fi
        log "$name $version cannot be fetched; trying an older version"
    done
    echo "no source of $name can be fetched" >&2
    exit 1
}

# A stamp names a finished library and holds the version it was built from.
stamp_ok() { [[ -s $STAMPS/$1 ]]; }
stamp_set() { printf '%s\n' "$2" >"$STAMPS/$1"; }

timed() {
    local what=$1 start=$SECONDS
    shift
    "$@"
    log "$what built in $((SECONDS - start)) s"
}

build_tcl() (
    local src=$1
    mkdir -p "$WORK/tcl-build" && cd "$WORK/tcl-build"
    "${NICE[@]}" "$src/win/configure" --host=$HOST --prefix="$PREFIX" \
        --enable-64bit --enable-threads --disable-shared >configure.log 2>&1 ||
        { tail -n 40 configure.log >&2; exit 1; }
    "${NICE[@]}" make -j"$JOBS" >make.log 2>&1 || { tail -n 60 make.log >&2; exit 1; }
    make install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
)

build_tk() (
    local src=$1
    mkdir -p "$WORK/tk-build" && cd "$WORK/tk-build"
    "${NICE[@]}" "$src/win/configure" --host=$HOST --prefix="$PREFIX" \
        --enable-64bit --enable-threads --disable-shared \
        --with-tcl="$PREFIX/lib" >configure.log 2>&1 ||
        { tail -n 40 configure.log >&2; exit 1; }
    "${NICE[@]}" make -j"$JOBS" >make.log 2>&1 || { tail -n 60 make.log >&2; exit 1; }
    make install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
    # A static Tk takes its cursors and bitmaps from the executable's own
    # resources; keep Tk's resource script and its files for the launcher.
    rm -rf "$PREFIX/share/tk-rc" && mkdir -p "$PREFIX/share/tk-rc"
    cp -r "$src/win/rc/." "$PREFIX/share/tk-rc/"
)

build_curl() {
    local src=$1
    # Debian applies its GnuTLS and NSS variant patches last, in this order;
    # take them back out so the tree is upstream's plain libcurl.
    (cd "$src" && patch -R -s -p1 <debian/patches/99_nss.patch &&
        patch -R -s -p1 <debian/patches/90_gnutls.patch)
    rm -rf "$WORK/curl-build"
    "${NICE[@]}" cmake -S "$src" -B "$WORK/curl-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_USE_LIBSSH=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
        -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON \
        -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        >"$WORK/curl-configure.log" 2>&1 || { tail -n 40 "$WORK/curl-configure.log" >&2; exit 1; }
    "${NICE[@]}" cmake --build "$WORK/curl-build" -j"$JOBS" >"$WORK/curl-make.log" 2>&1 ||
        { tail -n 60 "$WORK/curl-make.log" >&2; exit 1; }
    cmake --install "$WORK/curl-build" >/dev/null
}

build_sodium() (
    local src=$1
    # Debian's source tree is upstream's repository: generate configure first.
    (cd "$src" && "${NICE[@]}" autoreconf -fi >"$WORK/sodium-autoreconf.log" 2>&1) ||
        { tail -n 40 "$WORK/sodium-autoreconf.log" >&2; exit 1; }
    mkdir -p "$WORK/sodium-build" && cd "$WORK/sodium-build"
    # --disable-ssp: mingw's stack protector would need libssp at link time.
    "${NICE[@]}" "$src/configure" --host=$HOST --prefix="$PREFIX" \
        --disable-shared --enable-static --disable-ssp --disable-pie \
        >configure.log 2>&1 || { tail -n 40 configure.log >&2; exit 1; }
    "${NICE[@]}" make -j"$JOBS" >make.log 2>&1 || { tail -n 60 make.log >&2; exit 1; }
    make install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
)

build_zlib() (
    local src=$1
    # Debian's source leaves out zlib's win32 folder: its own configure, for
    # the mingw host, static only, so nothing links a zlib DLL.
    cd "$src"
    CHOST=$HOST CC=$HOST-gcc AR=$HOST-ar RANLIB=$HOST-ranlib \
        "${NICE[@]}" ./configure --static --prefix="$PREFIX" >"$WORK/zlib-configure.log" 2>&1 ||
        { tail -n 40 "$WORK/zlib-configure.log" >&2; exit 1; }
    "${NICE[@]}" make -j"$JOBS" libz.a >"$WORK/zlib-make.log" 2>&1 || { tail -n 40 "$WORK/zlib-make.log" >&2; exit 1; }
    make install >"$WORK/zlib-install.log" 2>&1 || { tail -n 40 "$WORK/zlib-install.log" >&2; exit 1; }
)

build_libzip() {
    local src=$1
    rm -rf "$WORK/libzip-build"
    # Deflate only (zlib above); no encryption back-end, no tools.
    "${NICE[@]}" cmake -S "$src" -B "$WORK/libzip-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
        >"$WORK/libzip-configure.log" 2>&1 || { tail -n 40 "$WORK/libzip-configure.log" >&2; exit 1; }
    "${NICE[@]}" cmake --build "$WORK/libzip-build" -j"$JOBS" >"$WORK/libzip-make.log" 2>&1 ||
        { tail -n 60 "$WORK/libzip-make.log" >&2; exit 1; }
    cmake --install "$WORK/libzip-build" >/dev/null
}

build_gtest() {
    local src=/usr/src/googletest
    [[ -d $src ]] || { echo "install Debian's googletest package first" >&2; exit 1; }
    rm -rf "$WORK/gtest-build"
    "${NICE[@]}" cmake -S "$src" -B "$WORK/gtest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -Dgtest_disable_pthreads=OFF \
        >"$WORK/gtest-configure.log" 2>&1 || { tail -n 40 "$WORK/gtest-configure.log" >&2; exit 1; }
    "${NICE[@]}" cmake --build "$WORK/gtest-build" -j"$JOBS" >"$WORK/gtest-make.log" 2>&1 ||
        { tail -n 60 "$WORK/gtest-make.log" >&2; exit 1; }
    cmake --install "$WORK/gtest-build" >/dev/null
}

install_json() {
    # Header-only: Debian's headers and CMake package files, copied so the
    # cross build never searches the host's /usr/include.
    rm -rf "$PREFIX/include/nlohmann" "$PREFIX/share/cmake/nlohmann_json"
    mkdir -p "$PREFIX/include" "$PREFIX/share/cmake"
    cp -r /usr/include/nlohmann "$PREFIX/include/"
    cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
}

TOOLCHAIN=$(cd "$(dirname "$0")/../.." && pwd)/cmake/mingw-w64-x86_64.cmake
export VELMORA_WIN_DEPS=$PREFIX

if ! stamp_ok json; then
    install_json
    stamp_set json "$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
    log "nlohmann/json copied"
fi

if ! stamp_ok tcltk || ! stamp_ok curl || ! stamp_ok sodium || ! stamp_ok zlib || ! stamp_ok libzip; then
    ensure_deb_src
fi

if ! stamp_ok tcltk; then
    tcl_version=$(src_version tcl8.6)
    tk_version=$(src_version tk8.6)
    log "fetching tcl8.6 $tcl_version and tk8.6 $tk_version"
    tcl_src=$(fetch_source tcl8.6 "$tcl_version")
    tk_src=$(fetch_source tk8.6 "$tk_version")
    timed "Tcl $tcl_version" build_tcl "$tcl_src"
    timed "Tk $tk_version" build_tk "$tk_src"
    stamp_set tcltk "tcl8.6 $tcl_version, tk8.6 $tk_version"
    rm -rf "$WORK/tcl8.6" "$WORK/tk8.6" "$WORK/tcl-build" "$WORK/tk-build"
fi

if ! stamp_ok curl; then
    curl_version=$(src_version curl)
    log "fetching curl $curl_version"
    curl_src=$(fetch_source curl "$curl_version")
    timed "libcurl $curl_version" build_curl "$curl_src"
    stamp_set curl "curl $curl_version"
    rm -rf "$WORK/curl" "$WORK/curl-build"
fi

if ! stamp_ok sodium; then
    sodium_version=$(src_version libsodium)
    log "fetching libsodium $sodium_version"
    sodium_src=$(fetch_source libsodium "$sodium_version")
    timed "libsodium $sodium_version" build_sodium "$sodium_src"
    stamp_set sodium "libsodium $sodium_version"
    rm -rf "$WORK/libsodium" "$WORK/sodium-build"
fi

if ! stamp_ok zlib; then
    log "fetching zlib"
    fetch_available zlib
    timed "zlib $FETCHED_VERSION" build_zlib "$FETCHED_DIR"
    stamp_set zlib "zlib $FETCHED_VERSION"
    rm -rf "$WORK/zlib"
fi

if ! stamp_ok libzip; then
    log "fetching libzip"
    fetch_available libzip
    timed "libzip $FETCHED_VERSION" build_libzip "$FETCHED_DIR"
    stamp_set libzip "libzip $FETCHED_VERSION"
    rm -rf "$WORK/libzip" "$WORK/libzip-build"
fi

if ! stamp_ok googletest; then
    timed "GoogleTest" build_gtest
    stamp_set googletest "googletest $(dpkg-query -W -f='${Version}' googletest)"
    rm -rf "$WORK/gtest-build"
fi

log "dependencies ready in $PREFIX"
