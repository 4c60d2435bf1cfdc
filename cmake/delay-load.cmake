# Windows: the libraries that an executable imports but that are not among the system's known
# libraries are loaded on first use, once the program has limited the loader's search to System32
# (src/platform/windows/load_config.cpp). lld delays only the imports of an import library in the
# short format, and MinGW's are in the long one: so one in the short format is made for each from
# the symbols of MinGW's own, and linked before it.

set(TAVRIN_DELAY_LOADED bcrypt crypt32 dwmapi iphlpapi mswsock version winmm
    CACHE STRING "The imports that are loaded on first use")

find_program(TAVRIN_NM llvm-nm-19 REQUIRED)
find_program(TAVRIN_DLLTOOL llvm-dlltool-19 REQUIRED)

set(delay_folder ${PROJECT_BINARY_DIR}/delay-load)
file(MAKE_DIRECTORY ${delay_folder})
set(TAVRIN_DELAY_LOAD_OPTIONS "")
set(TAVRIN_DELAY_LOAD_LIBRARIES "")
foreach(library ${TAVRIN_DELAY_LOADED})
  unset(import_library)
  find_file(import_library lib${library}.a PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH
            NO_CACHE REQUIRED)
  execute_process(COMMAND ${TAVRIN_NM} --defined-only ${import_library}
                  OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  # Each export has an import address, "__imp_NAME"; a function also has its thunk, "NAME".
  string(REGEX MATCHALL "[^\n]+ I __imp_[^\n]+" addresses "${symbols}")
  set(exports "LIBRARY ${library}.dll\nEXPORTS\n")
  foreach(address ${addresses})
    string(REGEX REPLACE ".* I __imp_" "" name "${address}")
    string(FIND "${symbols}" " T ${name}\n" thunk)
    if(thunk EQUAL -1)
      string(APPEND exports "  ${name} DATA\n")
    else()
      string(APPEND exports "  ${name}\n")
    endif()
  endforeach()
  file(WRITE ${delay_folder}/${library}.def "${exports}")
  execute_process(COMMAND ${TAVRIN_DLLTOOL} -m i386:x86-64 -D ${library}.dll
                          -d ${delay_folder}/${library}.def -l ${delay_folder}/lib${library}.a
                  COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND TAVRIN_DELAY_LOAD_OPTIONS ${delay_folder}/lib${library}.a
       -Wl,--delayload=${library}.dll)
  list(APPEND TAVRIN_DELAY_LOAD_LIBRARIES ${delay_folder}/lib${library}.a)
endforeach()

# delay_load(TARGET): the target's imports of those libraries are loaded on first use.
function(delay_load target)
  target_link_options(${target} PRIVATE ${TAVRIN_DELAY_LOAD_OPTIONS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TAVRIN_DELAY_LOAD_LIBRARIES})
endfunction()
