# The Windows program: the portable start-up over the Win32 adapters and the browser engine
# (WebView2, or the stand-in when the SDK is not restored).
add_executable(pelnor WIN32 "${CMAKE_CURRENT_LIST_DIR}/main_win.cpp")
target_link_libraries(pelnor PRIVATE
  pelnor_core pelnor_engine pelnor_system -municode)
if(TARGET webview2_loader)
  add_dependencies(pelnor webview2_loader)  # the loader DLL beside the program
endif()
