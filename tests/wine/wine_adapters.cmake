# The Win32 adapters under Wine, driven from the native run: this Linux program starts the
# loopback servers (and Xvfb for the windowed adapters), then runs the cross-built
# build-windows/bin/adapter_tests.exe through scripts/run-under-wine.sh. Without a Windows
# build the tests report themselves skipped (failed when PELNOR_WINE_REQUIRED=1).
set(PELNOR_WINDOWS_ADAPTER_TESTS "${CMAKE_SOURCE_DIR}/build-windows/bin/adapter_tests.exe"
    CACHE FILEPATH "Cross-built Win32 adapter test program run under Wine by the native tests")
add_executable(wine_adapter_tests "${CMAKE_CURRENT_LIST_DIR}/wine_adapters_test.cpp"
               "${CMAKE_CURRENT_LIST_DIR}/../e2e/print/e2e_support.cpp")
target_include_directories(wine_adapter_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(wine_adapter_tests PRIVATE PkgConfig::HTTPLIB GTest::gtest_main
                      Threads::Threads)
target_compile_definitions(wine_adapter_tests PRIVATE
  PELNOR_ADAPTER_TESTS_EXE="${PELNOR_WINDOWS_ADAPTER_TESTS}"
  PELNOR_WINDOWS_BIN_DIR="${CMAKE_SOURCE_DIR}/build-windows/bin"
  PELNOR_RUN_UNDER_WINE="${CMAKE_SOURCE_DIR}/scripts/run-under-wine.sh"
  PELNOR_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
# Each case starts Wine in a fresh prefix (seconds): start them early so others run beside.
gtest_discover_tests(wine_adapter_tests PROPERTIES LABELS "integration;windows" COST 500
                     DISCOVERY_TIMEOUT 60)
