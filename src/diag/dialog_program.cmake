# The diagnostic dialog program, started by the player in a process of its own.
add_executable(tavlin-dialog "${CMAKE_CURRENT_LIST_DIR}/main_dialog.cpp")
target_link_libraries(tavlin-dialog PRIVATE PkgConfig::WEBKIT PkgConfig::GTK3)
install(TARGETS tavlin-dialog DESTINATION "${PELNOR_INSTALL_APP_DIR}")
target_include_directories(tavlin-dialog PRIVATE "${CMAKE_CURRENT_LIST_DIR}/..")
