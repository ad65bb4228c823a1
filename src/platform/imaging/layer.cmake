# The imaging component decodes large JPEG and PNG files itself, row by
# row, with libjpeg-turbo, and zlib and libdeflate for PNG (libpng reads
# PNG headers). WebP, HEIF, AVIF and JPEG XL are read by their own
# libraries, whose limits the component sets. It reads TIFF headers with
# libtiff and reduces colours with libimagequant; libavif reads AVIF and
# converts HEIF's planes. All but libwebp are loaded only when a picture
# needs them: they are compiled against, never linked.
pkg_check_modules(MURALO_IMAGING REQUIRED IMPORTED_TARGET libpng zlib libdeflate libwebp
  libwebpdemux)
pkg_check_modules(MURALO_ON_DEMAND REQUIRED IMPORTED_TARGET GLOBAL libtiff-4 imagequant libavif
  libheif libjxl libjxl_threads)
find_package(JPEG REQUIRED)
target_link_libraries(muralo_platform_imaging PUBLIC
  PkgConfig::MURALO_IMAGING JPEG::JPEG Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(muralo_platform_imaging PRIVATE ${MURALO_ON_DEMAND_INCLUDE_DIRS})
# The names the loader knows them by, from each library's own SONAME.
foreach(_lib tiff imagequant avif heif jxl jxl_threads)
  find_library(MURALO_${_lib}_PATH ${_lib} HINTS ${MURALO_ON_DEMAND_LIBRARY_DIRS} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${MURALO_${_lib}_PATH}
    OUTPUT_VARIABLE _headers RESULT_VARIABLE _read)
  if(NOT _read EQUAL 0 OR NOT _headers MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "no SONAME in ${MURALO_${_lib}_PATH}")
  endif()
  string(TOUPPER ${_lib} _upper)
  target_compile_definitions(muralo_platform_imaging PRIVATE
    MURALO_LIB${_upper}_SONAME="${CMAKE_MATCH_1}")
endforeach()
