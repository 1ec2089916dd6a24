# Printing end to end: the printer dialog on a private X server against a private CUPS
# scheduler, and pages in the real browser host. Screenshots stay in e2e-artefacts/print/.

add_executable(printer_dialog_shell "${CMAKE_CURRENT_SOURCE_DIR}/print/printer_dialog_shell.cpp")
target_link_libraries(printer_dialog_shell PRIVATE pelnor_desktop PkgConfig::GTK3)

file(GLOB print_e2e_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/print/*_test.cpp")
add_executable(print_e2e_tests "${CMAKE_CURRENT_SOURCE_DIR}/print/e2e_support.cpp"
                               ${print_e2e_sources})
target_include_directories(print_e2e_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(print_e2e_tests PRIVATE pelnor_core PkgConfig::HTTPLIB GTest::gtest_main)
target_compile_definitions(print_e2e_tests PRIVATE
  PELNOR_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  PELNOR_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(print_e2e_tests printer_dialog_shell)
gtest_discover_tests(print_e2e_tests PROPERTIES LABELS e2e TIMEOUT 120 DISCOVERY_TIMEOUT 60)

add_executable(page_shell "${CMAKE_CURRENT_SOURCE_DIR}/print/page_shell.cpp")
target_link_libraries(page_shell PRIVATE pelnor_desktop PkgConfig::GTK3)
add_dependencies(print_e2e_tests page_shell)
# The real player and the link tool, for printing from the program itself.
add_dependencies(print_e2e_tests pelnor tavlin_tool)
