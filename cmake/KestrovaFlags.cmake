# One interface target carries the warnings and strictness flags, so that every target
# of the project builds with the same ones.
add_library(kestrova_flags INTERFACE)
target_compile_options(kestrova_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor
  -Woverloaded-virtual -Wimplicit-fallthrough)
if(KESTROVA_WERROR)
  target_compile_options(kestrova_flags INTERFACE -Werror)
endif()
target_compile_definitions(kestrova_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_URL_CAST_FROM_STRING)
if(WIN32)
  # <windows.h> without its rarely used parts and without the min and max macros.
  target_compile_definitions(kestrova_flags INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
if(KESTROVA_SANITIZE)
  target_compile_options(kestrova_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kestrova_flags INTERFACE -fsanitize=address,undefined)
endif()
if(KESTROVA_FUZZ)
  # Coverage instrumentation for everything the fuzz targets link; the targets add the driver.
  target_compile_options(kestrova_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
