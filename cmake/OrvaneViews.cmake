# orvane_add_view_module(<Feature> [SOURCES ...] [QML_FILES ...] [RESOURCES ...] [LIBS ...])
#
# One feature's views: a static library OrvaneView<Feature> that holds the
# feature's C++ view models and the QML module "Orvane.<Feature>". The
# application and the view tests link OrvaneView<Feature>plugin and import the
# plugin with Q_IMPORT_QML_PLUGIN(Orvane_<Feature>Plugin). The module sits
# under the import path every QML engine of Qt 6.4 searches, like the design
# module, so no engine needs to be told where it is.
function(orvane_add_view_module feature)
  cmake_parse_arguments(V "" "" "SOURCES;QML_FILES;RESOURCES;LIBS" ${ARGN})
  set(target OrvaneView${feature})
  qt_add_library(${target} STATIC)
  # View model headers are included as "<Feature>/Header.h"; the generated
  # type registration includes them by bare file name (Qt 6.4).
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC
    OrvaneAppCore OrvaneDesign OrvaneDesignplugin Qt6::Quick Qt6::QuickControls2 ${V_LIBS})
  set(module_args)
  if(V_SOURCES)
    list(APPEND module_args SOURCES ${V_SOURCES})
  endif()
  if(V_QML_FILES)
    list(APPEND module_args QML_FILES ${V_QML_FILES})
  endif()
  if(V_RESOURCES)
    list(APPEND module_args RESOURCES ${V_RESOURCES})
  endif()
  qt_add_qml_module(${target}
    URI Orvane.${feature}
    VERSION 1.0
    RESOURCE_PREFIX /qt-project.org/imports
    # Where the QML tooling looks for the module: a folder path that
    # matches its URI.
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Orvane/${feature}
    ${module_args})
  orvane_warnings(${target})
endfunction()
