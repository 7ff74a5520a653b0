# One-line builds of plug-ins for Quibo Server.
#
#   quibo_add_component(TButton TButton.cpp)    ->  <base>/vcls/qbtbutton.so  (target vcl_tbutton)
#   quibo_add_app(demo demo.cpp)                ->  <base>/apps/demo.so       (target app_demo)

# An optional TARGET <name> among the arguments names the target instead;
# PRECOMPILED compiles <quibo/Quibo.h> once for the target, so that a
# rebuilt source file skips the headers (worth it for an app rebuilt often).
# <base> is QUIBO_BASE_DIR: the server's base folder, or by default the build
# folder, whose vcls/ and apps/ can then be copied beside the server.
if(NOT DEFINED QUIBO_BASE_DIR)
  set(QUIBO_BASE_DIR "${CMAKE_BINARY_DIR}" CACHE PATH "Base folder of the Quibo Server that plug-ins are built for")
endif()

function(_quibo_add_plugin target folder file_name)
  cmake_parse_arguments(ARG "PRECOMPILED" "TARGET" "" ${ARGN})
  if(ARG_TARGET)
    set(target ${ARG_TARGET})
  endif()
  add_library(${target} MODULE ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE Quibo::sdk)
  if(ARG_PRECOMPILED)
    target_precompile_headers(${target} PRIVATE <quibo/Quibo.h>)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${file_name}"
    SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${QUIBO_BASE_DIR}/${folder}"
    BUILD_RPATH "$ORIGIN/..")
endfunction()

# The plug-in file of a class is "qb" + class name, lower-cased as a whole.
# A component plug-in gets the helpers of common/QbWeb.h, kept private to
# it: no symbol of theirs is exported.
function(quibo_add_component class_name)
  string(TOLOWER "${class_name}" lower)
  cmake_parse_arguments(ARG "" "TARGET" "" ${ARGN})
  set(target vcl_${lower})
  if(ARG_TARGET)
    set(target ${ARG_TARGET})
  endif()
  _quibo_add_plugin(vcl_${lower} vcls "qb${lower}" ${ARGN})
  if(TARGET Quibo::components)
    target_link_libraries(${target} PRIVATE Quibo::components)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
endfunction()

function(quibo_add_app app_name)
  _quibo_add_plugin(app_${app_name} apps "${app_name}" ${ARGN})
endfunction()
