# Third-party libraries, as lib::<name>: mostly the static builds that scripts/libraries.sh links
# into target/deps.
set(TAVRIN_DEPS ${PROJECT_SOURCE_DIR}/target/deps)

function(import_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "INCLUDE;LINK;DEFINE")
  add_library(lib::${name} INTERFACE IMPORTED)
  # Touched when a link in target/deps changes, and then to link with what it names now.
  set_property(TARGET lib::${name} PROPERTY INTERFACE_LINK_DEPENDS ${TAVRIN_DEPS}/changed)
  target_include_directories(lib::${name} INTERFACE ${arg_INCLUDE})
  target_link_libraries(lib::${name} INTERFACE ${arg_LINK})
  target_compile_definitions(lib::${name} INTERFACE ${arg_DEFINE})
endfunction()

set(d ${TAVRIN_DEPS})
if(WIN32)
  import_library(headers INCLUDE ${d}/headers/include)
  import_library(fmt INCLUDE ${d}/fmt/include LINK ${d}/fmt/lib/libfmt.a)
  import_library(openssl INCLUDE ${d}/openssl/include
    LINK ${d}/openssl/lib/libssl.a ${d}/openssl/lib/libcrypto.a ws2_32 crypt32)
  import_library(curl INCLUDE ${d}/curl/include DEFINE CURL_STATICLIB
    LINK ${d}/curl/lib/libcurl.a lib::openssl bcrypt)
  import_library(ssh INCLUDE ${d}/libssh/include DEFINE LIBSSH_STATIC
    LINK ${d}/libssh/lib/libssh.a lib::openssl iphlpapi)
  import_library(freetype INCLUDE ${d}/freetype/include/freetype2
    LINK ${d}/freetype/lib/libfreetype.a)
  # SDL's cpuinfo header redefines one of clang's builtins.
  import_library(sdl INCLUDE ${d}/sdl2/include/SDL2 DEFINE SDL_MAIN_HANDLED SDL_cpuinfo_h_
    LINK ${d}/sdl2/lib/libSDL2.a gdi32 imm32 ole32 oleaut32 setupapi uuid version winmm)
  import_library(system LINK bcrypt comdlg32 dwmapi gdi32 iphlpapi mswsock ole32 shell32 uuid ws2_32)
else()
  # The static builds, as on Windows, and Debian's static OpenSSL. The credential store and the
  # window system's libraries are the desktop's own, and stay shared.
  find_package(PkgConfig REQUIRED)
  function(import_package name)
    pkg_check_modules(${name} REQUIRED QUIET ${ARGN})
    import_library(${name} INCLUDE ${${name}_INCLUDE_DIRS} LINK ${${name}_LIBRARIES})
  endfunction()
  set(multiarch /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  import_library(headers)
  import_library(fmt INCLUDE ${d}/fmt-linux/include LINK ${d}/fmt-linux/lib/libfmt.a)
  import_library(openssl LINK ${multiarch}/libssl.a ${multiarch}/libcrypto.a)
  import_library(curl INCLUDE ${d}/curl-linux/include DEFINE CURL_STATICLIB
    LINK ${d}/curl-linux/lib/libcurl.a lib::openssl)
  import_library(ssh INCLUDE ${d}/libssh-linux/include DEFINE LIBSSH_STATIC
    LINK ${d}/libssh-linux/lib/libssh.a lib::openssl)
  import_package(freetype freetype2)
  import_library(sdl INCLUDE ${d}/sdl2-linux/include/SDL2 LINK ${d}/sdl2-linux/lib/libSDL2.a)
  import_package(system x11 xft xrender)
  # libsecret is opened when the credential store is first used: only its headers are needed.
  pkg_check_modules(secret REQUIRED QUIET libsecret-1)
  target_include_directories(lib::system INTERFACE ${secret_INCLUDE_DIRS})
endif()

set(imgui_sources imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp
                  misc/cpp/imgui_stdlib.cpp misc/freetype/imgui_freetype.cpp)
list(TRANSFORM imgui_sources PREPEND ${TAVRIN_DEPS}/imgui/)
set_source_files_properties(${imgui_sources} PROPERTIES OBJECT_DEPENDS ${TAVRIN_DEPS}/changed)
add_library(imgui STATIC EXCLUDE_FROM_ALL ${imgui_sources})
target_include_directories(imgui SYSTEM PUBLIC ${TAVRIN_DEPS}/imgui)
target_compile_definitions(imgui PUBLIC IMGUI_ENABLE_FREETYPE IMGUI_DISABLE_OBSOLETE_FUNCTIONS
  IMGUI_DISABLE_WIN32_FUNCTIONS IMGUI_DISABLE_DEMO_WINDOWS IMGUI_DISABLE_METRICS_WINDOW)
target_compile_options(imgui PRIVATE -w -fno-sanitize=undefined)
target_link_libraries(imgui PUBLIC lib::headers PRIVATE lib::freetype)

add_library(googletest STATIC EXCLUDE_FROM_ALL
  /usr/src/googletest/googletest/src/gtest-all.cc /usr/src/googletest/googlemock/src/gmock-all.cc)
foreach(part googletest googlemock)
  target_include_directories(googletest SYSTEM PUBLIC /usr/src/googletest/${part}/include)
  target_include_directories(googletest PRIVATE /usr/src/googletest/${part})
endforeach()
target_compile_options(googletest PRIVATE -w)
