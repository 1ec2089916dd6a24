# The player program: the composition root over the Linux desktop adapters. The entry point pulls
# the root and its wiring from the core first; the adapters follow, and CMake repeats the core
# and system libraries after them for what the adapters use of the core.
add_executable(pelnor "${CMAKE_CURRENT_LIST_DIR}/main_linux.cpp")
target_link_libraries(pelnor PRIVATE
  pelnor_core pelnor_desktop pelnor_curl pelnor_openssl pelnor_system
  PkgConfig::GTK3)
add_dependencies(pelnor pelnor_resources tavlin-dialog)
install(TARGETS pelnor DESTINATION "${PELNOR_INSTALL_APP_DIR}")
