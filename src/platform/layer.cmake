# The X root backend reads the monitors through RandR.
if(NOT TARGET X11::Xrandr)
  message(FATAL_ERROR "libXrandr is needed (libxrandr-dev)")
endif()
target_link_libraries(muralo_platform PUBLIC X11::X11 X11::Xrandr)
# The imaging component decodes TIFF headers with libtiff and reduces
# colours with libimagequant.
pkg_check_modules(MURALO_IMAGING REQUIRED IMPORTED_TARGET libtiff-4 imagequant)
target_link_libraries(muralo_platform PUBLIC PkgConfig::MURALO_IMAGING)
