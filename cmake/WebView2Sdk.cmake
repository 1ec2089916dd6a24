# The WebView2 browser adapter of the Windows program, built against the SDK that
# scripts/setup.sh restores from NuGet into build-sdk/. Without the SDK the adapter is skipped
# and everything else builds and tests.

set(PELNOR_WEBVIEW2_VERSION "1.0.2903.40")
set(PELNOR_WEBVIEW2_SDK
    "${CMAKE_SOURCE_DIR}/build-sdk/nuget/microsoft.web.webview2/${PELNOR_WEBVIEW2_VERSION}/build/native"
    CACHE PATH "The native part of the Microsoft.Web.WebView2 package")
find_path(PELNOR_WEBVIEW2_INCLUDE_DIR WebView2.h PATHS "${PELNOR_WEBVIEW2_SDK}/include"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(PELNOR_WEBVIEW2_LOADER WebView2Loader.dll PATHS "${PELNOR_WEBVIEW2_SDK}/x64"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(NOT PELNOR_WEBVIEW2_INCLUDE_DIR OR NOT PELNOR_WEBVIEW2_LOADER)
  message(STATUS "WebView2 SDK not found (run scripts/setup.sh): the Windows browser adapter is skipped")
  set(PELNOR_HAVE_WEBVIEW2 OFF)
  return()
endif()
set(PELNOR_HAVE_WEBVIEW2 ON)

file(GLOB _webview2_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/*/*_webview2.cpp")
add_library(pelnor_webview2 STATIC ${_webview2_sources})
# The SDK header is third-party code: included as a system header so that its MSVC pragmas do
# not fail our build; the compat folder supplies the capitalised header name it includes.
target_include_directories(pelnor_webview2 SYSTEM PUBLIC
  "${CMAKE_SOURCE_DIR}/cmake/webview2_compat" "${PELNOR_WEBVIEW2_INCLUDE_DIR}")
target_link_libraries(pelnor_webview2 PUBLIC pelnor_core ole32 uuid urlmon shell32)

# The loader is loaded at run time from beside the program.
add_custom_target(webview2_loader ALL
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${PELNOR_WEBVIEW2_LOADER}"
          "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/WebView2Loader.dll")
