# The isolation of the end-to-end tests themselves: each test's network is its own.
add_executable(e2e_isolation_tests "${CMAKE_CURRENT_SOURCE_DIR}/isolation/isolation_e2e_test.cpp")
target_link_libraries(e2e_isolation_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(e2e_isolation_tests PROPERTIES LABELS e2e TIMEOUT 30 DISCOVERY_TIMEOUT 60)
