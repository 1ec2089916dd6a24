# tavlin-tool: the support tool (make and open links, read diagnostic codes). Every .cpp under
# tools/tavlin_tool/ is one piece of it; a command file registers its own commands.
file(GLOB tavlin_tool_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/tavlin_tool/*.cpp")
add_executable(tavlin_tool ${tavlin_tool_sources})
set_target_properties(tavlin_tool PROPERTIES OUTPUT_NAME tavlin-tool)
target_include_directories(tavlin_tool PRIVATE "${CMAKE_CURRENT_LIST_DIR}/tavlin_tool")
target_link_libraries(tavlin_tool PRIVATE pelnor_core pelnor_system pelnor_crypto pelnor_curl)
install(TARGETS tavlin_tool DESTINATION "${PELNOR_INSTALL_APP_DIR}")
