# The player program: the portable start-up over the Linux desktop adapters.
add_executable(pelnor "${CMAKE_CURRENT_LIST_DIR}/main_linux.cpp")
target_link_libraries(pelnor PRIVATE pelnor_desktop pelnor_curl pelnor_openssl pelnor_system pelnor_core
                      PkgConfig::GTK3)
add_dependencies(pelnor pelnor_resources tavlin-dialog)
install(TARGETS pelnor DESTINATION bin)
