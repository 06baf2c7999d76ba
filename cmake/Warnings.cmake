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

# A static library made of every .cpp in a module folder and its linux/ part.
function(tidelark_module target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/linux/*.cpp)
  if(NOT _srcs)
    # A module that has no code yet still links as a library.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${_empty} "")
    set(_srcs ${_empty})
  endif()
  add_library(${target} STATIC ${_srcs})
  tidelark_defaults(${target})
endfunction()
