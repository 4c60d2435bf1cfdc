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
static_cmake() {
  local toolchain=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  if [[ $platform == windows ]]; then
    toolchain=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
      -DCMAKE_C_COMPILER=$mingw-gcc-posix -DCMAKE_CXX_COMPILER=$mingw-g++-posix
      -DCMAKE_RC_COMPILER=$mingw-windres -DCMAKE_FIND_ROOT_PATH="/usr/$mingw;$openssl"
      -DCMAKE_FIND_ROOT_PATH_MODE_{LIBRARY,INCLUDE,PACKAGE}=ONLY -DPKG_CONFIG_EXECUTABLE=/bin/false)
  fi
  cmake -S . -B static-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "${toolchain[@]}" "$@"
  cmake --build static-build --target install
}

build_imgui() {
  debian_source imgui
  cp -r ./*.h ./*.cpp backends misc LICENSE.txt "$prefix"
}

# The cross compiler must never see the rest of /usr/include.
build_headers() {
  mkdir "$prefix/include"
  ln -s /usr/include/{boost,nlohmann,toml++,CLI,stb} "$prefix/include"
}

build_fmt() {
  debian_source fmtlib
  static_cmake -DFMT_DOC=OFF -DFMT_TEST=OFF
}

build_openssl() {
  debian_source openssl "$openssl_version"
  CC=gcc-posix perl Configure mingw64 no-shared no-tests no-module no-autoload-config \
    --cross-compile-prefix=$mingw- --prefix="$prefix" --libdir=lib --openssldir=/nonexistent
  make -j"$(nproc)" build_libs
  make install_dev
}

# Without fuzz, a patch that no longer fits fails rather than changing the wrong lines.
apply_patch() { patch -p1 --fuzz=0 --no-backup-if-mismatch <"$root/scripts/libraries/$1.patch"; }

build_libssh() {
  debian_source libssh "$libssh_version"
  apply_patch libssh-closed-window
  apply_patch libssh-request-names
  # The 4 KiB default read is very slow on Windows. A larger one is safe only with the recursion
  # patch. On Linux both made the bridge's downloads slower.
  local read_size=()
  if [[ $platform == windows ]]; then
    apply_patch libssh-no-recursion
    read_size=(-DCMAKE_C_FLAGS=-DMAX_BUF_SIZE=262144)
  fi
  # The probes for ChaCha20 and ed25519 fail when cross-configuring, though OpenSSL has both.
  static_cmake "${read_size[@]}" -DWITH_{EXAMPLES,GSSAPI,ZLIB,SFTP,PCAP,NACL}=OFF \
    -DHAVE_OPENSSL_EVP_{CHACHA20,DIGESTSIGN,DIGESTVERIFY}=1
}

build_curl() {
  debian_source curl
  static_cmake -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_CA_{BUNDLE,PATH}=none -DENABLE_UNICODE=ON \
    -D{BUILD_CURL_EXE,BUILD_TESTING,CURL_USE_LIBSSH2,CURL_USE_LIBPSL,CURL_ZLIB,USE_LIBIDN2}=OFF
}

build_freetype() {
  debian_source freetype
  static_cmake -DFT_DISABLE_{ZLIB,BZIP2,PNG,HARFBUZZ,BROTLI}=ON
}

# On Linux only the window system's own video driver, X11, which SDL opens when a window does.
build_sdl2() {
  debian_source libsdl2
  static_cmake -DSDL_STATIC=ON -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_{SHARED,TEST,AUDIO,JOYSTICK,HAPTIC,HIDAPI,SENSOR,POWER,OPENGL,OPENGLES,VULKAN}=OFF \
    -DSDL_{WAYLAND,KMSDRM,DBUS,IBUS,LIBUDEV,RPI,DIRECTFB,OFFSCREEN}=OFF
}

# library NAME KEY: built again when its recipe or the key changes. Linux's builds are NAME-linux.
library() {
  local name=$1
  [[ $platform == windows ]] || name+=-linux
  cached "$name" "$(declare -f "build_$1" static_cmake) $platform $2" "build_$1"
}

# Sources only, the same for both.
cached imgui "$(declare -f build_imgui) 1.86" build_imgui

# Debian's updates of a Linux library bring the same update to its static build. Linux takes
# Debian's own static OpenSSL; FreeType stays shared there, as the desktop's font libraries load it
# anyway. libssh and OpenSSL, which carry the connections, come from the newest source that is
# offered, and are built again whenever a newer one is.
libssh_version=$(newest_source libssh libssh-dev)
openssl=
if [[ $platform == windows ]]; then
  openssl_version=$(newest_source openssl libssl-dev)
  library headers ""
  library freetype "$(installed_version libfreetype-dev)"
  library openssl "$openssl_version"
  openssl=$(readlink "$root/target/deps/openssl")
fi
library fmt "$(installed_version libfmt-dev)"
library sdl2 "$(installed_version libsdl2-dev)"
library curl "$(installed_version libcurl4-openssl-dev libssl-dev) $openssl"
library libssh "$libssh_version $(installed_version libssl-dev) $openssl $(cat "$root"/scripts/libraries/libssh-*.patch)"
