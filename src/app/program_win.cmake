# The Windows program: the portable start-up over the Win32 adapters. Until the browser engine's
# adapter exists, a stand-in engine reports its runtime missing, so the program goes through
# start-up to the runtime check and ends there with the box that says what to install.
add_executable(pelnor WIN32 "${CMAKE_CURRENT_LIST_DIR}/main_win.cpp")
target_link_libraries(pelnor PRIVATE
  "$<LINK_GROUP:RESCAN,pelnor_core,pelnor_system>" -municode)
