# Opening links without the content request.
add_executable(links_bench "${CMAKE_CURRENT_LIST_DIR}/links_bench.cpp")
target_link_libraries(links_bench PRIVATE pelnor_core pelnor_system pelnor_crypto benchmark::benchmark)
