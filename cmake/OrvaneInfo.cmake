# The information dictionary: one generated header instead of a bundle's plist.
set(ORVANE_SHORT_VERSION "${PROJECT_VERSION}" CACHE STRING "User-visible version")
set(ORVANE_BUILD_NUMBER "1" CACHE STRING "Build number")
set(ORVANE_DISPLAY_NAME "Orvane" CACHE STRING "Display name")
set(ORVANE_URL_SCHEME "orvane" CACHE STRING "URL scheme for callbacks and deep links")
set(ORVANE_BUNDLE_ID "no.orvane.desktop" CACHE STRING "Application identifier (keyring service, preference prefix)")
set(ORVANE_UPDATE_FEED_URL "https://download.orvane.example/linux/appcast.xml" CACHE STRING "Software-update feed")
configure_file(${CMAKE_CURRENT_LIST_DIR}/OrvaneInfo.h.in ${CMAKE_BINARY_DIR}/generated/OrvaneInfo.h @ONLY)
