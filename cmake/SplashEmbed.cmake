# The form description's build-time embedding.
#
#   splash_embed_form(PICTURE <png> DFM <out.dfm> [CPP <out.cpp>] [UNCHECKED])
#
# Runs embed_form, which reads PICTURE with the program's own PNG reader, refuses a picture the
# program would refuse at run time (the reader's message, naming the file), and writes the
# description with the picture in it (DFM) and, where given, the source that links it in (CPP).
# UNCHECKED embeds the picture as it is, for test builds of a program that must refuse it itself.
#
# embed_form runs on the machine that builds, so it comes from a build of its own for that
# machine (a cross build included), made from the same PNG sources by the host's compiler and
# zlib. SPLASH_EMBED_TOOL names an embed_form already built instead.
include_guard(GLOBAL)

set(SPLASH_EMBED_TOOL "" CACHE FILEPATH "An embed_form tool already built, used instead of building one")
if(SPLASH_EMBED_TOOL)
  set(tool ${SPLASH_EMBED_TOOL})
  set(tool_target "")
else()
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/host-tools)
  set(tool ${host_dir}/cmake/embed_form/embed_form)
  set(tool_target splash_host_tools)
  set(host_args -DSPLASH_HOST_TOOLS=ON -DCMAKE_BUILD_TYPE=Release -DSPLASH_WERROR=${SPLASH_WERROR})
  if(NOT CMAKE_CROSSCOMPILING)
    list(APPEND host_args -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
  endif()
  ExternalProject_Add(splash_host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${host_dir}
    CMAKE_ARGS ${host_args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target embed_form
    INSTALL_COMMAND ""
    # Its own build decides whether anything changed, so edits to the PNG sources reach the tool.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${tool})
endif()
# Global, so that splash_embed_form works in every directory.
set_property(GLOBAL PROPERTY SPLASH_EMBED_FORM ${tool})
set_property(GLOBAL PROPERTY SPLASH_EMBED_FORM_TARGET ${tool_target})

function(splash_embed_form)
  cmake_parse_arguments(arg "UNCHECKED" "PICTURE;DFM;CPP" "" ${ARGN})
  set(check "")
  if(arg_UNCHECKED)
    set(check --unchecked)
  endif()
  get_property(tool GLOBAL PROPERTY SPLASH_EMBED_FORM)
  get_property(tool_target GLOBAL PROPERTY SPLASH_EMBED_FORM_TARGET)
  get_filename_component(dir ${arg_DFM} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${arg_DFM} ${arg_CPP}
    COMMAND ${tool} ${check} ${SPLASH_APP_DIR}/Unit1.dfm.in ${arg_PICTURE} ${arg_DFM} ${arg_CPP}
    DEPENDS ${SPLASH_APP_DIR}/Unit1.dfm.in ${arg_PICTURE} ${tool} ${tool_target}
    COMMENT "Embedding ${arg_PICTURE} in ${arg_DFM}"
    VERBATIM)
endfunction()
