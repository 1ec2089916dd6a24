# Start-up of the player against a bare WebKitGTK window of our own (bench/startup/). Run by
# hand, alone on the machine: unshare -n bash -c 'ip link set lo up; build/bin/startup_bench'.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(bare_engine_reference "${CMAKE_CURRENT_SOURCE_DIR}/startup/bare_engine.cpp")
target_link_libraries(bare_engine_reference PRIVATE PkgConfig::WEBKIT PkgConfig::GTK3)

add_executable(startup_bench "${CMAKE_CURRENT_SOURCE_DIR}/startup/startup_bench.cpp")
target_link_libraries(startup_bench PRIVATE pelnor_core PkgConfig::X11)
add_dependencies(startup_bench bare_engine_reference pelnor tavlin_tool tavlin-demo-service)
