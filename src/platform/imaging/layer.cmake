# The imaging component decodes TIFF headers with libtiff, reduces colours
# with libimagequant, and decodes large JPEG and PNG files itself, row by
# row, with libjpeg-turbo and libpng. WebP, HEIF/AVIF and JPEG XL are read
# by their own libraries, whose limits the component sets.
pkg_check_modules(MURALO_IMAGING REQUIRED IMPORTED_TARGET libtiff-4 imagequant libpng libwebp
  libwebpdemux libheif libjxl libjxl_threads)
find_package(JPEG REQUIRED)
target_link_libraries(muralo_platform_imaging PUBLIC
  PkgConfig::MURALO_IMAGING JPEG::JPEG Threads::Threads)
