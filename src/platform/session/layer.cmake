# The screen saver's state comes from the X server's MIT-SCREEN-SAVER
# extension; the front window from EWMH properties.
pkg_check_modules(MURALO_XSS REQUIRED IMPORTED_TARGET xscrnsaver)
target_link_libraries(muralo_platform_session PUBLIC PkgConfig::MURALO_XSS X11::X11)
