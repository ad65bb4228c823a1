# The imaging component decodes TIFF headers with libtiff, reduces colours
# with libimagequant, and decodes large JPEG and PNG files itself, row by
# row, with libjpeg-turbo and libpng.
pkg_check_modules(MURALO_IMAGING REQUIRED IMPORTED_TARGET libtiff-4 imagequant libpng)
find_package(JPEG REQUIRED)
target_link_libraries(muralo_platform_imaging PUBLIC
  PkgConfig::MURALO_IMAGING JPEG::JPEG Threads::Threads)
