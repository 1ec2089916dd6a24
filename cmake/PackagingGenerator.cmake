# Per-generator settings, read by cpack: the .deb installs under /usr, the per-user archive
# holds the tree relative to its top folder (unpacked into ~/.local).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
