# Embeds the demo portal's files (pages, scripts, styles, sample media) in the demo service as
# byte arrays in a generated header. Run at build time:
#   cmake -DSITE_DIR=<dir> -DOUTPUT=<header> -P embed_site.cmake
# The makers of the sample media (*.sh, *.py) stay out.
file(GLOB_RECURSE files RELATIVE "${SITE_DIR}" "${SITE_DIR}/*")
list(FILTER files EXCLUDE REGEX "\\.(sh|py)$")
list(SORT files)
set(arrays "")
set(table "")
set(index 0)
foreach(file IN LISTS files)
  file(READ "${SITE_DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "inline constexpr unsigned char kSiteFile${index}[] = {${bytes}0x00};\n")
  string(APPEND table "    {\"${file}\", kSiteFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated from tools/demo_service/site; do not edit.\n#pragma once\n\n#include <cstddef>\n#include <string_view>\n\nstruct EmbeddedSiteFile {\n    std::string_view path;  // relative to the site folder\n    const unsigned char* bytes;\n    std::size_t size;\n};\n\n${arrays}\ninline constexpr EmbeddedSiteFile kEmbeddedSiteFiles[] = {\n${table}};\n")
file(WRITE "${OUTPUT}" "${content}")
