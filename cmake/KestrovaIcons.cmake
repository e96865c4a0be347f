# The program's icon, drawn once as packaging/icons/kestrova.svg and rendered at build time:
# PNGs for the windows and the Linux desktop, a multi-size .ico for the Windows program.
# kestrova_render_icons(<out-var-pngs> <out-var-ico>) adds the rules in the calling folder, so
# that its targets may list the files among their sources.
find_program(KESTROVA_RSVG_CONVERT rsvg-convert REQUIRED)

set(KESTROVA_ICON_SOURCE ${PROJECT_SOURCE_DIR}/packaging/icons/kestrova.svg)
set(KESTROVA_ICON_SIZES 16 24 32 48 64 128 256)
set(KESTROVA_ICON_DIR ${PROJECT_BINARY_DIR}/icons)

function(kestrova_render_icons pngs_var ico_var)
  set(pngs)
  foreach(size ${KESTROVA_ICON_SIZES})
    set(png ${KESTROVA_ICON_DIR}/kestrova-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTROVA_ICON_DIR}
      COMMAND ${KESTROVA_RSVG_CONVERT} --width=${size} --height=${size} --format=png
              --output=${png} ${KESTROVA_ICON_SOURCE}
      DEPENDS ${KESTROVA_ICON_SOURCE}
      COMMENT "Rendering the icon at ${size} pixels" VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(${pngs_var} ${pngs} PARENT_SCOPE)

  set(ico "")
  if(WIN32)
    find_program(KESTROVA_ICOTOOL icotool REQUIRED)
    set(ico ${KESTROVA_ICON_DIR}/kestrova.ico)
    # Explorer takes the small sizes as bitmaps; the 256 one is kept as PNG, as Windows does.
    set(bitmaps)
    foreach(size 16 24 32 48 64)
      list(APPEND bitmaps ${KESTROVA_ICON_DIR}/kestrova-${size}.png)
    endforeach()
    add_custom_command(OUTPUT ${ico}
      COMMAND ${KESTROVA_ICOTOOL} --create --output=${ico} ${bitmaps}
              --raw=${KESTROVA_ICON_DIR}/kestrova-256.png
      DEPENDS ${pngs}
      COMMENT "Packing the icon into kestrova.ico" VERBATIM)
  endif()
  set(${ico_var} ${ico} PARENT_SCOPE)
endfunction()
