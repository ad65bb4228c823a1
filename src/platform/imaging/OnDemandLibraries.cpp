/*
 * Opens each optional shared library the first time its accessor is called and turns a fixed list
 * of symbol names into a table of function pointers, one name per field in field order. Each
 * accessor keeps its result in a function-local static, so the load is tried once and the outcome,
 * table or null, is reused by every later caller. C++11 makes that static initialisation
 * thread-safe. A single template does the opening and filling for all six tables, and callers such
 * as the decoders test the returned pointer for null before calling through it.
 */
#include "platform/imaging/OnDemandLibraries.h"

#include <dlfcn.h>

namespace muralo {

namespace {

// The library's functions, filled in the one table of its type; null when
// the library or one of the functions is missing.
template <typename Table, size_t N>
const Table* loaded(const char* soname, const char* const (&names)[N]) {
    // The struct must hold exactly N pointers, so a name added or dropped without the matching
    // field fails to compile. For example, JxlLibrary has 11 fields and its list has 11 names.
    static_assert(sizeof(Table) == N * sizeof(void*), "one name for each function");
    // Each Table type gets its own instantiation of this function and so its own table,
    // zero-filled before the first load.
    static Table table{};
    // RTLD_NOW resolves all of the library's symbols at the open, so a missing dependency fails
    // here rather than at a later call. RTLD_LOCAL keeps its symbols from resolving libraries
    // loaded afterwards.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    // The table is filled as an array of pointer slots, so names[i] must be the function declared
    // as the struct's i-th field. Swapping two names compiles but calls the wrong function.
    auto* slots = reinterpret_cast<void**>(&table);
    for (size_t i = 0; i < N; ++i)
        if (!(slots[i] = ::dlsym(handle, names[i]))) return nullptr;
    return &table;
}

} // namespace

// Its caller installs silent error and warning handlers through this table before opening any TIFF
// data.
const TiffLibrary* Tiff() {
    static const char* const names[] = {"TIFFSetErrorHandler",
                                        "TIFFSetWarningHandler",
                                        "TIFFClientOpen",
                                        "TIFFReadDirectory",
                                        "TIFFClose",
                                        "TIFFGetField",
                                        "TIFFGetFieldDefaulted",
                                        "TIFFIsCODECConfigured"};
    // The local static is initialised on the first call only, so a library that fails to load is
    // not tried again and every later call returns the same null.
    static const TiffLibrary* library = loaded<TiffLibrary>(MURALO_LIBTIFF_SONAME, names);
    return library;
}

// Its caller treats null as nothing to do rather than as an error, leaving the image unchanged.
const QuantLibrary* Quant() {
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
    static const QuantLibrary* library = loaded<QuantLibrary>(MURALO_LIBIMAGEQUANT_SONAME, names);
    return library;
}

const AvifLibrary* Avif() {
    // These names follow AvifLibrary's field order, three per row.
    static const char* const names[] = {
        "avifDecoderCreate",       "avifDecoderDestroy",   "avifDecoderSetIOMemory",
        "avifDecoderParse",        "avifDecoderNextImage", "avifCropRectConvertCleanApertureBox",
        "avifImageCreateEmpty",    "avifImageSetViewRect", "avifImageDestroy",
        "avifRGBImageSetDefaults", "avifImageYUVToRGB"};
    static const AvifLibrary* library = loaded<AvifLibrary>(MURALO_LIBAVIF_SONAME, names);
    return library;
}

const HeifLibrary* Heif() {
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
    static const HeifLibrary* library = loaded<HeifLibrary>(MURALO_LIBHEIF_SONAME, names);
    return library;
}

// The decoder and the size probe both check this for null before they read any data.
const JxlLibrary* Jxl() {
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
    static const JxlLibrary* library = loaded<JxlLibrary>(MURALO_LIBJXL_SONAME, names);
    return library;
}

// This loads separately from Jxl(): when it is null, the decoder runs without a parallel runner,
// on one thread.
const JxlThreadsLibrary* JxlThreads() {
    static const char* const names[] = {"JxlThreadParallelRunnerCreate",
                                        "JxlThreadParallelRunnerDestroy",
                                        "JxlThreadParallelRunner"};
    static const JxlThreadsLibrary* library =
        loaded<JxlThreadsLibrary>(MURALO_LIBJXL_THREADS_SONAME, names);
    return library;
}

} // namespace muralo
