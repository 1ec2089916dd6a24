# Load time of a page with a few hundred sub-resources with and without the browser host's
# request filter. Run by hand: build/bin/host_filter_bench [resources] [rounds].
add_executable(host_filter_bench "${CMAKE_CURRENT_SOURCE_DIR}/host_filter_bench.cpp")
target_include_directories(host_filter_bench PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(host_filter_bench PRIVATE pelnor_desktop pelnor_core PkgConfig::WEBKIT
                      PkgConfig::GTK3 PkgConfig::HTTPLIB)
add_dependencies(host_filter_bench pelnor_request_filter)
