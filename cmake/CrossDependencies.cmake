# Third-party code for a cross build (the Windows core and its unit tests), taken from Debian's
# host packages: nlohmann JSON is header-only, GoogleTest is built from source for the target.

# The host's nlohmann JSON package points at /usr/include, where the host's C library lives too;
# a cross compiler must never search there. The JSON headers are copied into the build tree and
# the package's target is pointed at that copy.
find_package(nlohmann_json 3.11 REQUIRED CONFIG NO_CMAKE_FIND_ROOT_PATH)
get_target_property(_json_includes nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
find_path(_json_include_dir nlohmann/json.hpp PATHS ${_json_includes}
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_json_staged "${CMAKE_BINARY_DIR}/third_party/include")
file(COPY "${_json_include_dir}/nlohmann" DESTINATION "${_json_staged}")
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_json_staged}")

# GoogleTest and GoogleMock from the sources of Debian's googletest package. Threads in the tests
# use the Windows primitives, as in any Windows build of GoogleTest.
set(PELNOR_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources to build")
if(NOT EXISTS "${PELNOR_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources at ${PELNOR_GOOGLETEST_SOURCE} "
                      "(Debian package googletest)")
endif()
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory("${PELNOR_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/third_party/googletest"
                 EXCLUDE_FROM_ALL SYSTEM)
# It names its targets GTest::gtest_main, GTest::gmock and so on, as the host's package does.
foreach(_gtest_target gtest gtest_main gmock gmock_main)
  # Third-party code: its warnings are not ours to fail the build on.
  target_compile_options(${_gtest_target} PRIVATE -w)
endforeach()
