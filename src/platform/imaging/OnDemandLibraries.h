#pragma once
// libtiff and libimagequant serve only TIFF files and palette screens, and
// libavif only AVIF and HEIF pictures (its colour conversion serves both).
// They are loaded the first time one is met, so that a change of any other
// picture maps none of them (nor the OpenMP runtime libimagequant brings,
// nor the AV1 encoders and their libraries libavif brings). Their headers
// give the types; the functions come from here.

#include <avif/avif.h>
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

// The library, loaded on the first call; null when it cannot be loaded.
const TiffLibrary* Tiff();
const QuantLibrary* Quant();
const AvifLibrary* Avif();

} // namespace muralo
