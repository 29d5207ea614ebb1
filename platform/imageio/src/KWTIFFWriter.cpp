/*
 * Encodes rows of samples as a deflate-compressed TIFF in a byte vector, using libtiff. The
 * library writes through callbacks into a growing buffer with a movable position, which also
 * records the first error. The encoder sets the tags, writes the rows from the top down, then
 * finishes the directory and closes the handle before it takes the bytes.
 */
#include "KWWriters.h"

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

/// A TIFF file growing in memory.
struct TIFFOutput {
    std::vector<unsigned char> bytes;
    // May lie beyond the end of bytes after a seek; the next write then grows the buffer.
    std::size_t pos = 0;
    std::string error;
};

tmsize_t outRead(thandle_t handle, void* out, tmsize_t length)
{
    auto* m = static_cast<TIFFOutput*>(handle);
    if (length < 0 || m->pos > m->bytes.size())
        return -1;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), m->bytes.size() - m->pos);
    std::memcpy(out, m->bytes.data() + m->pos, n);
    m->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t outWrite(thandle_t handle, void* data, tmsize_t length)
{
    auto* m = static_cast<TIFFOutput*>(handle);
    if (length < 0)
        return -1;
    const std::size_t n = static_cast<std::size_t>(length);
    try {
        // Grows only when the write passes the end, so going back to fill in an earlier offset
        // overwrites in place. resize fills any gap with zeros.
        if (m->pos + n > m->bytes.size())
            m->bytes.resize(m->pos + n);
    } catch (const std::exception&) {
        // An exception must not unwind through libtiff's C code, so running out of memory is
        // reported as a failed write.
        return -1;
    }
    std::memcpy(m->bytes.data() + m->pos, data, n);
    m->pos += n;
    return length;
}

toff_t outSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* m = static_cast<TIFFOutput*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = m->pos;
    else if (whence == SEEK_END)
        base = m->bytes.size();
    const std::uint64_t target = base + offset;
    // Unlike a reader, a writer may seek past the end, here up to 1 TiB. The first test catches
    // sums that wrap around.
    if (target < base || target > (std::uint64_t(1) << 40))
        return static_cast<toff_t>(-1);
    m->pos = static_cast<std::size_t>(target); // writing beyond the end fills the gap
    return target;
}

// The buffer belongs to encodeTIFF, which still needs it after the handle is closed.
int outClose(thandle_t) { return 0; }
toff_t outSize(thandle_t handle) { return static_cast<TIFFOutput*>(handle)->bytes.size(); }

int outError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* m = static_cast<TIFFOutput*>(user);
    // Keeps the first error, which encodeTIFF also tests after closing.
    if (m->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        m->error = (module ? std::string(module) + ": " : std::string()) + text;
    }
    return 1;
}

int outWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

namespace kwwriter {

std::vector<unsigned char> encodeTIFF(const Samples& samples, const std::vector<unsigned char>& profile)
{
    TIFFOutput output;
    TIFFOpenOptions* openOptions = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions, outError, &output);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions, outWarning, &output);
    // Classic TIFF: 4 GiB is far above any still written here.
    TIFF* tif = TIFFClientOpenExt("memory", "w", &output, outRead, outWrite, outSeek, outClose, outSize, nullptr,
                                  nullptr, openOptions);
    TIFFOpenOptionsFree(openOptions);
    // Closes the handle itself, since nothing else owns it. The message is built first, so errors
    // raised while closing do not enter it.
    auto fail = [&](const char* what) {
        const std::string message = std::string("TIFF encoding failed: ") + what +
                                    (output.error.empty() ? "" : ": " + output.error);
        if (tif)
            TIFFClose(tif);
        KW_THROW(KWIOException, KWString::fromUTF8(message));
    };
    if (!tif)
        fail("libtiff could not start");

    const bool colour = samples.channels >= 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(samples.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(samples.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samples.channels));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(samples.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                 static_cast<std::uint16_t>(samples.floatingPoint ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(ORIENTATION_TOPLEFT));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(COMPRESSION_ADOBE_DEFLATE));
    // Set after the compression, because libtiff knows this tag only once the deflate codec is
    // chosen.
    TIFFSetField(tif, TIFFTAG_PREDICTOR,
                 static_cast<std::uint16_t>(samples.floatingPoint ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL));
    if (samples.channels == 4) {
        // Declares the fourth sample as alpha that has not been multiplied into the colours.
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(1), extra);
    }
    if (!profile.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()), profile.data());
    const std::size_t rowBytes = samples.rowBytes();
    // Strips of about 256 KiB.
    const std::uint32_t rowsPerStrip =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, (std::size_t(256) << 10) / std::max<std::size_t>(rowBytes, 1)));
    // For 1920 RGBA pixels at 8 bits, a row is 7680 bytes and a strip gets 34 rows. A row larger
    // than 256 KiB gets a strip of its own, and a low picture is one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::min<std::uint32_t>(rowsPerStrip, static_cast<std::uint32_t>(samples.height)));

    // libtiff's predictors work in place, so each row goes through a copy.
    std::vector<unsigned char> row(rowBytes);
    // Rows must go in order, since a compressed strip cannot be written at random. row() follows
    // rowStep, so sources stored bottom first also come out top first.
    for (int y = 0; y < samples.height; ++y) {
        std::memcpy(row.data(), samples.row(y), rowBytes);
        if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            fail("cannot write a row");
    }
    if (!TIFFWriteDirectory(tif))
        fail("cannot finish the file");
    // Closing can still write and fail, so the error is checked afterwards. By then the handle is
    // gone, which is why this throws directly and does not call fail.
    TIFFClose(tif);
    if (!output.error.empty())
        KW_THROW(KWIOException, KWString::fromUTF8("TIFF encoding failed: " + output.error));
    // bytes is a member of a local, which a plain return would copy; the move hands over the
    // buffer.
    return std::move(output.bytes);
}

} // namespace kwwriter
