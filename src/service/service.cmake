# The core's shared HTTP client reaches the network through the transport adapter (libcurl on
# Linux). Static libraries that call each other are repeated on the link line by CMake, as with
# the system and cryptography adapters.
target_link_libraries(pelnor_core PUBLIC pelnor_curl)
