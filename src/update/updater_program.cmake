# tavlin-updater: the Linux updater program. The player copies it to the temporary folder and
# starts it there when the user accepts an update.
add_executable(tavlin-updater "${CMAKE_CURRENT_LIST_DIR}/main_updater.cpp")
target_link_libraries(tavlin-updater PRIVATE
  pelnor_core pelnor_desktop pelnor_curl pelnor_openssl pelnor_system
  PkgConfig::GTK3)
install(TARGETS tavlin-updater DESTINATION "${PELNOR_INSTALL_APP_DIR}")
# The player hands updates to it; build it whenever the player is built.
add_dependencies(pelnor tavlin-updater)
