# Embeds the build's splash PNG in the program, as a byte array in a generated header.
set(splash_png "${CMAKE_SOURCE_DIR}/resources/splash.png")
set(splash_header "${CMAKE_BINARY_DIR}/generated/splash_png.h")
file(READ "${splash_png}" splash_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," splash_bytes "${splash_hex}")
set(splash_content "// Generated from resources/splash.png; do not edit.\n#pragma once\ninline constexpr unsigned char kSplashPng[] = {${splash_bytes}};\n")
pelnor_write_if_changed("${splash_header}" "${splash_content}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${splash_png}")
