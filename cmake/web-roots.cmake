# Builds Mozilla's root certificates into a library. The machine's merged bundle will not do: it
# also holds the authorities that were added locally.
function(embed_web_roots library)
  file(GLOB certificates CONFIGURE_DEPENDS /usr/share/ca-certificates/mozilla/*.crt)
  if(NOT certificates)
    message(FATAL_ERROR "No root certificates found: install ca-certificates")
  endif()
  foreach(certificate ${certificates})
    file(READ ${certificate} pem)
    string(APPEND bundle "${pem}\n")
  endforeach()
  file(CONFIGURE OUTPUT web_roots.cpp @ONLY CONTENT [[
#include "identity/http/web_roots.h"

using namespace std::string_view_literals;

constinit const std::string_view tavrin::identity::web_roots = R"(@bundle@)"sv;
]])
  target_sources(${library} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/web_roots.cpp)
endfunction()
