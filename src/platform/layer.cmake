# The imaging component decodes TIFF headers with libtiff and reduces
# colours with libimagequant.
pkg_check_modules(MURALO_IMAGING REQUIRED IMPORTED_TARGET libtiff-4 imagequant)
target_link_libraries(muralo_platform PUBLIC PkgConfig::MURALO_IMAGING)

# The screen saver's state comes from the X server's MIT-SCREEN-SAVER extension.
pkg_check_modules(MURALO_XSS REQUIRED IMPORTED_TARGET xscrnsaver)
target_link_libraries(muralo_platform PUBLIC PkgConfig::MURALO_XSS)

# The X root backend reads the monitors through RandR.
if(NOT TARGET X11::Xrandr)
  message(FATAL_ERROR "libXrandr is needed (libxrandr-dev)")
endif()
target_link_libraries(muralo_platform PUBLIC X11::X11 X11::Xrandr)

# The wallpaper's fast road decodes large JPEG and PNG files itself, row by
# row, with libjpeg-turbo and libpng.
find_package(JPEG REQUIRED)
pkg_check_modules(MURALO_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(muralo_platform PUBLIC JPEG::JPEG PkgConfig::MURALO_PNG Threads::Threads)


# Shipped read-only files: found in the source tree when run from a build.
target_compile_definitions(muralo_platform PRIVATE MURALO_SOURCE_ASSETS="${CMAKE_SOURCE_DIR}/assets")
install(FILES ${CMAKE_SOURCE_DIR}/assets/gamma.pcx DESTINATION share/muralo32)
