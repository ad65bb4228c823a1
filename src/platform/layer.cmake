# The screen saver's state comes from the X server's MIT-SCREEN-SAVER extension.
pkg_check_modules(MURALO_XSS REQUIRED IMPORTED_TARGET xscrnsaver)
target_link_libraries(muralo_platform PUBLIC PkgConfig::MURALO_XSS)
