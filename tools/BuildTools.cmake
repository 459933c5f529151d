# The programs the build runs to make its outputs: the form compiler, the
# painter of the pictures, the writers of the demo clips and of the demo movie.
#
# An instrumented build (sanitizers, fuzzing) runs uninstrumented copies of
# them. They are no part of the product, and a sanitizer stops them on reports
# inside the uninstrumented libraries they load (fontconfig and harfbuzz under
# ThreadSanitizer). The copies come from OSTREVIN_HOST_TOOLS, a plain build of
# this project that has built them, or else from a plain build of the tools
# alone that this build makes in host-tools/.
set(OSTREVIN_BUILD_TOOLS formc makeclips makeswf paintpics)
set(OSTREVIN_TOOLS_FROM "")

if(OSTREVIN_HOST_TOOLS)
  set(OSTREVIN_TOOLS_FROM ${OSTREVIN_HOST_TOOLS})
  foreach(_tool ${OSTREVIN_BUILD_TOOLS})
    if(NOT EXISTS ${OSTREVIN_TOOLS_FROM}/tools/${_tool}/${_tool})
      message(FATAL_ERROR "OSTREVIN_HOST_TOOLS: no ${_tool} in ${OSTREVIN_TOOLS_FROM}/tools/${_tool}; build it there first")
    endif()
  endforeach()
elseif(OSTREVIN_SANITIZE OR OSTREVIN_FUZZ)
  include(ExternalProject)
  set(OSTREVIN_TOOLS_FROM ${CMAKE_BINARY_DIR}/host-tools)
  set(_outputs)
  foreach(_tool ${OSTREVIN_BUILD_TOOLS})
    list(APPEND _outputs ${OSTREVIN_TOOLS_FROM}/tools/${_tool}/${_tool})
  endforeach()
  ExternalProject_Add(ostrevin_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${OSTREVIN_TOOLS_FROM}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      -DOSTREVIN_SANITIZE=
      -DOSTREVIN_FUZZ=OFF
      -DOSTREVIN_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${OSTREVIN_BUILD_TOOLS}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${_outputs}
    INSTALL_COMMAND "")
endif()

# ostrevin_build_tool(<name> SOURCES <file>... [INCLUDES <folder>...] LIBRARIES <library>...)
# The tool <name>, built here from its sources, or the uninstrumented copy
# under the same name. Either way it stays out of bin/: it is no part of the
# product.
function(ostrevin_build_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;INCLUDES;LIBRARIES")
  if(OSTREVIN_TOOLS_FROM)
    add_executable(${name} IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${OSTREVIN_TOOLS_FROM}/tools/${name}/${name})
    if(TARGET ostrevin_host_tools)
      add_dependencies(${name} ostrevin_host_tools)
    endif()
  else()
    add_executable(${name} ${arg_SOURCES})
    target_include_directories(${name} PRIVATE ${arg_INCLUDES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()
