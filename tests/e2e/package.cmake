# The packages as users get them: cpack builds the .deb and the per-user archive once
# (fixture), then the installed program is started from them with the build tree hidden, and
# the packages and their desktop entries pass Debian's and freedesktop's checkers.
add_test(NAME package_build
         COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
         WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
set_tests_properties(package_build PROPERTIES
  LABELS "e2e;package" TIMEOUT 600 FIXTURES_SETUP pelnor_packages RESOURCE_LOCK pelnor_packages)

# In a network namespace of its own like every e2e test: the installed player asks the demo
# profile's fixed port, which must meet nothing this test did not start.
add_test(NAME package_installed_player
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/run-isolated.sh"
                 "${CMAKE_CURRENT_SOURCE_DIR}/package/installed_package_test.sh"
                 "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}"
                 "${CMAKE_BINARY_DIR}/e2e-artefacts/package")
add_test(NAME package_checks
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/package/package_checks_test.sh"
                 "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
set_tests_properties(package_installed_player package_checks PROPERTIES
  LABELS "e2e;package" TIMEOUT 300 FIXTURES_REQUIRED pelnor_packages)
