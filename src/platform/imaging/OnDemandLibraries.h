#pragma once
// libtiff and libimagequant serve only TIFF files and palette screens,
// libheif only HEIF pictures, libavif only AVIF and HEIF pictures (its colour
// conversion serves both) and libjxl only JPEG XL. They are loaded the first
// time one is met, so that a change of any other picture maps none of them
// (nor the OpenMP runtime libimagequant brings, nor the HEVC and AV1 codecs
// and their libraries libheif and libavif bring, nor libjxl's colour
// management). Their headers give the types; the functions come from here.

#include <avif/avif.h>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <libheif/heif.h>
#include <libimagequant.h>
#include <tiffio.h>

namespace muralo {

struct TiffLibrary {
    decltype(&TIFFSetErrorHandler) SetErrorHandler;
    decltype(&TIFFSetWarningHandler) SetWarningHandler;
    decltype(&TIFFClientOpen) ClientOpen;
    decltype(&TIFFReadDirectory) ReadDirectory;
    decltype(&TIFFClose) Close;
    decltype(&TIFFGetField) GetField;
    decltype(&TIFFGetFieldDefaulted) GetFieldDefaulted;
    decltype(&TIFFIsCODECConfigured) IsCODECConfigured;
};

struct QuantLibrary {
    decltype(&liq_attr_create) attr_create;
    decltype(&liq_attr_destroy) attr_destroy;
    decltype(&liq_set_max_colors) set_max_colors;
    decltype(&liq_set_speed) set_speed;
    decltype(&liq_set_quality) set_quality;
    decltype(&liq_image_create_rgba_rows) image_create_rgba_rows;
    decltype(&liq_image_destroy) image_destroy;
    decltype(&liq_image_quantize) image_quantize;
    decltype(&liq_result_destroy) result_destroy;
    decltype(&liq_set_dithering_level) set_dithering_level;
    decltype(&liq_write_remapped_image_rows) write_remapped_image_rows;
    decltype(&liq_get_palette) get_palette;
};

struct AvifLibrary {
    decltype(&avifDecoderCreate) DecoderCreate;
    decltype(&avifDecoderDestroy) DecoderDestroy;
    decltype(&avifDecoderSetIOMemory) DecoderSetIOMemory;
    decltype(&avifDecoderParse) DecoderParse;
    decltype(&avifDecoderNextImage) DecoderNextImage;
    decltype(&avifCropRectConvertCleanApertureBox) CropRectConvertCleanApertureBox;
    decltype(&avifImageCreateEmpty) ImageCreateEmpty;
    decltype(&avifImageSetViewRect) ImageSetViewRect;
    decltype(&avifImageDestroy) ImageDestroy;
    decltype(&avifRGBImageSetDefaults) RGBImageSetDefaults;
    decltype(&avifImageYUVToRGB) ImageYUVToRGB;
};

struct HeifLibrary {
    decltype(&heif_context_alloc) context_alloc;
    decltype(&heif_context_free) context_free;
    decltype(&heif_context_get_primary_image_handle) context_get_primary_image_handle;
    decltype(&heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy;
    decltype(&heif_context_read_from_reader) context_read_from_reader;
    decltype(&heif_context_set_max_decoding_threads) context_set_max_decoding_threads;
    decltype(&heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit;
    decltype(&heif_decode_image) decode_image;
    decltype(&heif_decoding_options_alloc) decoding_options_alloc;
    decltype(&heif_decoding_options_free) decoding_options_free;
    decltype(&heif_image_get_bits_per_pixel_range) image_get_bits_per_pixel_range;
    decltype(&heif_image_get_chroma_format) image_get_chroma_format;
    decltype(&heif_image_get_colorspace) image_get_colorspace;
    decltype(&heif_image_get_height) image_get_height;
    decltype(&heif_image_get_nclx_color_profile) image_get_nclx_color_profile;
    decltype(&heif_image_get_plane_readonly) image_get_plane_readonly;
    decltype(&heif_image_get_width) image_get_width;
    decltype(&heif_image_handle_get_height) image_handle_get_height;
    decltype(&heif_image_handle_get_ispe_height) image_handle_get_ispe_height;
    decltype(&heif_image_handle_get_ispe_width) image_handle_get_ispe_width;
    decltype(&heif_image_handle_get_nclx_color_profile) image_handle_get_nclx_color_profile;
    decltype(&heif_image_handle_get_width) image_handle_get_width;
    decltype(&heif_image_handle_has_alpha_channel) image_handle_has_alpha_channel;
    decltype(&heif_image_handle_is_premultiplied_alpha) image_handle_is_premultiplied_alpha;
    decltype(&heif_image_handle_release) image_handle_release;
    decltype(&heif_image_has_channel) image_has_channel;
    decltype(&heif_image_release) image_release;
    decltype(&heif_nclx_color_profile_free) nclx_color_profile_free;
};

struct JxlLibrary {
    decltype(&JxlDecoderCreate) DecoderCreate;
    decltype(&JxlDecoderDestroy) DecoderDestroy;
    decltype(&JxlSignatureCheck) SignatureCheck;
    decltype(&JxlDecoderSubscribeEvents) DecoderSubscribeEvents;
    decltype(&JxlDecoderSetInput) DecoderSetInput;
    decltype(&JxlDecoderCloseInput) DecoderCloseInput;
    decltype(&JxlDecoderProcessInput) DecoderProcessInput;
    decltype(&JxlDecoderGetBasicInfo) DecoderGetBasicInfo;
    decltype(&JxlDecoderImageOutBufferSize) DecoderImageOutBufferSize;
    decltype(&JxlDecoderSetImageOutBuffer) DecoderSetImageOutBuffer;
    decltype(&JxlDecoderSetParallelRunner) DecoderSetParallelRunner;
};

// libjxl's worker threads, a library of their own.
struct JxlThreadsLibrary {
    decltype(&JxlThreadParallelRunnerCreate) ThreadParallelRunnerCreate;
    decltype(&JxlThreadParallelRunnerDestroy) ThreadParallelRunnerDestroy;
    decltype(&JxlThreadParallelRunner) ThreadParallelRunner;
};

// The library, loaded on the first call; null when it cannot be loaded.
const TiffLibrary* Tiff();
const QuantLibrary* Quant();
const AvifLibrary* Avif();
const HeifLibrary* Heif();
const JxlLibrary* Jxl();
const JxlThreadsLibrary* JxlThreads();

} // namespace muralo
