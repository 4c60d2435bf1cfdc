#!/usr/bin/env bash
# Prepares the libraries that are linked statically, built once from Debian's source packages: Dear
# ImGui's sources, and for the preset given ("windows" cross-builds, any other builds for Linux)
# fmt, libssh, curl and SDL 2, and for Windows also OpenSSL and FreeType. Each ends up behind a link
# in target/deps.
#
# Linux links them statically too, so that a command does not spend its start loading and binding a
# hundred shared libraries: Debian's curl and SDL bring in every protocol, sound system and display
# server they support.
source "$(dirname "$0")/common.sh"

mingw=x86_64-w64-mingw32
platform=linux
[[ ${1-} != windows ]] || platform=windows

# The same build for both platforms; Linux's goes into an executable that is position independent.
# Source file names are kept relative to the source, so that no folder of the building machine is
# compiled in. $cflags adds to the C compiler's flags.
static_cmake() {
  local relative="-ffile-prefix-map=$PWD/="
  local toolchain=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  if [[ $platform == windows ]]; then
    toolchain=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
      -DCMAKE_C_COMPILER=$mingw-gcc-posix -DCMAKE_CXX_COMPILER=$mingw-g++-posix
      -DCMAKE_RC_COMPILER=$mingw-windres -DCMAKE_FIND_ROOT_PATH="/usr/$mingw;$openssl"
      -DCMAKE_FIND_ROOT_PATH_MODE_{LIBRARY,INCLUDE,PACKAGE}=ONLY -DPKG_CONFIG_EXECUTABLE=/bin/false)
  fi
  cmake -S . -B static-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "${toolchain[@]}" \
    -DCMAKE_C_FLAGS="$relative ${cflags-}" -DCMAKE_CXX_FLAGS="$relative" "$@"
  cmake --build static-build --target install
}

build_imgui() {
  debian_source imgui "$1"
  cp -r ./*.h ./*.cpp backends misc LICENSE.txt "$prefix"
}

# The cross compiler must never see the rest of /usr/include.
build_headers() {
  mkdir "$prefix/include"
  ln -s /usr/include/{boost,nlohmann,toml++,CLI,stb} "$prefix/include"
}

build_fmt() {
  debian_source fmtlib "$1"
  static_cmake -DFMT_DOC=OFF -DFMT_TEST=OFF
}

# Nothing in the program reads OpenSSL's configuration or loads a module or an engine, so it is
# built unable to load any library. Its compiled-in folders would otherwise be folders on the current
# drive under Windows, such as C:\nonexistent, which any signed-in account may create: each is named
# "<none>" instead, a relative name that the file systems of Windows refuse.
build_openssl() {
  debian_source openssl "$1"
  CC=gcc-posix perl Configure mingw64 no-shared no-tests no-module no-dso no-engine \
    no-autoload-config --cross-compile-prefix=$mingw- --prefix="$prefix" --libdir=lib
  make -j"$(nproc)" build_libs OPENSSLDIR='<none>' ENGINESDIR='<none>' MODULESDIR='<none>'
  make install_dev
}

# Without fuzz, a patch that no longer fits fails rather than changing the wrong lines.
apply_patch() { patch -p1 --fuzz=0 --no-backup-if-mismatch <"$root/scripts/libraries/$1.patch"; }

build_libssh() {
  debian_source libssh "$1"
  apply_patch libssh-closed-window
  apply_patch libssh-request-names
  apply_patch libssh-flush-without-reading
  apply_patch libssh-answer-every-key
  # The 4 KiB default read is very slow on Windows. A larger one is safe only with the recursion
  # patch, and only once a client has logged in: before, it reads 4 KiB as on Linux. On Linux the
  # two made the bridge's downloads slower. Windows has no system folder of libssh's that only
  # administrators may create.
  local cflags=
  if [[ $platform == windows ]]; then
    apply_patch libssh-no-recursion
    apply_patch libssh-small-reads-before-login
    apply_patch libssh-no-system-folders
    cflags=-DMAX_BUF_SIZE=262144
  fi
  # The probes for ChaCha20 and ed25519 fail when cross-configuring, though OpenSSL has both.
  static_cmake -DWITH_{EXAMPLES,GSSAPI,ZLIB,SFTP,PCAP,NACL}=OFF \
    -DHAVE_OPENSSL_EVP_{CHACHA20,DIGESTSIGN,DIGESTVERIFY}=1
}

# curl would ask OpenSSL to read its configuration, which the program never wants.
build_curl() {
  debian_source curl "$1"
  static_cmake -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_CA_{BUNDLE,PATH}=none -DENABLE_UNICODE=ON \
    -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
    -D{BUILD_CURL_EXE,BUILD_TESTING,CURL_USE_LIBSSH2,CURL_USE_LIBPSL,CURL_ZLIB,USE_LIBIDN2}=OFF
}

build_freetype() {
  debian_source freetype "$1"
  static_cmake -DFT_DISABLE_{ZLIB,BZIP2,PNG,HARFBUZZ,BROTLI}=ON
}

# On Linux only the window system's own video driver, X11, which SDL opens when a window does.
build_sdl2() {
  debian_source libsdl2 "$1"
  apply_patch sdl2-no-dynamic-api
  static_cmake -DSDL_STATIC=ON -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_{SHARED,TEST,AUDIO,JOYSTICK,HAPTIC,HIDAPI,SENSOR,POWER,OPENGL,OPENGLES,VULKAN}=OFF \
    -DSDL_{WAYLAND,KMSDRM,DBUS,IBUS,LIBUDEV,RPI,DIRECTFB,OFFSCREEN}=OFF
}

# library NAME SOURCE BINARY [KEY]: builds NAME from the newest version of the source package SOURCE
# that downloads, never one older than the installed package BINARY, and builds it again when that
# version, its recipe or KEY changes. Linux's builds are NAME-linux. The version is chosen among
# those of the installed release, and for libssh and OpenSSL, which carry the connections, also of
# the next one; a newer release of the others would change the interfaces that the program uses.
library() {
  local name=$1 version releases=bookworm
  [[ $platform == windows ]] || name+=-linux
  [[ $1 != libssh && $1 != openssl ]] || releases=trixie
  version=$(newest_source "$2" "$3" "$releases")
  cached "$name" "$(declare -f "build_$1" static_cmake debian_source) $platform $version ${4-}" "build_$1" "$version"
}

# Debian's updates of a library reach its build here once they are installed, since nothing older
# than the installed package is built. Linux takes Debian's own static OpenSSL, which ./dev keeps up
# to date; FreeType stays shared there, as the desktop's font libraries load it anyway.
# Dear ImGui's sources are the same for both.
imgui=$(newest_source imgui libimgui-dev bookworm)
cached imgui "$(declare -f build_imgui debian_source) $imgui" build_imgui "$imgui"
openssl=
if [[ $platform == windows ]]; then
  cached headers "$(declare -f build_headers)" build_headers
  library freetype freetype libfreetype-dev
  library openssl openssl libssl-dev
  openssl=$(readlink "$root/target/deps/openssl")
fi
library fmt fmtlib libfmt-dev
library sdl2 libsdl2 libsdl2-dev "$(cat "$root"/scripts/libraries/sdl2-*.patch)"
library curl curl libcurl4-openssl-dev "$(installed_version libssl-dev) $openssl"
library libssh libssh libssh-dev "$(installed_version libssl-dev) $openssl $(cat "$root"/scripts/libraries/libssh-*.patch)"
