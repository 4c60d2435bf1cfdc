# clang, on the headers and libraries of MinGW's GCC with POSIX threads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-windows-gnu)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(gcc /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
# libstdc++ was built with emulated thread-local storage.
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls -pthread -nostdinc++ \
-isystem ${gcc}/include/c++ -isystem ${gcc}/include/c++/x86_64-w64-mingw32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -static -L${gcc}")
