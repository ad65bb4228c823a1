# The X root backend reads the monitors through RandR.
if(NOT TARGET X11::Xrandr)
  message(FATAL_ERROR "libXrandr is needed (libxrandr-dev)")
endif()
target_link_libraries(muralo_platform PUBLIC X11::X11 X11::Xrandr)
