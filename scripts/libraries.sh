#!/usr/bin/env bash
# Prepares the libraries that Debian has no binary package of: Dear ImGui's sources for both
# targets and, given "windows", static cross builds. Each ends up behind a link in target/deps.
source "$(dirname "$0")/common.sh"

mingw=x86_64-w64-mingw32

cross_cmake() {
  cmake -S . -B cross-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER=$mingw-gcc-posix -DCMAKE_CXX_COMPILER=$mingw-g++-posix \
    -DCMAKE_RC_COMPILER=$mingw-windres -DCMAKE_FIND_ROOT_PATH="/usr/$mingw;$openssl" \
    -DCMAKE_FIND_ROOT_PATH_MODE_{LIBRARY,INCLUDE,PACKAGE}=ONLY -DPKG_CONFIG_EXECUTABLE=/bin/false "$@"
  cmake --build cross-build --target install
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
  cross_cmake -DFMT_DOC=OFF -DFMT_TEST=OFF
}

build_openssl() {
  debian_source openssl
  CC=gcc-posix perl Configure mingw64 no-shared no-tests no-module no-autoload-config \
    --cross-compile-prefix=$mingw- --prefix="$prefix" --libdir=lib --openssldir=/nonexistent
  make -j"$(nproc)" build_libs
  make install_dev
}

build_libssh() {
  debian_source libssh
  # The 4 KiB default read is very slow on Windows. A larger one is safe only with the patch.
  patch -p1 <"$root/scripts/libraries/libssh-no-recursion.patch"
  # The probes for ChaCha20 and ed25519 fail when cross-configuring, though OpenSSL has both.
  cross_cmake -DCMAKE_C_FLAGS=-DMAX_BUF_SIZE=262144 -DWITH_{EXAMPLES,GSSAPI,ZLIB,SFTP,PCAP,NACL}=OFF \
    -DHAVE_OPENSSL_EVP_{CHACHA20,DIGESTSIGN,DIGESTVERIFY}=1
}

build_curl() {
  debian_source curl
  cross_cmake -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_CA_{BUNDLE,PATH}=none -DENABLE_UNICODE=ON \
    -D{BUILD_CURL_EXE,BUILD_TESTING,CURL_USE_LIBSSH2,CURL_USE_LIBPSL,CURL_ZLIB,USE_LIBIDN2}=OFF
}

build_freetype() {
  debian_source freetype
  cross_cmake -DFT_DISABLE_{ZLIB,BZIP2,PNG,HARFBUZZ,BROTLI}=ON
}

build_sdl2() {
  debian_source libsdl2
  cross_cmake -DSDL_STATIC=ON -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_{SHARED,TEST,AUDIO,JOYSTICK,HAPTIC,HIDAPI,SENSOR,POWER,OPENGL,OPENGLES,VULKAN}=OFF
}

# library NAME KEY: built again when its recipe or the key changes.
library() { cached "$1" "$(declare -f "build_$1" cross_cmake) $2" "build_$1"; }

library imgui 1.86
[[ ${1-} == windows ]] || exit 0

# Debian's updates of a Linux library bring the same update to its Windows build.
openssl=
library headers ""
library fmt "$(installed_version libfmt-dev)"
library freetype "$(installed_version libfreetype-dev)"
library sdl2 "$(installed_version libsdl2-dev)"
library openssl "$(installed_version libssl-dev)"
openssl=$(readlink "$root/target/deps/openssl")
library curl "$(installed_version libcurl4-openssl-dev) $openssl"
library libssh "$(installed_version libssh-dev) $openssl $(cat "$root"/scripts/libraries/libssh-*.patch)"
