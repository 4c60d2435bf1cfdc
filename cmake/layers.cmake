# add_layer(<folder> [PUBLIC libraries...] [PRIVATE libraries...])
#
# Makes the library tavrin_<folder> of that folder's sources. It stands on every layer added before
# it, and including a file of any other fails the build.
function(add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${name}/*.cpp ${name}/*.h)
  if(NOT files)
    return()
  endif()
  set(allowed ${TAVRIN_LAYERS} ${name})

  set(checked ${CMAKE_CURRENT_BINARY_DIR}/${name}.includes-checked)
  add_custom_command(OUTPUT ${checked}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-includes.sh ${CMAKE_CURRENT_SOURCE_DIR} ${allowed}
    COMMAND ${CMAKE_COMMAND} -E touch ${checked}
    DEPENDS ${files}
    COMMENT "Checking the includes of ${name}")

  set(other_os windows linux)
  list(REMOVE_ITEM other_os ${TAVRIN_OS})
  list(FILTER files EXCLUDE REGEX "/src/platform/${other_os}/")
  # The windowless twin is a program of its own, and the load configuration belongs to both
  # programs; src/CMakeLists.txt builds them.
  list(FILTER files EXCLUDE REGEX "/src/platform/windows/(windowless|load_config)\\.cpp$")
  list(TRANSFORM TAVRIN_LAYERS PREPEND tavrin_ OUTPUT_VARIABLE below)
  list(REVERSE below)

  add_library(tavrin_${name} STATIC ${files})
  target_include_directories(tavrin_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(tavrin_${name} PUBLIC ${below} ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  set(TAVRIN_LAYERS ${allowed} PARENT_SCOPE)
  set(TAVRIN_LAYER_CHECKS ${TAVRIN_LAYER_CHECKS} ${checked} PARENT_SCOPE)
endfunction()
