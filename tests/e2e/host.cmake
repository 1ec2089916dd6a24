# The browser host in real WebKitGTK: a private Xvfb display started by the test program itself,
# loopback servers, a plain GTK window with one host.
add_executable(host_e2e_tests "${CMAKE_CURRENT_SOURCE_DIR}/host_e2e_test.cpp")
target_include_directories(host_e2e_tests PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(host_e2e_tests PRIVATE pelnor_desktop pelnor_core PkgConfig::WEBKIT
                      PkgConfig::GTK3 PkgConfig::HTTPLIB GTest::gtest)
add_dependencies(host_e2e_tests pelnor_request_filter)
gtest_discover_tests(host_e2e_tests PROPERTIES LABELS e2e TIMEOUT 60 DISCOVERY_TIMEOUT 60)
