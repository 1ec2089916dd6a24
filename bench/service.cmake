# Per-request costs of the URL rules and the identity header decision.
add_executable(service_bench "${CMAKE_CURRENT_LIST_DIR}/service_bench.cpp")
target_link_libraries(service_bench PRIVATE pelnor_core benchmark::benchmark)
