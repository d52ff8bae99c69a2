# The window's font: a subset of Noto Sans CJK JP holding only the glyphs of the program's texts,
# cut at build time (scripts/make-font-subset.py, python3-fonttools) and embedded as
# :/fonts/WindowFont.otf. The whole collection costs several megabytes of memory and a good part
# of the start-up; the subset is under 100 kB.

include_guard(GLOBAL)
get_filename_component(WIITARVO_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(WIITARVO_CJK_COLLECTION "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
    CACHE FILEPATH "The CJK font collection the window's font is cut from (fonts-noto-cjk)")
set(WIITARVO_CJK_FACE "Noto Sans CJK JP" CACHE STRING "Family name of the face to cut")
# Characters to leave out of the subset: only to see the glyph test fail on a text the font
# cannot show. Empty for every real build.
set(WIITARVO_FONT_LEAVE_OUT "" CACHE STRING "Characters dropped from the window's font")

# The first Python 3 that has fontTools: a pyenv or venv python found first on PATH often lacks
# the Debian module.
function(_wiitarvo_find_fonttools_python out)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
    if(NOT EXISTS "${candidate}")
      continue()
    endif()
    execute_process(COMMAND "${candidate}" -c "import fontTools" RESULT_VARIABLE failed
                    OUTPUT_QUIET ERROR_QUIET)
    if(NOT failed)
      set(${out} "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No Python 3 with fontTools: install python3-fonttools "
                      "(bash scripts/install-deps.sh build)")
endfunction()

function(wiitarvo_add_font_subset target)
  if(NOT EXISTS "${WIITARVO_CJK_COLLECTION}")
    message(FATAL_ERROR "${WIITARVO_CJK_COLLECTION} is missing: install fonts-noto-cjk "
                        "(bash scripts/install-deps.sh build) or set WIITARVO_CJK_COLLECTION")
  endif()
  _wiitarvo_find_fonttools_python(python)

  set(script ${WIITARVO_ROOT}/scripts/make-font-subset.py)
  set(ts_file ${WIITARVO_ROOT}/translations/WiiTarvo_QZ_en.ts)
  # The texts that are shown untranslated (titles, the link window's labels) are literals here.
  file(GLOB text_sources CONFIGURE_DEPENDS
       ${WIITARVO_ROOT}/shell/*.cpp ${WIITARVO_ROOT}/link/*.cpp
       ${WIITARVO_ROOT}/platform/*.cpp ${WIITARVO_ROOT}/platform/linux/*.cpp
       ${WIITARVO_ROOT}/app/*.cpp)
  set(font_dir ${CMAKE_CURRENT_BINARY_DIR}/window-font)
  set(font ${font_dir}/WindowFont.otf)
  add_custom_command(
    OUTPUT ${font}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${font_dir}
    COMMAND "${python}" ${script} --collection "${WIITARVO_CJK_COLLECTION}"
            --face "${WIITARVO_CJK_FACE}" --ts ${ts_file} --output ${font}
            "--leave-out=${WIITARVO_FONT_LEAVE_OUT}" ${text_sources}
    DEPENDS ${script} ${ts_file} ${text_sources} "${WIITARVO_CJK_COLLECTION}"
    COMMENT "Cutting the window's font out of ${WIITARVO_CJK_FACE}"
    VERBATIM)
  set_source_files_properties(${font} PROPERTIES GENERATED TRUE)
  # Stored as it is: the window hands the font's bytes to the font database where they lie in the
  # program's file, with no copy of them in memory.
  qt_add_resources(${target} window_font PREFIX /fonts BASE ${font_dir} OPTIONS --no-compress
                   FILES ${font})
endfunction()
