# Dependencies of the Windows form (mingw-w64 cross build). Only what Debian
# ships for mingw-w64 or as sources/headers: zlib (libz-mingw-w64-dev),
# nlohmann-json's headers and GoogleTest built here from Debian's sources.
# The GTK, WebKit, libcurl, OpenSSL and image libraries have no Windows build
# in Debian; their parts use the system's own services there.
find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# nlohmann-json is header-only; its Debian headers sit among the host's, which
# must never be on the cross compiler's include path, so only its own folder
# is linked into the build.
find_path(TIDELARK_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TIDELARK_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
endif()
set(_json_include ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_json_include})
file(CREATE_LINK ${TIDELARK_NLOHMANN_JSON_DIR}/nlohmann ${_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${_json_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(TIDELARK_BUILD_TESTS)
  set(TIDELARK_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
  if(NOT EXISTS ${TIDELARK_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${TIDELARK_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TIDELARK_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
