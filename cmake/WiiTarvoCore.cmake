# The libraries the program is made of, built the same way for the program, its tests and the
# fuzz targets (tests/fuzz is a project of its own). The including project sets its compile
# options (warnings, sanitizers) before calling the functions below, so they reach every object.
#
#   include(WiiTarvoCore)
#   wiitarvo_add_core_libraries(BACKENDS platform/linux INFO_PAGE_BASE "<address>")
#   wiitarvo_add_fake_libraries()   # tests only: the recording fakes
#
# Sources are found by folder, so a new .cpp in translate/, platform/, shell/, link/, pairing/ or
# the backend folder is built without a change here.
include_guard(GLOBAL)

get_filename_component(WIITARVO_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

find_package(Qt6 REQUIRED COMPONENTS Widgets Svg DBus LinguistTools)
include(${CMAKE_CURRENT_LIST_DIR}/FontSubset.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/IconPixels.cmake)

# INFO_PAGE_BASE is empty unless a packager sets it. CMake 3.31 defines a keyword given an empty
# value as an empty variable (policy CMP0174) where older releases left it undefined, and warns
# until the policy is set; the address comes out "" either way. A function keeps the policies
# in force where it is defined.
if(POLICY CMP0174)
  cmake_policy(SET CMP0174 NEW)
endif()

# Builds wiitarvo_seams, wiitarvo_translate, wiitarvo_platform (with the backends of BACKENDS, a
# folder whose CMakeLists.txt adds its files to wiitarvo_platform) and wiitarvo_core with its
# pictures, its window font and its English translation.
function(wiitarvo_add_core_libraries)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "BACKENDS;INFO_PAGE_BASE" "")
  if(NOT arg_BACKENDS)
    message(FATAL_ERROR "wiitarvo_add_core_libraries: BACKENDS names no backend folder")
  endif()
  set(root ${WIITARVO_ROOT})

  # The seams' own code that every backend shares, free of any toolkit.
  add_library(wiitarvo_seams STATIC ${root}/platform/KeyStrokes.cpp)
  target_include_directories(wiitarvo_seams PUBLIC ${root})
  set_target_properties(wiitarvo_seams PROPERTIES AUTOMOC OFF)

  # The input core: mappings, key table and injector, LED frames. Plain C++, no windows.
  file(GLOB translate_sources CONFIGURE_DEPENDS ${root}/translate/*.cpp)
  add_library(wiitarvo_translate STATIC ${translate_sources})
  target_link_libraries(wiitarvo_translate PUBLIC wiitarvo_seams)
  set_target_properties(wiitarvo_translate PROPERTIES AUTOMOC OFF)

  # The seams and the services built on them; the backend folder adds the OS's files. Every
  # seam header is listed so that moc also finds those whose .cpp lives in the backend folder.
  file(GLOB platform_sources CONFIGURE_DEPENDS ${root}/platform/*.cpp)
  list(REMOVE_ITEM platform_sources ${root}/platform/KeyStrokes.cpp)
  file(GLOB platform_headers CONFIGURE_DEPENDS ${root}/platform/*.h)
  add_library(wiitarvo_platform STATIC ${platform_sources} ${platform_headers})
  target_include_directories(wiitarvo_platform PUBLIC ${root})
  target_link_libraries(wiitarvo_platform PUBLIC wiitarvo_seams Qt6::Widgets)
  # Sets WIITARVO_BACKEND_SOURCES here, for the translation's text search.
  add_subdirectory(${root}/${arg_BACKENDS} ${CMAKE_CURRENT_BINARY_DIR}/${arg_BACKENDS})

  # The program's windows and reader, around the input core.
  file(GLOB core_sources CONFIGURE_DEPENDS ${root}/shell/*.cpp ${root}/link/*.cpp
       ${root}/pairing/*.cpp ${root}/app/Program.cpp)
  add_library(wiitarvo_core STATIC ${core_sources})
  target_include_directories(wiitarvo_core PUBLIC ${root})
  target_link_libraries(wiitarvo_core PUBLIC wiitarvo_translate wiitarvo_platform Qt6::Widgets
                        Qt6::Svg)
  target_compile_definitions(wiitarvo_core PRIVATE
                             WIITARVO_INFO_PAGE_BASE="${arg_INFO_PAGE_BASE}")
  set(pictures ${root}/shell/resources)
  qt_add_resources(wiitarvo_core pictures PREFIX / BASE ${pictures} FILES
                   ${pictures}/remote.svg ${pictures}/app-icon.svg
                   ${pictures}/app-icon-waiting.svg ${pictures}/folder-open.svg
                   ${pictures}/menu.svg)
  wiitarvo_add_font_subset(wiitarvo_core)
  # The remote's picture at the window's 76 x 600; a screen of another density draws it from its SVG.
  wiitarvo_add_icon_pixels(wiitarvo_core ICONS app-icon app-icon-waiting folder-open menu
                           PICTURE remote PICTURE_SIZES 76x600)

  # The texts are written in Japanese; the English translation is compiled from its .ts file and
  # embedded as :/i18n/WiiTarvo_QZ_en.qm. The wiitarvo_core_lupdate target refreshes the .ts from
  # every file that holds a text.
  qt_add_translations(wiitarvo_core
    TS_FILES ${root}/translations/WiiTarvo_QZ_en.ts
    QM_FILES_OUTPUT_VARIABLE qm_files
    SOURCES ${core_sources} ${platform_sources} ${WIITARVO_BACKEND_SOURCES} ${root}/app/main.cpp
            ${root}/app/CommandLine.cpp
    LUPDATE_OPTIONS -source-language ja_JP -target-language en -locations none -no-obsolete)
  # Stored as it is: QTranslator then reads the texts where they lie in the program's file instead
  # of unpacking a copy of them at every English start.
  qt_add_resources(wiitarvo_core translations PREFIX /i18n BASE ${CMAKE_CURRENT_BINARY_DIR}
                   OPTIONS --no-compress FILES ${qm_files})
endfunction()

# Builds the recording fakes of tests/fakes: wiitarvo_seam_fakes, the seams that the input core
# uses (no toolkit), and wiitarvo_fakes, the whole platform with the two windows on it.
function(wiitarvo_add_fake_libraries)
  set(fakes ${WIITARVO_ROOT}/tests/fakes)
  add_library(wiitarvo_seam_fakes STATIC ${fakes}/RecordingSeams.cpp ${fakes}/RecordingSeams.h)
  target_include_directories(wiitarvo_seam_fakes PUBLIC ${WIITARVO_ROOT} ${WIITARVO_ROOT}/tests)
  target_link_libraries(wiitarvo_seam_fakes PUBLIC wiitarvo_translate)
  set_target_properties(wiitarvo_seam_fakes PROPERTIES AUTOMOC OFF)

  file(GLOB fake_sources CONFIGURE_DEPENDS ${fakes}/*.cpp ${fakes}/*.h)
  list(REMOVE_ITEM fake_sources ${fakes}/RecordingSeams.cpp ${fakes}/RecordingSeams.h)
  add_library(wiitarvo_fakes STATIC ${fake_sources})
  target_link_libraries(wiitarvo_fakes PUBLIC wiitarvo_seam_fakes wiitarvo_core)
endfunction()
