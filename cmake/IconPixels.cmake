# The program's icon drawn at build time, at the sizes a window icon is asked for, into raw
# pixels embedded as :/icon-pixels/NAME-SIZE.argb. Rendering the SVG at six sizes when the window
# is first shown cost about as much as laying out all of its text; the raw pixels cost nothing to
# turn into pixmaps. The same QtSvg renderer draws them, so they match the SVG drawn at run time.

include_guard(GLOBAL)
get_filename_component(WIITARVO_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The sizes that the window icon offers; the icon engine in shell/SvgIcon.cpp lists the same.
set(WIITARVO_ICON_PIXEL_SIZES 16 22 24 32 48 64)

function(wiitarvo_add_icon_pixels target)
  if(NOT TARGET wiitarvo_render_icon_pixels)
    add_executable(wiitarvo_render_icon_pixels ${WIITARVO_ROOT}/scripts/render-icon-pixels.cpp)
    target_link_libraries(wiitarvo_render_icon_pixels PRIVATE Qt6::Gui Qt6::Svg)
    set_target_properties(wiitarvo_render_icon_pixels PROPERTIES AUTOMOC OFF)
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/icon-pixels)
  set(files)
  foreach(name ${ARGN})
    set(svg ${WIITARVO_ROOT}/shell/resources/${name}.svg)
    set(outputs)
    foreach(size ${WIITARVO_ICON_PIXEL_SIZES})
      list(APPEND outputs ${out_dir}/${name}-${size}.argb)
    endforeach()
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      # A sanitizer build runs the tool with its sanitizer. Qt's own allocations that live until
      # exit are no fault of the icon, and Qt fills large areas on pool threads that it orders
      # with a futex ThreadSanitizer cannot see (the tsan test preset leaves out the painting
      # tests for the same reason).
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0
              QT_QPA_PLATFORM=offscreen
              $<TARGET_FILE:wiitarvo_render_icon_pixels> ${svg} ${out_dir}/${name}
              ${WIITARVO_ICON_PIXEL_SIZES}
      DEPENDS wiitarvo_render_icon_pixels ${svg}
      COMMENT "Drawing ${name}.svg into pixels"
      VERBATIM)
    list(APPEND files ${outputs})
  endforeach()
  set_source_files_properties(${files} PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} icon_pixels PREFIX /icon-pixels BASE ${out_dir} FILES ${files})
endfunction()
