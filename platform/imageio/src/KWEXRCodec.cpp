/*
 * Reads OpenEXR files held in memory, through a stream that serves the library from the caller's
 * bytes. Probing parses the magic, version and header alone, so the picture's size can be checked
 * before anything is allocated for it; decoding opens the file properly and lets OpenEXR write
 * straight into the bitmap's rows. Both use the same channel search, so they agree on colour,
 * alpha and depth. Errors from either leave through one function that turns library exceptions
 * into the image layer's own.
 */
#include "KWCodecs.h"
#include "KWColorTags.h"

#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfChromaticities.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfStandardAttributes.h>
#include <ImfVersion.h>

#include <cstring>
#include <exception>
#include <string>

namespace {

/// An OpenEXR input stream over bytes in memory.
class EXRMemoryStream : public Imf::IStream {
public:
    EXRMemoryStream(const unsigned char* data, std::size_t size) : Imf::IStream("memory"), _data(data), _size(size) {}

    bool read(char c[], int n) override
    {
        // _pos never exceeds _size, so the subtraction cannot wrap; the sign of n is tested first
        // because a negative count would become a huge size_t.
        if (n < 0 || static_cast<std::size_t>(n) > _size - _pos)
            throw IEX_NAMESPACE::InputExc("the file is cut short");
        std::memcpy(c, _data + _pos, static_cast<std::size_t>(n));
        _pos += static_cast<std::size_t>(n);
        // OpenEXR expects false once the last byte has been read, and an exception only when bytes
        // are missing.
        return _pos < _size;
    }
    std::uint64_t tellg() override { return _pos; }
    void seekg(std::uint64_t pos) override
    {
        if (pos > _size)
            throw IEX_NAMESPACE::InputExc("seek beyond the end of the file");
        _pos = static_cast<std::size_t>(pos);
    }

private:
    const unsigned char* _data;
    std::size_t _size;
    std::size_t _pos = 0;
};

struct EXRChannels {
    bool rgb = false;
    bool luminance = false;
    bool alpha = false;
    bool half = true;
};

// Names match exactly, so a layer's "diffuse.R" is not found. Any of R, G, B makes the picture
// colour, even beside a Y. The depth is that of the first channel found in the order R, G, B, or
// else of Y, or else of A; anything but HALF counts as 32-bit float.
EXRChannels findChannels(const Imf::Header& header)
{
    EXRChannels c;
    const Imf::ChannelList& list = header.channels();
    const Imf::Channel* r = list.findChannel("R");
    const Imf::Channel* g = list.findChannel("G");
    const Imf::Channel* b = list.findChannel("B");
    const Imf::Channel* y = list.findChannel("Y");
    const Imf::Channel* a = list.findChannel("A");
    const Imf::Channel* first = nullptr;
    if (r || g || b) {
        c.rgb = true;
        first = r ? r : g ? g : b;
    } else if (y) {
        c.luminance = true;
        first = y;
    }
    c.alpha = a != nullptr;
    if (!first)
        first = a;
    c.half = first && first->type == Imf::HALF;
    return c;
}

// Call only from inside a catch block: the bare throw raises the current exception again to sort
// it by type. bad_alloc is caught before std::exception, its base, so that running out of memory
// keeps its own error.
[[noreturn]] void rethrowEXR(const char* what)
{
    try {
        throw;
    } catch (const KWException&) {
        throw;
    } catch (const std::bad_alloc&) {
        KW_THROW(KWOutOfMemoryException, "OpenEXR image too large for a bitmap");
    } catch (const std::exception& e) {
        KW_THROW(KWIOException, KWString::fromUTF8(std::string(what) + ": " + e.what()));
    }
}

} // namespace

namespace kwcodec {

KWImageHeader probeEXR(const unsigned char* data, std::size_t size)
{
    try {
        // The header alone: opening the file would size its line buffers
        // from the data window before anything checks the picture's size.
        EXRMemoryStream stream(data, size);
        char magic[4];
        stream.read(magic, 4);
        if (!Imf::isImfMagic(magic))
            KW_THROW(KWIOException, "not an OpenEXR file");
        unsigned char versionBytes[4];
        stream.read(reinterpret_cast<char*>(versionBytes), 4);
        // Put together from little-endian bytes whatever the host's order. The low byte is the
        // version and the higher bits are flags: 02 02 00 00 gives 0x202, whose version is 2.
        // readFrom needs the stream just past these eight bytes.
        int version = int(std::uint32_t(versionBytes[0]) | std::uint32_t(versionBytes[1]) << 8 |
                          std::uint32_t(versionBytes[2]) << 16 | std::uint32_t(versionBytes[3]) << 24);
        if (Imf::getVersion(version) != Imf::EXR_VERSION)
            KW_THROW(KWIOException, "an OpenEXR version this reader does not know");
        Imf::Header h;
        h.readFrom(stream, version);
        const Imath::Box2i window = h.dataWindow();
        // The data window includes both corners and may start below zero: x from -10 to 9 is 20
        // pixels wide. 64 bits keep the difference of two extreme ints from overflowing.
        const std::int64_t w = std::int64_t(window.max.x) - window.min.x + 1;
        const std::int64_t ht = std::int64_t(window.max.y) - window.min.y + 1;
        const EXRChannels c = findChannels(h);
        KWImageHeader header;
        header.format = KWImageFormat::kOpenEXR;
        // A side out of range is reported as 0, an empty picture, rather than cut down to a
        // plausible wrong size.
        header.width = w > 0 && w <= 0x7fffffff ? static_cast<std::uint32_t>(w) : 0;
        header.height = ht > 0 && ht <= 0x7fffffff ? static_cast<std::uint32_t>(ht) : 0;
        header.channels = static_cast<std::uint32_t>((c.rgb ? 3 : c.luminance ? 1 : 0) + (c.alpha ? 1 : 0));
        header.bitsPerComponent = c.half ? 16 : 32;
        header.floatingPoint = true;
        // A file with only A counts as colour although channels is 1, matching decodeEXR, which
        // gives it four components.
        header.colour = !c.luminance;
        header.alpha = c.alpha;
        if (Imf::hasChromaticities(h))
            header.colourTag = "chromaticities";
        return header;
    } catch (...) {
        rethrowEXR("cannot read OpenEXR header");
    }
}

std::shared_ptr<KWBitmap> decodeEXR(const unsigned char* data, std::size_t size)
{
    try {
        EXRMemoryStream stream(data, size);
        // The file reads from the stream as long as it lives, so the stream is declared first and
        // destroyed last.
        Imf::InputFile file(stream);
        const Imf::Header& h = file.header();
        const Imath::Box2i window = h.dataWindow();
        const std::int64_t w = std::int64_t(window.max.x) - window.min.x + 1;
        const std::int64_t ht = std::int64_t(window.max.y) - window.min.y + 1;
        if (w <= 0 || ht <= 0 || w > 0x7fffffff || ht > 0x7fffffff)
            KW_THROW(KWIOException, "OpenEXR picture of no or excessive size");
        const EXRChannels c = findChannels(h);
        if (!c.rgb && !c.luminance && !c.alpha)
            KW_THROW(KWUnsupportedOperationException, "OpenEXR file without R, G, B, Y or A channels");

        KWColorSpaceHandle space;
        const bool colour = !c.luminance;
        if (Imf::hasChromaticities(h)) {
            const Imf::Chromaticities& ch = Imf::chromaticities(h);
            const double white[2] = {ch.white.x, ch.white.y};
            const double red[2] = {ch.red.x, ch.red.y};
            const double green[2] = {ch.green.x, ch.green.y};
            const double blue[2] = {ch.blue.x, ch.blue.y};
            // OpenEXR samples are linear light, hence the exponent 1. Chromaticities that are
            // refused leave space null, as absent ones do, and the fallback below serves both.
            space = kwcolortags::fromPrimaries(white, red, green, blue, 1.0, colour);
        }
        if (!space)
            space = kwcolortags::fallback(colour, true);

        KWPixelFormat::ChannelOrder order;
        if (colour)
            order = c.half ? KWPixelFormat::kRGBAHalf : KWPixelFormat::kRGBAFloat;
        else
            order = c.alpha ? (c.half ? KWPixelFormat::kGrayAlphaHalf : KWPixelFormat::kGrayAlphaFloat)
                            : (c.half ? KWPixelFormat::kGrayHalf : KWPixelFormat::kGrayFloat);
        // OpenEXR stores premultiplied colour.
        auto bitmap = std::make_shared<KWBitmap>(static_cast<int>(w), static_cast<int>(ht), order, space, c.alpha);
        const Imf::PixelType type = c.half ? Imf::HALF : Imf::FLOAT;
        const std::size_t component = c.half ? 2 : 4;
        const std::size_t channels = static_cast<std::size_t>(KWPixelFormat::numChannels(order));
        // Samples are interleaved: RGBA half has 2-byte components and an xStride of 8, so G
        // starts 2 bytes and A 6 bytes into each pixel.
        const std::size_t xStride = component * channels;
        const std::size_t yStride = bitmap->getBytesPerRow();
        auto* base = static_cast<char*>(bitmap->getData());
        Imf::FrameBuffer frame;
        auto slice = [&](const char* name, std::size_t channel, double fill) {
            // Make takes the address of the window's first pixel and shifts it by the window's
            // origin, so base can be the bitmap's start wherever the window lies. OpenEXR converts
            // samples of another type to the slice's and writes fill where the file lacks the
            // channel.
            frame.insert(name, Imf::Slice::Make(type, base + channel * component, window, xStride, yStride, 1, 1,
                                   fill));
        };
        if (colour) {
            slice("R", 0, 0.0);
            slice("G", 1, 0.0);
            slice("B", 2, 0.0);
            // A file with only R thus decodes with green and blue 0 and alpha 1, opaque; one with
            // only A becomes black with that alpha.
            slice("A", 3, 1.0);
        } else {
            slice("Y", 0, 0.0);
            if (c.alpha)
                slice("A", 1, 1.0);
        }
        file.setFrameBuffer(frame);
        // Rows are named by their window coordinates, both ends included, not counted from 0. The
        // frame buffer must be set before this call, which fills the bitmap.
        file.readPixels(window.min.y, window.max.y);
        return bitmap;
    } catch (...) {
        rethrowEXR("cannot decode OpenEXR image");
    }
}

} // namespace kwcodec
