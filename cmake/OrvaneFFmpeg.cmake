# FFmpeg's libraries as third_party/ffmpeg/build makes them (run by
# scripts/setup): only the AAC encoder and the MP4 muxer, under names of
# their own. The build folder's programs find them in the prefix through
# their RPATH; the installed program finds the copies shipped beside it.
set(ORVANE_FFMPEG_BUILD ${CMAKE_SOURCE_DIR}/third_party/ffmpeg/build)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVANE_FFMPEG_BUILD})
execute_process(COMMAND ${ORVANE_FFMPEG_BUILD} --print-prefix
  OUTPUT_VARIABLE ORVANE_FFMPEG_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${ORVANE_FFMPEG_PREFIX}/.complete)
  message(FATAL_ERROR "FFmpeg is not built in ${ORVANE_FFMPEG_PREFIX}; run scripts/setup")
endif()

# pkg-config's answers and the libraries found from them are cached: found
# anew when the prefix changes with the recipe.
set(ffmpeg_modules libavcodec-orvane libavformat-orvane libavutil-orvane)
if(NOT ORVANE_FFMPEG_PREFIX STREQUAL ORVANE_FFMPEG_PREFIX_FOUND)
  unset(__pkg_config_checked_FFMPEG CACHE)
  foreach(module IN LISTS ffmpeg_modules)
    string(REGEX REPLACE "^lib" "" name ${module})
    unset(pkgcfg_lib_FFMPEG_${name} CACHE)
  endforeach()
  set(ORVANE_FFMPEG_PREFIX_FOUND ${ORVANE_FFMPEG_PREFIX} CACHE INTERNAL "")
endif()
set(saved_pkg_config_path "$ENV{PKG_CONFIG_PATH}")
set(ENV{PKG_CONFIG_PATH} "${ORVANE_FFMPEG_PREFIX}/lib/pkgconfig")
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET ${ffmpeg_modules})
set(ENV{PKG_CONFIG_PATH} "${saved_pkg_config_path}")

# The installed program loads the copies shipped beside it, each under the
# name it was linked by (libavcodec-orvane.so.59), in a folder of its own
# that the loader's cache never lists.
set(ORVANE_PRIVATE_LIBDIR lib/orvane)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ORVANE_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/orvane)
endif()
foreach(library IN LISTS FFMPEG_LINK_LIBRARIES)
  file(REAL_PATH ${library} real)
  get_filename_component(file ${real} NAME)
  if(NOT file MATCHES "^(lib.*\\.so\\.[0-9]+)\\.")
    message(FATAL_ERROR "FFmpeg: ${real} is not a versioned shared library")
  endif()
  install(FILES ${real} DESTINATION ${ORVANE_PRIVATE_LIBDIR} RENAME ${CMAKE_MATCH_1}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
