# The pictures of resources/ are drawn from SVG to PNG at build time (1x and 2x, "@2x" files) by
# rsvg-convert on the build machine, so that the program needs no SVG renderer at run time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# velora_png_resources(OUT_LIST DIR size:glob ...): PNG files under ${CMAKE_BINARY_DIR}/png/DIR,
# one pair per SVG file matched by each glob (relative to resources/DIR), drawn at that size.
function(velora_png_resources out dir)
  set(pngs)
  foreach(entry IN LISTS ARGN)
    string(REGEX MATCH "^[0-9]+" size "${entry}")
    string(REGEX REPLACE "^[0-9]+:" "" pattern "${entry}")
    math(EXPR size2 "${size} * 2")
    file(GLOB svgs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/${dir}/${pattern})
    foreach(svg IN LISTS svgs)
      get_filename_component(name ${svg} NAME_WE)
      set(png1 ${CMAKE_BINARY_DIR}/png/${dir}/${name}.png)
      set(png2 ${CMAKE_BINARY_DIR}/png/${dir}/${name}@2x.png)
      add_custom_command(OUTPUT ${png1} ${png2}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/png/${dir}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png1} ${svg}
        COMMAND ${RSVG_CONVERT} -w ${size2} -h ${size2} -o ${png2} ${svg}
        DEPENDS ${svg} VERBATIM)
      list(APPEND pngs ${png1} ${png2})
    endforeach()
  endforeach()
  set(${out} ${pngs} PARENT_SCOPE)
endfunction()
