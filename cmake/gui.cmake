# What is compiled into the windows: the organisation's addresses, the images and the fonts.
set(TAVRIN_CONSOLE_HOST console.example.com CACHE STRING "The host of the web console")
set(TAVRIN_FONT_DIRS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/jetbrains-mono
    CACHE STRING "The folders of the fonts Inter and JetBrains Mono")

set_source_files_properties(gui/settings.cpp PROPERTIES
  COMPILE_DEFINITIONS TAVRIN_CONSOLE_HOST="${TAVRIN_CONSOLE_HOST}")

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
