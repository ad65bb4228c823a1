# The imaging component decodes TIFF headers with libtiff and reduces
# colours with libimagequant.
pkg_check_modules(MURALO_IMAGING REQUIRED IMPORTED_TARGET libtiff-4 imagequant)
target_link_libraries(muralo_platform PUBLIC PkgConfig::MURALO_IMAGING)
