/*
 * Encodes a block of samples as a ZIP-compressed OpenEXR file in memory. encodeEXR describes the
 * caller's interleaved rows to the library as one slice per channel, without copying them first,
 * and Imf::OutputFile writes through EXRMemoryOutput, whose bytes are then moved out to the
 * caller. Standard exceptions thrown on the way are turned into KWException types.
 */
#include "KWWriters.h"

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <ImfChannelList.h>
#include <ImfChromaticities.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStandardAttributes.h>

#include <cstring>
#include <exception>

namespace {

/// An OpenEXR output stream into memory.
class EXRMemoryOutput : public Imf::OStream {
public:
    explicit EXRMemoryOutput(std::size_t expected) : Imf::OStream("memory") { _bytes.reserve(expected); }

    void write(const char c[], int n) override
    {
        const std::size_t count = static_cast<std::size_t>(n);
        if (_pos == _bytes.size()) {
            // Appending (the usual case): no zero fill first.
            _bytes.insert(_bytes.end(), c, c + count);
        } else {
            // Overwriting may run past the end: with 10 bytes held, position 8 and 4 bytes to
            // write, the vector first grows to 12.
            if (_pos + count > _bytes.size())
                _bytes.resize(_pos + count);
            std::memcpy(_bytes.data() + _pos, c, count);
        }
        _pos += count;
    }
    std::uint64_t tellp() override { return _pos; }
    // Only moves the position. If it lies beyond the end, the next write fills the gap with zeros
    // through its resize.
    void seekp(std::uint64_t pos) override { _pos = static_cast<std::size_t>(pos); }

    std::vector<unsigned char> take() { return std::move(_bytes); }

private:
    std::vector<unsigned char> _bytes;
    std::size_t _pos = 0;
};

} // namespace

namespace kwwriter {

std::vector<unsigned char> encodeEXR(const Samples& samples, bool rec2020)
{
    try {
        Imf::Header header(samples.width, samples.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        header.lineOrder() = Imf::INCREASING_Y;
        // Rec. 709 or Rec. 2020 primaries, both with the D65 white.
        const Imf::Chromaticities primaries =
            rec2020 ? Imf::Chromaticities(Imath::V2f(0.708f, 0.292f), Imath::V2f(0.170f, 0.797f),
                                          Imath::V2f(0.131f, 0.046f), Imath::V2f(0.3127f, 0.3290f))
                    : Imf::Chromaticities();
        Imf::addChromaticities(header, primaries);
        const Imf::PixelType type = samples.bits == 16 ? Imf::HALF : Imf::FLOAT;
        const char* const rgba[] = {"R", "G", "B", "A"};
        const char* const grey[] = {"Y"};
        // The names are indexed by channel, so there must be no more than four channels; three
        // give R, G and B.
        const char* const* names = samples.channels == 1 ? grey : rgba;
        for (int c = 0; c < samples.channels; ++c)
            header.channels().insert(names[c], Imf::Channel(type));

        // For 16 bits and four channels a component is 2 bytes and xStride 8, so G starts at byte
        // 2 and A at byte 6 of each pixel.
        const std::size_t component = static_cast<std::size_t>(samples.bits / 8);
        const std::size_t xStride = component * static_cast<std::size_t>(samples.channels);
        Imf::FrameBuffer frame;
        for (int c = 0; c < samples.channels; ++c)
            frame.insert(names[c], Imf::Slice(type, const_cast<char*>(reinterpret_cast<const char*>(samples.top)) +
                                                        static_cast<std::size_t>(c) * component,
                                              xStride, static_cast<std::size_t>(samples.rowStep)));
        // About what ZIP makes of rendered frames, so that the output grows
        // rarely.
        EXRMemoryOutput stream(samples.rowBytes() * static_cast<std::size_t>(samples.height) / 2 + 4096);
        {
            // The inner scope matters: the OutputFile destructor seeks back to write the line
            // offset table, so it must run before take() empties the stream.
            Imf::OutputFile file(stream, header);
            file.setFrameBuffer(frame);
            file.writePixels(samples.height);
        }
        return stream.take();
    } catch (const KWException&) {
        throw;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler has to stand before the
        // general one.
        KW_THROW(KWOutOfMemoryException, "OpenEXR image too large to encode");
    } catch (const std::exception& e) {
        KW_THROW(KWIOException, KWString::fromUTF8(std::string("OpenEXR encoding failed: ") + e.what()));
    }
}

} // namespace kwwriter
