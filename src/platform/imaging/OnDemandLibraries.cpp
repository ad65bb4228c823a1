#include "platform/imaging/OnDemandLibraries.h"

#include <dlfcn.h>

namespace muralo {

namespace {

// Fills every function of `table` from the library; false if one is missing.
template <typename Table, size_t N>
bool load(const char* soname, Table& table, const char* const (&names)[N]) {
    static_assert(sizeof(Table) == N * sizeof(void*), "one name for each function");
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto* slots = reinterpret_cast<void**>(&table);
    for (size_t i = 0; i < N; ++i)
        if (!(slots[i] = ::dlsym(handle, names[i]))) return false;
    return true;
}

} // namespace

const TiffLibrary* Tiff() {
    static const TiffLibrary* library = [] {
        static TiffLibrary table{};
        static const char* const names[] = {"TIFFSetErrorHandler",
                                            "TIFFSetWarningHandler",
                                            "TIFFClientOpen",
                                            "TIFFReadDirectory",
                                            "TIFFClose",
                                            "TIFFGetField",
                                            "TIFFGetFieldDefaulted",
                                            "TIFFIsCODECConfigured"};
        return load(MURALO_LIBTIFF_SONAME, table, names) ? &table : nullptr;
    }();
    return library;
}

const QuantLibrary* Quant() {
    static const QuantLibrary* library = [] {
        static QuantLibrary table{};
        static const char* const names[] = {"liq_attr_create",
                                            "liq_attr_destroy",
                                            "liq_set_max_colors",
                                            "liq_set_speed",
                                            "liq_set_quality",
                                            "liq_image_create_rgba_rows",
                                            "liq_image_destroy",
                                            "liq_image_quantize",
                                            "liq_result_destroy",
                                            "liq_set_dithering_level",
                                            "liq_write_remapped_image_rows",
                                            "liq_get_palette"};
        return load(MURALO_LIBIMAGEQUANT_SONAME, table, names) ? &table : nullptr;
    }();
    return library;
}

const AvifLibrary* Avif() {
    static const AvifLibrary* library = [] {
        static AvifLibrary table{};
        static const char* const names[] = {
            "avifDecoderCreate",      "avifDecoderDestroy",
            "avifDecoderSetIOMemory", "avifDecoderParse",
            "avifDecoderNextImage",   "avifCropRectConvertCleanApertureBox",
            "avifImageCreateEmpty",   "avifImageSetViewRect",
            "avifImageDestroy",       "avifRGBImageSetDefaults",
            "avifImageYUVToRGB"};
        return load(MURALO_LIBAVIF_SONAME, table, names) ? &table : nullptr;
    }();
    return library;
}

} // namespace muralo
