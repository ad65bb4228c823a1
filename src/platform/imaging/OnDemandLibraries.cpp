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

const HeifLibrary* Heif() {
    static const HeifLibrary* library = [] {
        static HeifLibrary table{};
        static const char* const names[] = {"heif_context_alloc",
                                            "heif_context_free",
                                            "heif_context_get_primary_image_handle",
                                            "heif_context_read_from_memory_without_copy",
                                            "heif_context_read_from_reader",
                                            "heif_context_set_max_decoding_threads",
                                            "heif_context_set_maximum_image_size_limit",
                                            "heif_decode_image",
                                            "heif_decoding_options_alloc",
                                            "heif_decoding_options_free",
                                            "heif_image_get_bits_per_pixel_range",
                                            "heif_image_get_chroma_format",
                                            "heif_image_get_colorspace",
                                            "heif_image_get_height",
                                            "heif_image_get_nclx_color_profile",
                                            "heif_image_get_plane_readonly",
                                            "heif_image_get_width",
                                            "heif_image_handle_get_height",
                                            "heif_image_handle_get_ispe_height",
                                            "heif_image_handle_get_ispe_width",
                                            "heif_image_handle_get_nclx_color_profile",
                                            "heif_image_handle_get_width",
                                            "heif_image_handle_has_alpha_channel",
                                            "heif_image_handle_is_premultiplied_alpha",
                                            "heif_image_handle_release",
                                            "heif_image_has_channel",
                                            "heif_image_release",
                                            "heif_nclx_color_profile_free"};
        return load(MURALO_LIBHEIF_SONAME, table, names) ? &table : nullptr;
    }();
    return library;
}

const JxlLibrary* Jxl() {
    static const JxlLibrary* library = [] {
        static JxlLibrary table{};
        static const char* const names[] = {"JxlDecoderCreate",
                                            "JxlDecoderDestroy",
                                            "JxlSignatureCheck",
                                            "JxlDecoderSubscribeEvents",
                                            "JxlDecoderSetInput",
                                            "JxlDecoderCloseInput",
                                            "JxlDecoderProcessInput",
                                            "JxlDecoderGetBasicInfo",
                                            "JxlDecoderImageOutBufferSize",
                                            "JxlDecoderSetImageOutBuffer",
                                            "JxlDecoderSetParallelRunner"};
        return load(MURALO_LIBJXL_SONAME, table, names) ? &table : nullptr;
    }();
    return library;
}

const JxlThreadsLibrary* JxlThreads() {
    static const JxlThreadsLibrary* library = [] {
        static JxlThreadsLibrary table{};
        static const char* const names[] = {"JxlThreadParallelRunnerCreate",
                                            "JxlThreadParallelRunnerDestroy",
                                            "JxlThreadParallelRunner"};
        return load(MURALO_LIBJXL_THREADS_SONAME, table, names) ? &table : nullptr;
    }();
    return library;
}

} // namespace muralo
