# Our own targets build with warnings as errors; third-party headers come in as SYSTEM.
function(tidelark_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 at -O3 reports -Wrestrict inside libstdc++'s own string code
  # (GCC bug 105329), a false alarm that would fail every optimised build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# A static library made of every .cpp in a module folder and the part for the
# system it is built for (linux/ or windows/). Files named after
# WINDOWS_PENDING still do their I/O with POSIX calls and are left out of the
# Windows build until that I/O is behind src/platform.
function(tidelark_module target dir)
  cmake_parse_arguments(PARSE_ARGV 2 _module "" "" "WINDOWS_PENDING")
  if(WIN32)
    set(_system windows)
  else()
    set(_system linux)
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/${_system}/*.cpp)
  if(WIN32)
    foreach(_pending ${_module_WINDOWS_PENDING})
      list(REMOVE_ITEM _srcs ${dir}/${_pending})
    endforeach()
  endif()
  if(NOT _srcs)
    # A module that has no code yet still links as a library.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${_empty} "")
    set(_srcs ${_empty})
  endif()
  add_library(${target} STATIC ${_srcs})
  tidelark_defaults(${target})
endfunction()
