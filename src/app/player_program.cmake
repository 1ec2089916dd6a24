# The player program: the portable start-up over the Linux desktop adapters. The core and the
# adapters call each other through ports, so they are linked as one rescanned group.
add_executable(pelnor "${CMAKE_CURRENT_LIST_DIR}/main_linux.cpp")
target_link_libraries(pelnor PRIVATE
  "$<LINK_GROUP:RESCAN,pelnor_core,pelnor_desktop,pelnor_curl,pelnor_openssl,pelnor_system>"
  PkgConfig::GTK3)
add_dependencies(pelnor pelnor_resources tavlin-dialog)
install(TARGETS pelnor DESTINATION "${PELNOR_INSTALL_APP_DIR}")
