# The unit tests cross-built for Windows (preset `windows`, build-windows/) run under Wine as one
# test of the native run, so that one CTest run checks the core on both targets. Build the
# Windows tree first; without it the test reports itself skipped.

set(PELNOR_WINDOWS_UNIT_TESTS "${CMAKE_SOURCE_DIR}/build-windows/bin/unit_tests.exe" CACHE FILEPATH
    "Cross-built Windows unit test program run under Wine by the native tests")
add_test(NAME unit_tests_under_wine
         COMMAND "${CMAKE_SOURCE_DIR}/scripts/run-under-wine.sh" "${PELNOR_WINDOWS_UNIT_TESTS}")
# A fresh Wine prefix takes seconds to make: start this test first so the others run beside it.
set_tests_properties(unit_tests_under_wine PROPERTIES LABELS "unit;windows" SKIP_RETURN_CODE 77
                     COST 1000)

# The WebView2 adapter's tests, built in the Windows tree when scripts/setup.sh restored the SDK.
if(EXISTS "${CMAKE_SOURCE_DIR}/build-sdk/nuget/microsoft.web.webview2")
  add_test(NAME webview2_tests_under_wine
           COMMAND "${CMAKE_SOURCE_DIR}/scripts/run-under-wine.sh"
                   "${CMAKE_SOURCE_DIR}/build-windows/bin/webview2_tests.exe")
  set_tests_properties(webview2_tests_under_wine PROPERTIES LABELS "unit;windows"
                       SKIP_RETURN_CODE 77 COST 900)
endif()

# The runtime bootstrap's Windows calls end to end under Wine: offer, download from a loopback
# server, the installer started, the warning when no runtime appears.
if(EXISTS "${CMAKE_SOURCE_DIR}/build-sdk/nuget/microsoft.web.webview2")
  add_test(NAME runtime_bootstrap_under_wine
           COMMAND "${CMAKE_SOURCE_DIR}/tests/webview2/runtime_bootstrap_under_wine.sh"
                   "${CMAKE_SOURCE_DIR}/build-windows/bin")
  set_tests_properties(runtime_bootstrap_under_wine PROPERTIES LABELS "integration;windows"
                       SKIP_RETURN_CODE 77)
endif()

# The Windows program built from the loopback test tenant, started under Wine: the offer and
# progress boxes answered, the installer fetched from the loopback server and started, exit code 1.
if(EXISTS "${CMAKE_SOURCE_DIR}/build-sdk/nuget/microsoft.web.webview2")
  add_test(NAME runtime_install_under_wine
           COMMAND "${CMAKE_SOURCE_DIR}/tests/wine/runtime_install_under_wine.sh"
                   "${CMAKE_SOURCE_DIR}/build-windows/bin"
                   "${CMAKE_SOURCE_DIR}/tests/wine/loopback_tenant.json")
  set_tests_properties(runtime_install_under_wine PROPERTIES LABELS "integration;windows"
                       SKIP_RETURN_CODE 77 COST 500 TIMEOUT 300)
endif()
