# The player program end to end: the real pelnor, tavlin-dialog and demo platform service as
# processes of their own on private X servers with private HOME/XDG folders. Screenshots stay
# in e2e-artefacts/app/<test>/.
pkg_check_modules(APP_E2E_X11 REQUIRED IMPORTED_TARGET x11)

file(GLOB app_e2e_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/app/*_test.cpp")
add_executable(app_e2e_tests "${CMAKE_CURRENT_SOURCE_DIR}/app/app_e2e_support.cpp"
                             "${CMAKE_CURRENT_SOURCE_DIR}/app/portal_screen.cpp"
                             "${CMAKE_CURRENT_SOURCE_DIR}/print/e2e_support.cpp"
                             ${app_e2e_sources})
target_include_directories(app_e2e_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}")
target_link_libraries(app_e2e_tests PRIVATE pelnor_core PkgConfig::HTTPLIB PkgConfig::APP_E2E_X11
                      nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(app_e2e_tests PRIVATE
  PELNOR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  PELNOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  PELNOR_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(app_e2e_tests pelnor tavlin-dialog tavlin-demo-service tavlin_tool
                 pelnor_request_filter tavlin-updater)
# Each test of this program starts the player with its browser processes and often a second
# program beside it: they run one at a time, so that the two-core machine's load stays bounded.
gtest_discover_tests(app_e2e_tests PROPERTIES LABELS e2e TIMEOUT 150 RESOURCE_LOCK pelnor_portal_port
                     DISCOVERY_TIMEOUT 60)
