/*
 * Reads JPEG files from memory through libjpeg, either just the header or the full pixels. Both
 * public functions go through one routine, which runs the library once and calls back for a bitmap
 * only when pixels are wanted. Library errors leave by longjmp, so that routine holds plain data
 * and hands back a flag and a message; the public functions turn those into exceptions once the
 * library has been torn down. The ICC profile bytes pass to the public functions, which free them
 * whether or not the run succeeded.
 */
#include "KWCodecs.h"
#include "KWColorTags.h"

#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// The manager must stay the first member: the callbacks receive a pointer to it and cast that back
// to the whole struct.
struct JPEGError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool cutShort;
};

// The library requires that this handler does not return, so it formats the text while info is
// still alive and jumps back into jpegRun.
void jpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JPEGError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

/// Warnings are dropped, except that the data ended early: the library
/// would fill the rest with grey and call it success.
void jpegWarning(j_common_ptr info, int level)
{
    // Warnings arrive with level -1 and trace messages with 0 or more, so the sign picks out the
    // warnings.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JPEGError*>(info->err)->cutShort = true;
}

/// What one pass over the file found. Plain data only: it crosses longjmp.
struct JPEGFacts {
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    int components = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    // Allocated by the library with malloc, so it is released with std::free; the null default
    // makes that harmless when the run fails before a profile is read.
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
};

/// Reads the header and, when `rows` is not null, decodes into it after
/// `allocate` answered the row stride. Returns false with the library's
/// message on failure. Holds no C++ object across the library's jump.
bool jpegRun(const unsigned char* data, std::size_t size, JPEGFacts* facts,
    unsigned char* (*allocate)(void* context, const JPEGFacts& facts, std::size_t* stride), void* context,
    char* message)
{
    jpeg_decompress_struct info;
    JPEGError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegWarning;
    error.message[0] = 0;
    error.cutShort = false;
    jpeg_create_decompress(&info);
    // Reached a second time, with a nonzero result, when jpegErrorExit jumps. The message is
    // copied out because error dies with this frame.
    if (setjmp(error.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // Has to come before the header is read, since markers not asked for are discarded as they
    // pass; 0xFFFF keeps each one whole.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    facts->width = info.image_width;
    facts->height = info.image_height;
    facts->components = info.num_components;
    facts->colourSpace = info.jpeg_color_space;
    // A file without a usable profile is not an error here: the facts simply report none.
    if (!jpeg_read_icc_profile(&info, &facts->icc, &facts->iccLength)) {
        facts->icc = nullptr;
        facts->iccLength = 0;
    }
    if (!allocate) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // Stands after the header-only return, so a CMYK file can still be probed and only decoding
    // refuses it.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        std::snprintf(message, JMSG_LENGTH_MAX, "CMYK JPEG files are not read");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The library converts to RGB itself and fills the fourth byte with 255, so the rows fit a
    // four-byte bitmap directly.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    std::size_t stride = 0;
    unsigned char* pixels = allocate(context, *facts, &stride);
    if (!pixels) {
        std::snprintf(message, JMSG_LENGTH_MAX, "cannot allocate the bitmap");
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // Uses the bitmap's own stride, which may be wider than the pixels: with a stride of 16,
        // scanline 3 starts at byte 48. Reading the row advances output_scanline and so ends the
        // loop.
        JSAMPROW row = pixels + static_cast<std::size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Checked last because the library finishes normally on short data. The bitmap is filled by
    // then, but the false result makes decodeJPEG throw instead of returning it.
    if (error.cutShort) {
        std::snprintf(message, JMSG_LENGTH_MAX, "the file is cut short");
        return false;
    }
    return true;
}

struct JPEGTarget {
    std::shared_ptr<KWBitmap> bitmap;
    bool failed = false;
};

// Turns exceptions into a null result: one that escaped would pass over jpeg_destroy_decompress in
// jpegRun and leak the library's memory.
unsigned char* jpegAllocate(void* context, const JPEGFacts& facts, std::size_t* stride)
{
    auto* target = static_cast<JPEGTarget*>(context);
    const bool colour = facts.colourSpace != JCS_GRAYSCALE;
    try {
        std::vector<unsigned char> icc;
        if (facts.icc)
            icc.assign(facts.icc, facts.icc + facts.iccLength);
        KWColorSpaceHandle space = kwcolortags::fromICC(icc, colour);
        if (!space)
            space = kwcolortags::fallback(colour, false);
        target->bitmap = std::make_shared<KWBitmap>(static_cast<int>(facts.width), static_cast<int>(facts.height),
            colour ? KWPixelFormat::kRGBA8 : KWPixelFormat::kGray8, space, false);
    } catch (...) {
        target->failed = true;
        return nullptr;
    }
    *stride = target->bitmap->getBytesPerRow();
    return static_cast<unsigned char*>(target->bitmap->getData());
}

} // namespace

namespace kwcodec {

KWImageHeader probeJPEG(const unsigned char* data, std::size_t size)
{
    JPEGFacts facts;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = jpegRun(data, size, &facts, nullptr, nullptr, message);
    std::free(facts.icc);
    if (!ok)
        KW_THROW(KWIOException, KWString::fromUTF8(std::string("cannot read JPEG header: ") + message));
    KWImageHeader header;
    header.format = KWImageFormat::kJPEG;
    header.width = facts.width;
    header.height = facts.height;
    header.channels = static_cast<std::uint32_t>(facts.components);
    header.bitsPerComponent = 8;
    header.colour = facts.colourSpace != JCS_GRAYSCALE;
    header.alpha = false;
    if (facts.iccLength > 0)
        header.colourTag = "ICC profile";
    return header;
}

std::shared_ptr<KWBitmap> decodeJPEG(const unsigned char* data, std::size_t size)
{
    JPEGFacts facts;
    JPEGTarget target;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = jpegRun(data, size, &facts, jpegAllocate, &target, message);
    std::free(facts.icc);
    // Tested before ok, since a failed allocation also makes jpegRun return false and would
    // otherwise be reported as a read error.
    if (target.failed)
        KW_THROW(KWOutOfMemoryException, "JPEG image too large for a bitmap");
    if (!ok) {
        if (facts.colourSpace == JCS_CMYK || facts.colourSpace == JCS_YCCK)
            KW_THROW(KWUnsupportedOperationException, KWString::fromUTF8(message));
        KW_THROW(KWIOException, KWString::fromUTF8(std::string("cannot decode JPEG image: ") + message));
    }
    return target.bitmap;
}

} // namespace kwcodec
