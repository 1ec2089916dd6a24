# The request-filter extension that WebKit loads into each web process. It carries only the
# filter's pure decision and what that needs (URL rules, identity header names, text
# utilities), not the whole core, and lands in web-extensions/ beside the executables, where
# the host looks for it.

add_library(pelnor_request_filter MODULE
  "${CMAKE_CURRENT_SOURCE_DIR}/host/web_extension/request_filter_extension.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/host/request_filter.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/host/tenant_domains.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/base/url_rules.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/service/desktop_identity.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/util/text.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/util/trace.cpp")
target_include_directories(pelnor_request_filter PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(pelnor_request_filter PRIVATE
  PkgConfig::WEBKIT_EXTENSION nlohmann_json::nlohmann_json)
set_target_properties(pelnor_request_filter PROPERTIES
  OUTPUT_NAME pelnor_request_filter
  PREFIX "lib"
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/web-extensions"
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# Whoever links the desktop adapters needs the extension beside it.
add_dependencies(pelnor_desktop pelnor_request_filter)
install(TARGETS pelnor_request_filter LIBRARY DESTINATION "${PELNOR_INSTALL_APP_DIR}/web-extensions")
