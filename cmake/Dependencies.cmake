# Third-party packages, all from Debian. The core needs only nlohmann JSON; the Linux desktop
# target adds the platform libraries; the tests add GoogleTest.

if(CMAKE_CROSSCOMPILING)
  include(cmake/CrossDependencies.cmake)
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

if(NOT WIN32)
  find_package(OpenSSL 3 REQUIRED)
endif()

if(NOT PELNOR_CORE_ONLY)
  find_package(PkgConfig REQUIRED)
  find_package(CURL REQUIRED)
  find_package(benchmark REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
  # Printing PDF documents page by page.
  pkg_check_modules(POPPLER_GLIB REQUIRED IMPORTED_TARGET poppler-glib)
  # Debian's libcups2-dev ships no pkg-config file.
  find_library(CUPS_LIBRARY cups REQUIRED)
endif()
