set(TAVRIN_SANITIZERS "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")

set(TAVRIN_WARNINGS -Werror -Wall -Wextra -Wshadow -Wimplicit-fallthrough -Wnon-virtual-dtor
                    -Wold-style-cast -Wno-missing-designated-field-initializers)

# Source locations in panics are relative to the checkout, also after ccache has rewritten them.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/= -fmacro-prefix-map=../../=
                    -ffunction-sections)
add_link_options(-fuse-ld=lld -Wl,--gc-sections)

if(WIN32)
  set(TAVRIN_OS windows)
  add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  add_link_options(-Wl,--dynamicbase,--high-entropy-va,--nxcompat -s)
else()
  set(TAVRIN_OS linux)
  add_compile_options(-fstack-protector-strong)
  add_link_options(-pthread -Wl,--as-needed,-z,now)
  # Only where start-up is measured: the sanitizer builds keep the shared C++ library that they
  # have always been tested with.
  if(NOT TAVRIN_SANITIZERS)
    add_link_options(-static-libstdc++ -static-libgcc)
  endif()
endif()

if(TAVRIN_SANITIZERS)
  add_compile_options(-fsanitize=${TAVRIN_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TAVRIN_SANITIZERS})
endif()
