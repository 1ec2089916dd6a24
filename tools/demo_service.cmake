# The demo platform service: the built-in demo tenant's portal and API on 127.0.0.1, built from
# the same tenant profile as the player and installed beside it.
set(demo_service_dir "${CMAKE_CURRENT_LIST_DIR}/demo_service")

# The portal's pages, scripts and sample media are embedded in the program.
file(GLOB_RECURSE demo_site_files CONFIGURE_DEPENDS "${demo_service_dir}/site/*")
list(FILTER demo_site_files EXCLUDE REGEX "\\.(sh|py)$")
set(demo_site_header "${CMAKE_CURRENT_BINARY_DIR}/generated/demo_site_files.h")
add_custom_command(OUTPUT "${demo_site_header}"
  COMMAND ${CMAKE_COMMAND} "-DSITE_DIR=${demo_service_dir}/site" "-DOUTPUT=${demo_site_header}"
          -P "${demo_service_dir}/embed_site.cmake"
  DEPENDS ${demo_site_files} "${demo_service_dir}/embed_site.cmake"
  COMMENT "Embedding the demo portal's files")

file(GLOB demo_service_sources CONFIGURE_DEPENDS "${demo_service_dir}/*.cpp")
add_executable(tavlin-demo-service ${demo_service_sources} "${demo_site_header}")
target_include_directories(tavlin-demo-service PRIVATE
  "${demo_service_dir}" "${CMAKE_CURRENT_BINARY_DIR}/generated")
target_link_libraries(tavlin-demo-service PRIVATE pelnor_core pelnor_crypto PkgConfig::HTTPLIB
                      OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
# The demo tenant's release key signs the update the service offers of the build itself.
set(demo_release_key_file "${demo_service_dir}/demo_release_key_DEMO_ONLY.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${demo_release_key_file}")
file(STRINGS "${demo_release_key_file}" demo_release_key LIMIT_COUNT 1)
string(STRIP "${demo_release_key}" demo_release_key)
target_compile_definitions(tavlin-demo-service PRIVATE "DEMO_RELEASE_KEY=\"${demo_release_key}\"")
# A development tool: not part of the installed player or its packages.
install(TARGETS tavlin-demo-service DESTINATION bin COMPONENT demo EXCLUDE_FROM_ALL)

# The integration tests start the service themselves.
if(TARGET integration_tests)
  add_dependencies(integration_tests tavlin-demo-service)
endif()
# They also resolve the service's links with the support tool, and an offer without a link
# signs the player beside the service.
if(TARGET integration_tests)
  add_dependencies(integration_tests tavlin_tool pelnor)
endif()
