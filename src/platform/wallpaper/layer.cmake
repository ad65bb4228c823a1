# The X root backend paints the root window and reads the monitors through
# RandR.
if(NOT TARGET X11::Xrandr)
  message(FATAL_ERROR "libXrandr is needed (libxrandr-dev)")
endif()
target_link_libraries(muralo_platform_wallpaper PUBLIC X11::X11 X11::Xrandr)
# The picture handed to a desktop as a file is deflated with libdeflate.
pkg_check_modules(MURALO_WALLPAPER_PNG REQUIRED IMPORTED_TARGET libdeflate)
target_link_libraries(muralo_platform_wallpaper PUBLIC PkgConfig::MURALO_WALLPAPER_PNG)
