# The program's icons and the remote's picture drawn at build time, at the sizes the window shows
# them, into raw pixels embedded as :/icon-pixels/NAME-SIZE.argb. Rendering them from their SVGs
# while the window is first shown cost about as much as laying out all of its text, and kept Qt's
# SVG module and its parsed documents in memory for good; the raw pixels are shown straight from
# the program's file. The same QtSvg renderer draws them, so they match the SVG drawn at run time.
#
#   wiitarvo_add_icon_pixels(TARGET ICONS name... PICTURE name PICTURE_SIZES WxH...)
#
# The icons are drawn at WIITARVO_ICON_PIXEL_SIZES; the picture at each of PICTURE_SIZES (one
# for each pixel density drawn ahead).

include_guard(GLOBAL)
get_filename_component(WIITARVO_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The sizes that the window icon offers; the icon engine in shell/SvgIcon.cpp lists the same.
set(WIITARVO_ICON_PIXEL_SIZES 16 22 24 32 48 64)

function(_wiitarvo_draw_pixels out_files out_dir name)
  set(svg ${WIITARVO_ROOT}/shell/resources/${name}.svg)
  set(outputs)
  foreach(size ${ARGN})
    list(APPEND outputs ${out_dir}/${name}-${size}.argb)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    # A sanitizer build runs the tool with its sanitizer. Qt's own allocations that live until
    # exit are no fault of the picture, and Qt fills large areas on pool threads that it orders
    # with a futex ThreadSanitizer cannot see (the tsan test preset leaves out the painting tests
    # for the same reason).
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0
            QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:wiitarvo_render_icon_pixels> ${svg} ${out_dir}/${name} ${ARGN}
    DEPENDS wiitarvo_render_icon_pixels ${svg}
    COMMENT "Drawing ${name}.svg into pixels"
    VERBATIM)
  set(${out_files} ${${out_files}} ${outputs} PARENT_SCOPE)
endfunction()

function(wiitarvo_add_icon_pixels target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PICTURE" "ICONS;PICTURE_SIZES")
  if(NOT TARGET wiitarvo_render_icon_pixels)
    add_executable(wiitarvo_render_icon_pixels ${WIITARVO_ROOT}/scripts/render-icon-pixels.cpp)
    target_link_libraries(wiitarvo_render_icon_pixels PRIVATE Qt6::Gui Qt6::Svg)
    set_target_properties(wiitarvo_render_icon_pixels PROPERTIES AUTOMOC OFF)
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/icon-pixels)
  set(files)
  foreach(name ${arg_ICONS})
    _wiitarvo_draw_pixels(files ${out_dir} ${name} ${WIITARVO_ICON_PIXEL_SIZES})
  endforeach()
  if(arg_PICTURE)
    _wiitarvo_draw_pixels(files ${out_dir} ${arg_PICTURE} ${arg_PICTURE_SIZES})
  endif()
  set_source_files_properties(${files} PROPERTIES GENERATED TRUE)
  # Stored as they are, so the program shows them from its own mapped file: compressed, each
  # would first be unpacked into memory of its own.
  qt_add_resources(${target} icon_pixels PREFIX /icon-pixels BASE ${out_dir} OPTIONS --no-compress
                   FILES ${files})
endfunction()
