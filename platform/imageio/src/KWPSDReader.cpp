/*
 * Parses a PSD file held in memory and decodes its merged picture or single layers into bitmaps.
 * The constructor walks the file's sections once, checking sizes against the limits and noting
 * where each layer channel's pixels lie. Pixels are unpacked only when a decode call asks for
 * them, straight from the caller's buffer, which must therefore outlive the reader. Reading goes
 * through a bounds-checked cursor that hands out nested cursors for sections. Damaged data,
 * unsupported variants and exceeded limits raise different exception types.
 */
#include <imageio/KWPSDReader.h>

#include "KWColorTags.h"

#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>

#include <cstring>
#include <string>

namespace {

// The header checks let other mode numbers through; one not listed here is refused near the end of
// parse, after the sections have been walked.
enum PSDMode : std::uint16_t {
    kPSDBitmap = 0,
    kPSDGrey = 1,
    kPSDIndexed = 2,
    kPSDRGB = 3,
    kPSDCMYK = 4,
    kPSDMultichannel = 7,
    kPSDDuotone = 8,
};

constexpr std::uint16_t kPSDMaxChannels = 56;

// For contents that contradict the format. Valid files of a kind that is not read raise
// KWUnsupportedOperationException instead, and exceeded limits KWOutOfMemoryException.
[[noreturn]] void psdDamaged(const std::string& why)
{
    KW_THROW(KWIOException, KWString::fromUTF8("damaged PSD file: " + why));
}

/// Reads big-endian fields within [pos, end), failing on any read past end.
class PSDCursor {
public:
    // The caller must pass a pos no greater than end: left and need subtract without checking, and
    // an unsigned wrap would make reads past the end look in range.
    PSDCursor(const unsigned char* data, std::size_t pos, std::size_t end) : _data(data), _pos(pos), _end(end) {}

    std::size_t pos() const { return _pos; }
    std::size_t end() const { return _end; }
    std::size_t left() const { return _end - _pos; }
    void need(std::size_t n, const char* what) const
    {
        // Compares with the bytes left instead of adding n to the position, so a huge length from
        // the file cannot wrap around. With 10 bytes left, 10 passes and 11 throws.
        if (n > _end - _pos)
            psdDamaged(std::string(what) + " runs past its section");
    }
    std::uint8_t u8(const char* what)
    {
        need(1, what);
        return _data[_pos++];
    }
    std::uint16_t u16(const char* what)
    {
        need(2, what);
        // The high byte comes first: 01 2C gives 300.
        const std::uint16_t v = static_cast<std::uint16_t>(_data[_pos] << 8 | _data[_pos + 1]);
        _pos += 2;
        return v;
    }
    std::uint32_t u32(const char* what)
    {
        need(4, what);
        // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more moved
        // up by 24 would not fit a signed int.
        const std::uint32_t v = std::uint32_t(_data[_pos]) << 24 | std::uint32_t(_data[_pos + 1]) << 16 |
                                std::uint32_t(_data[_pos + 2]) << 8 | std::uint32_t(_data[_pos + 3]);
        _pos += 4;
        return v;
    }
    // Reinterprets the bits as two's complement, so FF FF FF F6 reads as -10. Layer rectangles
    // need this, as they can start left of or above the picture.
    std::int32_t i32(const char* what) { return static_cast<std::int32_t>(u32(what)); }
    void skip(std::size_t n, const char* what)
    {
        need(n, what);
        _pos += n;
    }
    /// A section: a 32-bit length, then that many bytes.
    PSDCursor section(const char* what)
    {
        const std::uint32_t length = u32(what);
        need(length, what);
        // The inner cursor cannot read beyond its section, and this one moves past it at once. The
        // caller therefore continues at the right place however little of the section is read; a
        // length of 0 gives an empty cursor.
        PSDCursor inner(_data, _pos, _pos + length);
        _pos += length;
        return inner;
    }
    // Checks nothing itself, so the bytes read through the pointer must first be covered by need
    // or by a test of left.
    const unsigned char* here() const { return _data + _pos; }

private:
    const unsigned char* _data;
    std::size_t _pos;
    std::size_t _end;
};

// Takes big-endian units and checks no bound, so p must hold 2 * units bytes. A zero unit ends the
// text early, which drops a stored terminator.
std::string utf16ToUTF8(const unsigned char* p, std::size_t units)
{
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = std::uint32_t(p[2 * i]) << 8 | p[2 * i + 1];
        // A high surrogate is joined with the next unit only if that one is a low surrogate;
        // otherwise the next unit is left to be read on its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = std::uint32_t(p[2 * i + 2]) << 8 | p[2 * i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i
                // passes over the low half just used.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c == 0)
            break;
        // Whatever is still in the surrogate range here has no partner. It becomes the replacement
        // character, so the output stays valid UTF-8.
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/// Legacy names are in the system's 8-bit encoding: bytes below 128 are kept,
/// others read as Latin-1.
std::string latin1ToUTF8(const unsigned char* p, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80)
            out += static_cast<char>(p[i]);
        else {
            // Latin-1 values equal their code points, so two bytes are enough: E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | p[i] >> 6);
            out += static_cast<char>(0x80 | (p[i] & 0x3F));
        }
    }
    return out;
}

/// Unpacks one PackBits row into exactly `out.size()` bytes.
void unpackBits(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize)
{
    std::size_t i = 0, o = 0;
    // The loop ends when the row is full, not when the input is used up, so leftover input bytes
    // are ignored while missing ones are an error.
    while (o < outSize) {
        if (i >= inSize)
            psdDamaged("a compressed row ends early");
        // The control byte is signed: 0 to 127 announces n + 1 literal bytes, -1 to -127 one byte
        // repeated 1 - n times, and -128 does nothing. For example 02 is followed by three
        // literals, and FE 41 writes 41 three times.
        const int n = static_cast<signed char>(in[i++]);
        if (n >= 0) {
            const std::size_t count = static_cast<std::size_t>(n) + 1;
            // Both sides are checked before the copy, as the count comes from the file and could
            // exceed the input or the row.
            if (count > inSize - i || count > outSize - o)
                psdDamaged("a compressed row overruns");
            std::memcpy(out + o, in + i, count);
            i += count;
            o += count;
        } else if (n != -128) {
            const std::size_t count = static_cast<std::size_t>(1 - n);
            if (i >= inSize || count > outSize - o)
                psdDamaged("a compressed row overruns");
            std::memset(out + o, in[i++], count);
            o += count;
        }
    }
}

/// Decodes `planes` planes of w x h samples of `bytes` bytes stored one after
/// the other under one compression word (the merged picture), or one plane
/// (a layer channel, whose compression word the cursor starts at).
std::vector<unsigned char> decodePlanes(PSDCursor cursor, std::uint32_t w, std::uint32_t h, std::uint32_t planes,
                                        std::uint32_t bytes)
{
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytes;
    const std::size_t rows = static_cast<std::size_t>(h) * planes;
    // Rows of all planes lie end to end without padding, so plane p starts at byte p * h *
    // rowBytes. The callers index on that basis.
    std::vector<unsigned char> out(rowBytes * rows);
    // The cursor is a copy, so reading here leaves the caller's position alone.
    const std::uint16_t compression = cursor.u16("compression");
    if (compression == 0) {
        cursor.need(out.size(), "raw pixels");
        std::memcpy(out.data(), cursor.here(), out.size());
    } else if (compression == 1) {
        // The table of byte counts for all rows of all planes precedes the packed data. Its size
        // is checked before the vector for it is allocated.
        cursor.need(rows * 2, "row byte counts");
        std::vector<std::uint16_t> counts(rows);
        for (std::size_t r = 0; r < rows; ++r)
            counts[r] = cursor.u16("row byte count");
        for (std::size_t r = 0; r < rows; ++r) {
            cursor.need(counts[r], "compressed row");
            // Each row is unpacked from exactly its counted bytes, so a bad row cannot borrow from
            // the next one. The skip then goes by the count, not by what unpackBits consumed.
            unpackBits(cursor.here(), counts[r], out.data() + r * rowBytes, rowBytes);
            cursor.skip(counts[r], "compressed row");
        }
    } else {
        KW_THROW(KWUnsupportedOperationException,
            KWString::ssprintf("PSD pixels compressed with method %u are not read", compression));
    }
    return out;
}

// The index counts samples, not bytes. Two-byte samples are stored high byte first and come back
// in native order; one-byte samples keep their range of 0 to 255.
std::uint16_t sampleAt(const std::vector<unsigned char>& plane, std::size_t index, std::uint32_t bytes)
{
    return bytes == 1 ? plane[index] : static_cast<std::uint16_t>(plane[2 * index] << 8 | plane[2 * index + 1]);
}

} // namespace

// Null or fewer than four bytes answers false instead of throwing, so it can be used to test
// arbitrary data.
bool KWPSDReader::isPSD(const void* data, std::size_t size)
{
    return data && size >= 4 && std::memcmp(data, "8BPS", 4) == 0;
}

KWPSDReader::KWPSDReader(const void* data, std::size_t size, const KWImageLimits& limits)
    : _data(static_cast<const unsigned char*>(data)), _size(size), _limits(limits)
{
    // Besides naming the error, this ensures at least four bytes, which the cursor in parse needs
    // because it starts at position 4.
    if (!isPSD(data, size))
        KW_THROW(KWIOException, "not a PSD file (no PSD signature)");
    parse();
}

KWPSDReader::~KWPSDReader() = default;

void KWPSDReader::parse()
{
    // Starts behind the signature. The fields must be read in file order, as the cursor only moves
    // forward.
    PSDCursor c(_data, 4, _size);
    const std::uint16_t version = c.u16("header");
    if (version == 2)
        KW_THROW(KWUnsupportedOperationException, "large-document PSB files are not read");
    if (version != 1)
        psdDamaged("unknown version " + std::to_string(version));
    c.skip(6, "header");
    _fileChannels = c.u16("header");
    const std::uint32_t height = c.u32("header");
    const std::uint32_t width = c.u32("header");
    _depth = c.u16("header");
    _mode = c.u16("header");
    if (_fileChannels < 1 || _fileChannels > kPSDMaxChannels)
        psdDamaged("channel count " + std::to_string(_fileChannels));
    if (_depth != 1 && _depth != 8 && _depth != 16 && _depth != 32)
        psdDamaged("depth " + std::to_string(_depth));
    if (width == 0 || height == 0)
        psdDamaged("an empty picture");
    // The pixel count is formed in 64 bits, because 70000 x 70000 = 4900000000 already overflows
    // 32. These limits are applied before any bitmap is made.
    if (width > kMaxSide || height > kMaxSide || width > _limits.maxSide || height > _limits.maxSide ||
        std::uint64_t(width) * height > _limits.maxPixels)
        KW_THROW(KWOutOfMemoryException,
            KWString::ssprintf("the picture (%u x %u) exceeds the size limit", width, height));
    // Decoded with alpha, at 8, 16 or 32 bits a component.
    if (std::uint64_t(width) * height * 4 * (_depth > 8 ? _depth / 8 : 1) > _limits.maxDecodedBytes)
        KW_THROW(KWOutOfMemoryException,
            KWString::ssprintf("the picture (%u x %u, %u bits a component) would take more than the %llu MiB a "
                               "still may take decoded",
                width, height, unsigned(_depth), static_cast<unsigned long long>(_limits.maxDecodedBytes >> 20)));

    _header.format = KWImageFormat::kPSD;
    _header.width = width;
    _header.height = height;
    _header.channels = _fileChannels;
    _header.bitsPerComponent = _depth;
    _header.floatingPoint = _depth == 32;
    // Modes other than RGB and CMYK count as one colour channel, so an RGB file has alpha from its
    // fourth channel on and a CMYK file from its fifth.
    const std::uint16_t colourChannels = _mode == kPSDRGB ? 3 : _mode == kPSDCMYK ? 4 : 1;
    _header.colour = _mode == kPSDRGB || _mode == kPSDCMYK || _mode == kPSDIndexed;
    _header.alpha = _mode != kPSDIndexed && _mode != kPSDMultichannel && _fileChannels > colourChannels;

    // Only the length is checked here. decodeComposite later takes the palette from its fixed
    // place behind the header, relying on the 768 bytes ensured below.
    const PSDCursor colourMode = c.section("colour mode data");
    if (_mode == kPSDIndexed && colourMode.left() < 768)
        psdDamaged("an indexed picture without its palette");

    PSDCursor resources = c.section("image resources");
    // Twelve bytes is the smallest resource: signature 4, id 2, empty padded name 2, length 4. A
    // shorter rest is ignored.
    while (resources.left() >= 12) {
        resources.skip(4, "resource signature");
        const std::uint16_t id = resources.u16("resource");
        const std::uint8_t nameLength = resources.u8("resource name");
        // The length byte and the name together take an even number of bytes: a name of 4 skips 4
        // + 1, a name of 3 skips just 3, and an empty one skips 1.
        resources.skip(static_cast<std::size_t>(nameLength) + ((nameLength + 1) % 2), "resource name");
        PSDCursor body = resources.section("resource");
        // Bodies of odd length are followed by a pad byte that their length does not count. It may
        // be absent after the last resource.
        if (body.left() % 2 == 1 && resources.left() > 0)
            resources.skip(1, "resource padding");
        // A profile above 16 MiB is passed over instead of failing the file; the decoders then
        // fall back to a default colour space.
        if (id == 1039 && body.left() > 0 && body.left() <= (std::size_t(16) << 20))
            _iccProfile.assign(body.here(), body.here() + body.left());
    }
    if (!_iccProfile.empty())
        _header.colourTag = "ICC profile";

    // Layers are offered only for these modes and depths. In other files the layer sections are
    // stepped over and the merged picture can still be decoded.
    const bool layered = (_mode == kPSDRGB || _mode == kPSDGrey) && (_depth == 8 || _depth == 16);
    PSDCursor layerMask = c.section("layer and mask information");
    if (layerMask.left() >= 4) {
        PSDCursor layerInfo = layerMask.section("layer information");
        if (layered && layerInfo.left() > 0)
            parseLayerInfo(layerInfo.pos(), layerInfo.left(), false);
        // Read only to move past it, so that the tagged blocks start at the right byte.
        if (layerMask.left() >= 4)
            layerMask.section("global layer mask");
        // Tagged blocks; 16-bit files keep their layers in one of them.
        while (layerMask.left() >= 12) {
            // Blocks may be followed by padding, so the search moves on one byte at a time until a
            // signature turns up.
            if (std::memcmp(layerMask.here(), "8BIM", 4) != 0 && std::memcmp(layerMask.here(), "8B64", 4) != 0) {
                layerMask.skip(1, "padding");
                continue;
            }
            layerMask.skip(4, "block signature");
            char key[4];
            // No check is needed here: the loop condition ensured 12 bytes, which cover signature,
            // key and length field.
            std::memcpy(key, layerMask.here(), 4);
            layerMask.skip(4, "block key");
            PSDCursor block = layerMask.section("tagged block");
            // Used only while no layers have been found, so a block cannot replace layers from the
            // ordinary section or from an earlier block.
            if (layered && _layerData.empty() &&
                (std::memcmp(key, "Lr16", 4) == 0 || std::memcmp(key, "Layr", 4) == 0))
                parseLayerInfo(block.pos(), block.left(), false);
        }
    }
    // The outer cursor has stepped over each section by its stated length, so it now stands at the
    // compression word of the merged picture, which takes the two bytes tested below.
    _imageDataAt = c.pos();
    if (_imageDataAt + 2 > _size)
        psdDamaged("no merged picture");
    const bool compositeReadable = _mode == kPSDRGB || _mode == kPSDGrey || _mode == kPSDIndexed ||
                                   _mode == kPSDCMYK || _mode == kPSDDuotone || _mode == kPSDMultichannel ||
                                   _mode == kPSDBitmap;
    if (!compositeReadable)
        KW_THROW(KWUnsupportedOperationException,
            KWString::ssprintf("PSD files in colour mode %u are not read", _mode));
    if (_mode == kPSDBitmap && _depth != 1)
        psdDamaged("a bitmap-mode picture of depth " + std::to_string(_depth));
    // One bit a sample is the bitmap mode's alone: no whole byte a sample.
    if (_mode != kPSDBitmap && _depth == 1)
        psdDamaged("a one-bit picture in colour mode " + std::to_string(_mode));
    if (_depth == 32 && _mode != kPSDRGB && _mode != kPSDGrey)
        KW_THROW(KWUnsupportedOperationException, "32-bit PSD files are read in RGB and grey only");

    // Copies the public part of each record in the same order, so one index fits both _layers and
    // _layerData.
    _layers.reserve(_layerData.size());
    for (const LayerData& d : _layerData)
        _layers.push_back(d.layer);
    _header.layerCount = static_cast<std::uint32_t>(_layers.size());
}

void KWPSDReader::parseLayerInfo(std::size_t at, std::size_t length, bool)
{
    PSDCursor c(_data, at, at + length);
    // The count may be stored negative, and its size is then the number of layers: FF FD is -3 and
    // means three. The negation happens in int, so -32768 is fine too.
    const std::int16_t signedCount = static_cast<std::int16_t>(c.u16("layer count"));
    const std::uint32_t count = static_cast<std::uint32_t>(signedCount < 0 ? -signedCount : signedCount);
    if (count > kMaxLayers || count > _limits.maxLayers)
        KW_THROW(KWOutOfMemoryException, KWString::ssprintf("%u layers exceed the limit", count));
    // Filled aside and moved into _layerData at the end, so the member does not hold half-read
    // records.
    std::vector<LayerData> layers(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        LayerData& d = layers[i];
        d.top = c.i32("layer rectangle");
        d.left = c.i32("layer rectangle");
        d.bottom = c.i32("layer rectangle");
        d.right = c.i32("layer rectangle");
        if (d.bottom < d.top || d.right < d.left)
            psdDamaged("a layer rectangle turned inside out");
        // Widened first, since the difference of two 32-bit edges can need 33 bits: from
        // -2147483648 to 2147483647 is 4294967295. Equal edges are allowed and give an empty
        // layer.
        const std::int64_t w = std::int64_t(d.right) - d.left;
        const std::int64_t h = std::int64_t(d.bottom) - d.top;
        if (w > kMaxSide || h > kMaxSide || w > _limits.maxSide || h > _limits.maxSide ||
            std::uint64_t(w) * std::uint64_t(h) > _limits.maxPixels)
            KW_THROW(KWOutOfMemoryException, KWString::ssprintf("layer %u (%lld x %lld) exceeds the size limit",
                                                 i + 1, static_cast<long long>(w), static_cast<long long>(h)));
        if (std::uint64_t(w) * std::uint64_t(h) * 4 * (_depth > 8 ? _depth / 8 : 1) > _limits.maxDecodedBytes)
            KW_THROW(KWOutOfMemoryException,
                KWString::ssprintf("layer %u (%lld x %lld) would take more than the %llu MiB a still may take decoded",
                    i + 1, static_cast<long long>(w), static_cast<long long>(h),
                    static_cast<unsigned long long>(_limits.maxDecodedBytes >> 20)));
        const std::uint16_t channels = c.u16("layer channels");
        if (channels > kPSDMaxChannels)
            psdDamaged("a layer with " + std::to_string(channels) + " channels");
        d.channels.resize(channels);
        for (Channel& ch : d.channels) {
            // The id tells later what the channel holds. The length includes the channel's own
            // compression word.
            ch.id = static_cast<std::int16_t>(c.u16("channel"));
            ch.length = c.u32("channel");
        }
        if (c.left() < 4 || std::memcmp(c.here(), "8BIM", 4) != 0)
            psdDamaged("a layer record without its blend signature");
        c.skip(4, "blend signature");
        // Keeps the four-character code as a big-endian number, so norm becomes 0x6E6F726D.
        d.layer.blendMode = c.u32("blend mode");
        d.layer.opacity = c.u8("opacity") / 255.0;
        // Clipping is not kept; it is read only to reach the flags, as is the filler byte after
        // them.
        c.u8("clipping");
        const std::uint8_t flags = c.u8("layer flags");
        c.u8("filler");
        d.layer.x = d.left;
        d.layer.y = d.top;
        d.layer.width = static_cast<std::uint32_t>(w);
        d.layer.height = static_cast<std::uint32_t>(h);
        if (flags & 0x02)
            d.layer.flags |= kHidden;

        // A cursor of its own bounds the optional data, so whatever is left unread there does not
        // shift the next record.
        PSDCursor extra = c.section("layer extra data");
        // Neither this section nor the next is used, but both must be stepped over to reach the
        // name.
        extra.section("layer mask data");
        extra.section("layer blending ranges");
        const std::uint8_t nameLength = extra.u8("layer name");
        extra.need(nameLength, "layer name");
        d.layer.name = latin1ToUTF8(extra.here(), nameLength);
        // The length byte and the name together fill a multiple of four: a name of 5 takes 7 bytes
        // here, which with the length byte makes 8, and an empty name takes 3. The skip is cut to
        // what is left, so missing padding is tolerated.
        const std::size_t padded = (static_cast<std::size_t>(nameLength) + 1 + 3) / 4 * 4 - 1;
        extra.skip(std::min(padded, extra.left()), "layer name");
        while (extra.left() >= 12) {
            // Anything that is not a block signature ends the extra data quietly; the layer keeps
            // what was read so far.
            if (std::memcmp(extra.here(), "8BIM", 4) != 0 && std::memcmp(extra.here(), "8B64", 4) != 0)
                break;
            extra.skip(4, "block signature");
            char key[4];
            std::memcpy(key, extra.here(), 4);
            extra.skip(4, "block key");
            PSDCursor block = extra.section("tagged block");
            if (std::memcmp(key, "luni", 4) == 0 && block.left() >= 4) {
                const std::uint32_t units = block.u32("Unicode name");
                // The Unicode name replaces the legacy one. Dividing the bytes left avoids
                // overflow in units * 2, and a count that does not fit leaves the legacy name in
                // place.
                if (units <= block.left() / 2)
                    d.layer.name = utf16ToUTF8(block.here(), units);
            } else if ((std::memcmp(key, "lsct", 4) == 0 || std::memcmp(key, "lsdk", 4) == 0) &&
                       block.left() >= 4) {
                const std::uint32_t type = block.u32("section divider");
                // Records run from the bottom of the layer stack upwards, so the divider of type
                // 3, at the bottom of a group, is met first and marks its start. Types 1 and 2
                // follow above the group's members and mark its end; other types set neither flag.
                if (type == 3)
                    d.layer.flags |= kGroupStart;
                else if (type == 1 || type == 2)
                    d.layer.flags |= kGroupEnd;
            }
        }
    }
    // The channels' pixels follow the records, layer by layer.
    for (LayerData& d : layers)
        for (Channel& ch : d.channels) {
            // Offsets follow from adding up the lengths: if the pixels start at P and the first
            // two channels take 100 and 50 bytes, they lie at P and P + 100. Only the place is
            // stored, and decodeLayer unpacks it on request.
            c.need(ch.length, "channel pixels");
            ch.offset = c.pos();
            c.skip(ch.length, "channel pixels");
        }
    _layerData = std::move(layers);
}

// Valid numbers run from 1 to the layer count. Unlike in decodeLayer, 0 is refused, as the merged
// picture has no layer record.
const KWPSDReader::Layer& KWPSDReader::getLayer(std::uint32_t index) const
{
    if (index < 1 || index > _layers.size())
        KW_THROW(KWBadIndexException, KWString::ssprintf("no layer %u", index));
    return _layers[index - 1];
}

std::shared_ptr<KWBitmap> KWPSDReader::decodeComposite() const
{
    const std::uint32_t w = _header.width;
    const std::uint32_t h = _header.height;
    const std::size_t pixels = std::size_t(w) * h;
    // For CMYK and indexed files the result is dropped just below, because their pixels come out
    // as RGB and an embedded profile would not describe them.
    KWColorSpaceHandle space = kwcolortags::fromICC(_iccProfile, _mode == kPSDRGB || _mode == kPSDCMYK);
    const bool colourOut = _header.colour;
    if (!space || _mode == kPSDCMYK || _mode == kPSDIndexed)
        space = kwcolortags::fallback(colourOut, _depth == 32);

    if (_mode == kPSDBitmap) {
        // One bit a pixel, rows padded to whole bytes; 1 is black.
        const std::uint32_t rowBytes = (w + 7) / 8;
        // Treats the packed rows as one-byte samples, rowBytes of them per row: a width of 10
        // gives (10 + 7) / 8 = 2.
        const std::vector<unsigned char> plane =
            decodePlanes(PSDCursor(_data, _imageDataAt, _size), rowBytes, h, 1, 1);
        auto bitmap = std::make_shared<KWBitmap>(static_cast<int>(w), static_cast<int>(h), KWPixelFormat::kGray8,
            space, false);
        for (std::uint32_t y = 0; y < h; ++y) {
            unsigned char* row = bitmap->getRowAddress(static_cast<int>(y));
            // The leftmost pixel is the highest bit: x = 9 is found in byte 1, bit 6.
            for (std::uint32_t x = 0; x < w; ++x)
                row[x] = (plane[y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
        return bitmap;
    }

    const std::uint32_t bytes = _depth / 8;
    const std::vector<unsigned char> planes =
        decodePlanes(PSDCursor(_data, _imageDataAt, _size), w, h, _fileChannels, bytes);
    // Planes follow each other whole, so the pieces of one pixel lie pixels * bytes apart.
    auto plane = [&](std::uint32_t channel) { return planes.data() + std::size_t(channel) * pixels * bytes; };

    if (_depth == 32) {
        const bool colour = _mode == kPSDRGB;
        auto bitmap = std::make_shared<KWBitmap>(static_cast<int>(w), static_cast<int>(h),
            colour ? KWPixelFormat::kRGBAFloat : KWPixelFormat::kGrayAlphaFloat, space, false);
        const std::uint32_t colours = colour ? 3 : 1;
        for (std::uint32_t y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<float*>(bitmap->getRowAddress(static_cast<int>(y)));
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                // The last round, where k equals colours, is the alpha; it stays 1.0 when the file
                // has none.
                for (std::uint32_t k = 0; k <= colours; ++k) {
                    float v = 1.0f;
                    if (k < _fileChannels && (k < colours || _header.alpha)) {
                        const unsigned char* p = plane(k) + 4 * i;
                        // The big-endian bits are put together as an integer and copied into the
                        // float, which keeps the pattern unchanged: 3F 80 00 00 becomes 1.0.
                        const std::uint32_t bits = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                                   std::uint32_t(p[2]) << 8 | p[3];
                        std::memcpy(&v, &bits, 4);
                    }
                    row[x * (colours + 1) + k] = v;
                }
            }
        }
        return bitmap;
    }

    const bool deep = bytes == 2;
    // Stands for opaque alpha and for no ink, so both follow the depth of the output.
    const std::uint16_t full = deep ? 65535 : 255;
    const KWPixelFormat::ChannelOrder order = colourOut ? (deep ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBA8)
                                                        : (deep ? KWPixelFormat::kGrayAlpha16 : KWPixelFormat::kGrayAlpha8);
    auto bitmap = std::make_shared<KWBitmap>(static_cast<int>(w), static_cast<int>(h), order, space, false);
    const std::uint32_t outChannels = colourOut ? 4 : 2;
    const std::uint32_t alphaChannel = _mode == kPSDRGB ? 3 : _mode == kPSDCMYK ? 4 : 1;
    // The header takes 26 bytes and the section length 4, so the palette starts at byte 30. The
    // vector stays empty in other modes, which do not touch it.
    const std::vector<unsigned char> palette = _mode == kPSDIndexed
        ? std::vector<unsigned char>(_data + 26 + 4, _data + 26 + 4 + 768)
        : std::vector<unsigned char>();
    for (std::uint32_t y = 0; y < h; ++y) {
        unsigned char* row = bitmap->getRowAddress(static_cast<int>(y));
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            // Starts as opaque black, so whatever the file does not provide has a defined value.
            std::uint16_t out[4] = {0, 0, 0, full};
            auto at = [&](std::uint32_t k) -> std::uint32_t {
                // A plane the file does not hold (fewer than its colour
                // mode has) reads as 0, as a layer's missing channel does.
                if (k >= _fileChannels)
                    return 0;
                const unsigned char* p = plane(k);
                return deep ? std::uint32_t(p[2 * i] << 8 | p[2 * i + 1]) : p[i];
            };
            if (_mode == kPSDRGB) {
                out[0] = static_cast<std::uint16_t>(at(0));
                out[1] = static_cast<std::uint16_t>(at(1));
                out[2] = static_cast<std::uint16_t>(at(2));
            } else if (_mode == kPSDCMYK) {
                // Stored inverted: full is no ink.
                const std::uint32_t k = _fileChannels > 3 ? at(3) : full;
                // Each colour is scaled by the black plane: 200 with black at 128 gives 200 * 128
                // / 255 = 100. At 16 bits the largest product, 65535 * 65535 = 4294836225, still
                // fits 32 unsigned bits.
                for (std::uint32_t n = 0; n < 3 && n < _fileChannels; ++n)
                    out[n] = static_cast<std::uint16_t>(at(n) * k / full);
            } else if (_mode == kPSDIndexed) {
                const std::uint32_t index = at(0) & 0xFF;
                // The palette holds 256 reds, then 256 greens, then 256 blues, so the parts of one
                // entry lie 256 bytes apart.
                out[0] = palette[index];
                out[1] = palette[256 + index];
                out[2] = palette[512 + index];
            } else {
                out[0] = static_cast<std::uint16_t>(at(0));
            }
            if (_header.alpha && alphaChannel < _fileChannels)
                out[3] = static_cast<std::uint16_t>(at(alphaChannel));
            // Grey output has only two channels, so the alpha moves from slot 3 into slot 1 before
            // the first two are written.
            if (!colourOut)
                out[1] = out[3];
            for (std::uint32_t k = 0; k < outChannels; ++k) {
                if (deep)
                    reinterpret_cast<std::uint16_t*>(row)[x * outChannels + k] = out[k];
                else
                    row[x * outChannels + k] = static_cast<unsigned char>(out[k]);
            }
        }
    }
    return bitmap;
}

std::shared_ptr<KWBitmap> KWPSDReader::decodeLayer(std::uint32_t index) const
{
    if (index == 0)
        return decodeComposite();
    // Also catches layer requests on files whose mode or depth is not read in layers, since
    // _layerData is empty for them. The depth is therefore 8 or 16 from here on.
    if (index > _layerData.size())
        KW_THROW(KWBadIndexException, KWString::ssprintf("no layer %u", index));
    const LayerData& d = _layerData[index - 1];
    const bool colour = _mode == kPSDRGB;
    const bool deep = _depth == 16;
    const std::uint32_t bytes = deep ? 2 : 1;
    const KWPixelFormat::ChannelOrder order = colour ? (deep ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBA8)
                                                     : (deep ? KWPixelFormat::kGrayAlpha16 : KWPixelFormat::kGrayAlpha8);
    KWColorSpaceHandle space = kwcolortags::fromICC(_iccProfile, colour);
    if (!space)
        space = kwcolortags::fallback(colour, false);
    const std::uint32_t w = d.layer.width;
    const std::uint32_t h = d.layer.height;
    // A layer without area still yields a bitmap, a single pixel with colour and alpha 0. Its
    // channels are not decoded.
    if (w == 0 || h == 0) {
        auto empty = std::make_shared<KWBitmap>(1, 1, order, space, false);
        // One row is the whole bitmap here, so clearing getBytesPerRow bytes is enough.
        std::memset(empty->getData(), 0, empty->getBytesPerRow());
        return empty;
    }
    const std::uint32_t outChannels = colour ? 4 : 2;
    auto bitmap = std::make_shared<KWBitmap>(static_cast<int>(w), static_cast<int>(h), order, space, false);
    // The bitmap starts as opaque black, so a layer that lacks an alpha channel comes out opaque
    // and a missing colour channel reads as 0.
    for (std::uint32_t y = 0; y < h; ++y) {
        unsigned char* row = bitmap->getRowAddress(static_cast<int>(y));
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t k = 0; k < outChannels; ++k) {
                // Narrowing to a byte turns 0xFFFF into 255, so one value serves both depths.
                const std::uint16_t v = k + 1 == outChannels ? 0xFFFF : 0;
                if (deep)
                    reinterpret_cast<std::uint16_t*>(row)[x * outChannels + k] = v;
                else
                    row[x * outChannels + k] = static_cast<unsigned char>(v);
            }
    }
    for (const Channel& ch : d.channels) {
        // Channels may come in any order, so the id picks the place: -1 is alpha and goes last, 0
        // and up are the colours. In a grey layer, 0 goes to slot 0 and -1 to slot 1.
        int target = -1;
        if (ch.id == -1)
            target = static_cast<int>(outChannels) - 1;
        else if (ch.id >= 0 && ch.id < (colour ? 3 : 1))
            target = ch.id;
        if (target < 0)
            continue; // masks and spot channels
        // Limits the cursor to this channel's bytes, so damaged packed data raises an error
        // instead of running into the next channel.
        const std::vector<unsigned char> plane = decodePlanes(PSDCursor(_data, ch.offset, ch.offset + ch.length), w,
            h, 1, bytes);
        for (std::uint32_t y = 0; y < h; ++y) {
            unsigned char* row = bitmap->getRowAddress(static_cast<int>(y));
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint16_t v = sampleAt(plane, std::size_t(y) * w + x, bytes);
                if (deep)
                    reinterpret_cast<std::uint16_t*>(row)[x * outChannels + static_cast<std::uint32_t>(target)] = v;
                else
                    row[x * outChannels + static_cast<std::uint32_t>(target)] = static_cast<unsigned char>(v);
            }
        }
    }
    return bitmap;
}
