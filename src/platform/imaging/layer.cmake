# The imaging component decodes large JPEG and PNG files itself, row by
# row, with libjpeg-turbo, and zlib and libdeflate for PNG (libpng reads
# PNG headers). WebP, HEIF, AVIF and JPEG XL are read by their own
# libraries, whose limits the component sets. It reads TIFF
# headers with libtiff and reduces colours with libimagequant; libavif reads
# AVIF and converts HEIF's planes. These three are loaded only when a
# picture needs them: they are compiled against, never linked.
pkg_check_modules(MURALO_IMAGING REQUIRED IMPORTED_TARGET libpng zlib libdeflate libwebp
  libwebpdemux libheif libjxl libjxl_threads)
pkg_check_modules(MURALO_ON_DEMAND REQUIRED IMPORTED_TARGET GLOBAL libtiff-4 imagequant libavif)
find_package(JPEG REQUIRED)
target_link_libraries(muralo_platform_imaging PUBLIC
  PkgConfig::MURALO_IMAGING JPEG::JPEG Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(muralo_platform_imaging PRIVATE ${MURALO_ON_DEMAND_INCLUDE_DIRS})
# The names the loader knows them by (libtiff.so.6 from libtiff.so.6.0.0).
foreach(_lib tiff imagequant avif)
  find_library(MURALO_${_lib}_PATH ${_lib} HINTS ${MURALO_ON_DEMAND_LIBRARY_DIRS} REQUIRED)
  get_filename_component(_real ${MURALO_${_lib}_PATH} REALPATH)
  get_filename_component(_name ${_real} NAME)
  string(REGEX MATCH "^lib[^.]+\\.so\\.[0-9]+" _soname ${_name})
  string(TOUPPER ${_lib} _upper)
  target_compile_definitions(muralo_platform_imaging PRIVATE MURALO_LIB${_upper}_SONAME="${_soname}")
endforeach()
