# What is compiled into the windows: the organisation's addresses, the images and the fonts.
set(TAVRIN_CONSOLE_HOST console.example.com CACHE STRING "The host of the web console")
set(TAVRIN_MARKETPLACE_HOST marketplace.example.com
    CACHE STRING "The host of the marketplace that lists the editor extension")
set(TAVRIN_CODEX_INSTALLER_URL https://chatgpt.com/codex/install.sh
    CACHE STRING "The https address of the Codex CLI's install script")
set(TAVRIN_EXAMPLE_CA_HOST ca.example.com CACHE STRING "The host in the example enrollment URL")
set(TAVRIN_EXAMPLE_DEV_HOST dev.example.com CACHE STRING "The example of a dev host")
set(TAVRIN_FONT_DIRS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/jetbrains-mono
    CACHE STRING "The folders of the fonts Inter and JetBrains Mono")

foreach(name CONSOLE_HOST MARKETPLACE_HOST CODEX_INSTALLER_URL EXAMPLE_CA_HOST EXAMPLE_DEV_HOST)
  set_property(SOURCE gui/settings.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS TAVRIN_${name}="${TAVRIN_${name}}")
endforeach()

# ccache does not see what #embed reads, so the images' digests go on the command line.
file(GLOB images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/png/*.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${images})
foreach(image ${images})
  file(MD5 ${image} digest)
  string(APPEND image_digests ${digest})
endforeach()

set(embed_options ${PROJECT_SOURCE_DIR}/assets/png ${TAVRIN_FONT_DIRS})
list(TRANSFORM embed_options PREPEND --embed-dir=)
set_source_files_properties(gui/kit/assets.cpp PROPERTIES
  COMPILE_OPTIONS "${embed_options};-Wno-c23-extensions;-DTAVRIN_IMAGE_DIGESTS=${image_digests}")
