# OSTREVIN_SANITIZE: every target of the build instrumented with the
# sanitizers it names, as -fsanitize takes them: address,undefined or thread.
if(NOT OSTREVIN_SANITIZE)
  return()
endif()
if(OSTREVIN_FUZZ)
  message(FATAL_ERROR "OSTREVIN_SANITIZE and OSTREVIN_FUZZ exclude each other: the fuzz build brings its own")
endif()
if(OSTREVIN_SANITIZE MATCHES "thread" AND OSTREVIN_SANITIZE MATCHES "address")
  message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer need builds of their own")
endif()
if(OSTREVIN_SANITIZE MATCHES "thread" AND OSTREVIN_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang links its ThreadSanitizer runtime in statically, with an operator
  # new of its own that the tests counting allocations cannot replace (and its
  # shared runtime does not run); GCC's runtime is a shared library.
  message(FATAL_ERROR "A ThreadSanitizer build of the tests needs GCC: CXX=g++")
endif()

add_compile_options(-fsanitize=${OSTREVIN_SANITIZE} -fno-omit-frame-pointer)
if(OSTREVIN_SANITIZE MATCHES "undefined")
  # A report ends the program, so that it fails its test instead of scrolling by.
  add_compile_options(-fno-sanitize-recover=all)
endif()
add_link_options(-fsanitize=${OSTREVIN_SANITIZE})

# The run-time options and suppressions are compiled into every executable:
# a test, the listing of a test program's cases during the build and a run by
# hand all read the same ones.
add_library(ostrevin_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/Defaults.cpp)
target_compile_definitions(ostrevin_sanitizer_defaults PRIVATE
  OSTREVIN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}")
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:ostrevin_sanitizer_defaults>")
