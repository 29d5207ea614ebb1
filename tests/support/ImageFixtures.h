/*
 * Turns fixed per-sample formulas into small PNG, JPEG, TIFF, OpenEXR and PSD images, either as
 * files at a path or as byte vectors. The sample functions are pure functions of column, row and
 * channel, so a test can recompute the expected value of a pixel without keeping the source
 * picture. The PNG, JPEG, TIFF and EXR writers fill their buffers from them and hand these to the
 * codec library in the order it demands: header fields first, then pixels, then the closing call.
 * The PSD builder instead asks callbacks for its values, collects layers through add() and
 * serialises everything in build(). The writers share no state.
 */
#pragma once

// Writers of small still-image fixtures for tests, built with the codec
// libraries (or, for PSD, byte by byte), so that readers are checked against
// files they did not make. Pixel values follow fixed formulas the tests
// recompute.

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfStandardAttributes.h>
#include <half.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace imagefixtures {

// A file that cannot be opened yields an empty vector, the same result as an empty file, so a
// caller that cares must check the size.
inline std::vector<unsigned char> readAll(const std::string& path)
{
    // Binary mode, with stream buffer iterators that skip no whitespace, keeps the bytes exactly
    // as stored.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the path held before. Nothing is returned, so a failed open or write is not
// reported to the caller.
inline void writeAll(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Sample c of pixel (x, y) at 16 bits: distinct in every channel.
inline std::uint16_t sample16(int x, int y, int c) { return static_cast<std::uint16_t>(x * 4099 + y * 257 + c * 10007 + 1); }
// The 8-bit counterpart wraps modulo 256: sample8(3, 2, 1) is 111 + 22 + 60 + 5 = 198, while
// sample8(7, 0, 0) is 264, stored as 8.
inline std::uint8_t sample8(int x, int y, int c) { return static_cast<std::uint8_t>(x * 37 + y * 11 + c * 60 + 5); }
// Results are odd multiples of 1/16, so below a magnitude of 128 they fit a half float exactly and
// half and float files can be compared without a tolerance. They also leave the 0 to 1 range on
// purpose-built coordinates: (0, 1, 0) gives -0.4375 and (0, 0, 3) gives 9.0625, alpha included.
inline float sampleF(int x, int y, int c) { return 0.125f * static_cast<float>(x) - 0.5f * static_cast<float>(y) + 3.0f * static_cast<float>(c) + 0.0625f; }

/// A 16-bit PNG of `channels` (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA).
inline void writePNG16(const std::string& path, int w, int h, int channels)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // With null handlers libpng falls back on its own error handling, so no setjmp is set up here.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    const int type = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                   : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 16, type, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Two bytes per sample and no row padding: 5 RGB pixels take 5 * 3 * 2 = 30 bytes.
    std::vector<unsigned char> row(static_cast<std::size_t>(w * channels * 2));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint16_t v = sample16(x, y, c);
                // PNG stores 16-bit samples high byte first, so the bytes are split by hand and
                // the result does not depend on the machine's byte order. For x = 2, c = 1 in RGB
                // the sample index is 7, which fills bytes 14 and 15.
                row[static_cast<std::size_t>((x * channels + c) * 2)] = static_cast<unsigned char>(v >> 8);
                row[static_cast<std::size_t>((x * channels + c) * 2 + 1)] = static_cast<unsigned char>(v);
            }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    // Frees the info structure along with the writer. The FILE still belongs to this function and
    // is closed afterwards, once png_write_end has put out the last chunk.
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

/// An 8-bit PNG with optional gAMA / cHRM / sRGB chunks.
inline void writePNG8Tagged(const std::string& path, int w, int h, double gamma, const double* chrm, bool srgb)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The optional chunks have to be set before png_write_info, which writes those that come ahead
    // of the pixels. A gamma of zero or less leaves gAMA out. The value is the file gamma, which
    // PNG stores times 100000, so 0.45455 becomes 45455.
    if (gamma > 0)
        png_set_gAMA(png, info, gamma);
    // Eight numbers are read when the pointer is not null, as x, y pairs in libpng's order: white,
    // red, green, blue.
    if (chrm)
        png_set_cHRM(png, info, chrm[0], chrm[1], chrm[2], chrm[3], chrm[4], chrm[5], chrm[6], chrm[7]);
    // Independent of the two above, so a test can combine sRGB with a gAMA or cHRM that disagrees
    // with it.
    if (srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<std::size_t>(w * 3));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[static_cast<std::size_t>(x * 3 + c)] = sample8(x, y, c);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

/// A JPEG of flat 8 x 8 blocks (so lossy coding keeps them close), RGB or grey,
/// with an ICC profile when one is given.
inline std::vector<unsigned char> makeJPEG(int w, int h, bool colour, const std::vector<unsigned char>& icc = {})
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so there is no failure
    // return to handle.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates and grows the buffer itself; out and outSize hold their final values only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = colour ? 3 : 1;
    c.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // Derives the file's colour space and its component settings from in_color_space, so the input
    // fields above must be set first and the quality after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // Marker data such as the profile is accepted only between jpeg_start_compress and the first
    // scanline.
    if (!icc.empty())
        jpeg_write_icc_profile(&c, icc.data(), static_cast<unsigned int>(icc.size()));
    std::vector<unsigned char> row(static_cast<std::size_t>(w * (colour ? 3 : 1)));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        // Integer division snaps the coordinates to the block's top left corner: pixel (13, 9)
        // takes the value of (8, 8), which for channel 0 is 296 + 88 + 5 = 389, stored as 133.
        // Tests must snap the same way when they recompute it.
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < (colour ? 3 : 1); ++k)
                row[static_cast<std::size_t>(x * (colour ? 3 : 1) + k)] = sample8(x / 8 * 8, y / 8 * 8, k);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied out before the library's malloc'd buffer is released;
    // jpeg_destroy_compress does not free it.
    std::vector<unsigned char> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

/// A TIFF of `samples` per pixel (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA) at
/// 8, 16 or 32 (float) bits, in strips of 3 rows or 16 x 16 tiles,
/// interleaved or planar.
inline void writeTIFF(const std::string& path, int w, int h, int samples, int bits, bool tiled, bool planar,
                      const std::vector<unsigned char>& icc = {})
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    // Only 32 bits selects floating point; 8 and 16 are unsigned integers. The put lambda below
    // makes the same choice, and the two must agree.
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Grey and RGB photometrics account for one and three samples, so the second or fourth must be
    // declared as extra. It is marked as unassociated alpha: colours are not premultiplied.
    if (samples == 2 || samples == 4) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc.size()), icc.data());
    const int bytes = bits / 8;
    // Writes one sample at p. Words are copied in native byte order, which is what libtiff expects
    // from its caller, and memcpy avoids any alignment demand on p.
    auto put = [&](unsigned char* p, int x, int y, int c) {
        if (bits == 8)
            *p = sample8(x, y, c);
        else if (bits == 16) {
            const std::uint16_t v = sample16(x, y, c);
            std::memcpy(p, &v, 2);
        } else {
            const float v = sampleF(x, y, c);
            std::memcpy(p, &v, 4);
        }
    };
    // One loop nest serves both layouts. Planar RGB gives 3 planes of 1 sample per pixel,
    // interleaved RGB gives 1 plane of 3, and the channel passed to put is the plane index in the
    // first case and the inner index in the second.
    const int planes = planar ? samples : 1;
    const int per = planar ? 1 : samples;
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // A tile always has its full size, also at the picture's edge: 16-bit interleaved RGB
        // takes 16 * 16 * 3 * 2 = 1536 bytes.
        std::vector<unsigned char> tile(static_cast<std::size_t>(16 * 16 * per * bytes));
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < h; ty += 16)
                for (int tx = 0; tx < w; tx += 16) {
                    // The buffer is reused, so without this an edge tile would carry pixels of the
                    // tile before it in its padding. At w = 20 the second tile across has only 4
                    // real columns.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = 0; y < 16 && ty + y < h; ++y)
                        for (int x = 0; x < 16 && tx + x < w; ++x)
                            for (int c = 0; c < per; ++c)
                                put(tile.data() + ((y * 16 + x) * per + c) * bytes, tx + x, ty + y, planar ? p : c);
                    // libtiff takes the pixel position of the tile, not its index, and works out
                    // the tile from it and the plane.
                    TIFFWriteTile(t, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0,
                        static_cast<std::uint16_t>(p));
                }
    } else {
        // A height of 8 gives strips of 3, 3 and 2 rows, so readers meet a short last strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3);
        std::vector<unsigned char> row(static_cast<std::size_t>(w * per * bytes));
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < per; ++c)
                        put(row.data() + (x * per + c) * bytes, x, y, planar ? p : c);
                // Compressed strips have to be filled in row order, which is why the plane loop is
                // the outer one.
                TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(p));
            }
    }
    // Flushes the last strip and writes the directory; the file is not readable before this.
    TIFFClose(t);
}

/// An RGBA OpenEXR file of half or float channels; sample values are sampleF.
inline void writeEXR(const std::string& path, int w, int h, bool half, const Imf::Chromaticities* chroma = nullptr)
{
    Imf::Header header(w, h);
    const Imf::PixelType type = half ? Imf::HALF : Imf::FLOAT;
    const char* names[4] = {"R", "G", "B", "A"};
    for (const char* n : names)
        header.channels().insert(n, Imf::Channel(type));
    // With a null pointer the attribute is absent, which lets a test cover the reader's default
    // primaries.
    if (chroma)
        Imf::addChromaticities(header, *chroma);
    Imf::OutputFile file(path.c_str(), header);
    std::vector<float> f(static_cast<std::size_t>(w * h * 4));
    // Both buffers are filled whichever type is asked for; only one of them is handed to the
    // library.
    std::vector<Imath::half> hv(f.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::size_t i = static_cast<std::size_t>((y * w + x) * 4 + c);
                f[i] = sampleF(x, y, c);
                hv[i] = Imath::half(f[i]);
            }
    Imf::FrameBuffer fb;
    const std::size_t comp = half ? 2 : 4;
    // OpenEXR finds a sample at base + x * xStride + y * yStride, and each channel's base is
    // shifted by its place in the pixel. For half and w = 5, G at (2, 1) lies at byte 2 + 2 * 8 +
    // 1 * 40 = 58, which is hv[29], the index the loop above gives it.
    char* base = half ? reinterpret_cast<char*>(hv.data()) : reinterpret_cast<char*>(f.data());
    for (int c = 0; c < 4; ++c)
        fb.insert(names[c], Imf::Slice(type, base + static_cast<std::size_t>(c) * comp, comp * 4,
                                comp * 4 * static_cast<std::size_t>(w)));
    // The frame buffer holds pointers into the vectors, not copies, so these must live until
    // writePixels returns. The file is completed when the OutputFile is destroyed.
    file.setFrameBuffer(fb);
    file.writePixels(h);
}

/// Builds PSD files byte by byte: RGB or grey, 8 or 16 bits, layers with
/// names, flags, opacity, blend keys and section dividers, raw or PackBits.
class PSDBuilder {
public:
    // Bottom and right are exclusive, so the layer is right - left wide, and its rectangle may
    // start at negative coordinates or reach outside the canvas.
    struct Layer {
        int top = 0, left = 0, bottom = 0, right = 0;
        std::string name;
        std::uint8_t opacity = 255;
        bool hidden = false;
        // Exactly four characters, since the layer record gives the key a fixed four-byte field; a
        // shorter one would shift everything after it.
        char blend[5] = "norm";
        int divider = -1; // section divider type, −1 none
        bool rle = false;
        /// Channel value at (x, y) in the layer's rectangle for channel id
        /// (−1 alpha, 0.. colour).
        std::function<std::uint16_t(int, int, int)> value;
    };

    // A depth of 16 writes two bytes per sample, any other value one byte, while the header
    // records the number as given.
    PSDBuilder(int w, int h, bool colour, int depth) : _w(w), _h(h), _colour(colour), _depth(depth) {}
    // Layers are written in the order added, which in PSD runs from the bottom of the stack to the
    // top.
    void add(Layer layer) { _layers.push_back(std::move(layer)); }
    /// The merged picture's value of channel c (colour channels then alpha).
    std::function<std::uint16_t(int, int, int)> composite;
    bool compositeRLE = false;

    // Changes nothing in the builder, so it can be called again after more layers are added.
    // Nested sections are assembled in their own vectors first, because PSD puts each length ahead
    // of the data it covers.
    std::vector<unsigned char> build() const
    {
        std::vector<unsigned char> out;
        const int colourChannels = _colour ? 3 : 1;
        put(out, "8BPS");
        u16(out, 1);
        out.insert(out.end(), 6, 0);
        // One more than the colour channels: the merged picture carries an alpha plane.
        u16(out, static_cast<std::uint16_t>(colourChannels + 1));
        u32(out, static_cast<std::uint32_t>(_h));
        u32(out, static_cast<std::uint32_t>(_w));
        u16(out, static_cast<std::uint16_t>(_depth));
        u16(out, _colour ? 3 : 1);
        u32(out, 0); // colour mode data
        u32(out, 0); // resources

        std::vector<unsigned char> info;
        u16(info, static_cast<std::uint16_t>(_layers.size()));
        // PSD lists all layer records before any layer's pixels, so the planes wait here, by layer
        // and then by channel.
        std::vector<std::vector<std::vector<unsigned char>>> data;
        for (const Layer& l : _layers) {
            const int lw = l.right - l.left, lh = l.bottom - l.top;
            std::vector<int> ids{-1};
            for (int c = 0; c < colourChannels; ++c)
                ids.push_back(c);
            std::vector<std::vector<unsigned char>> channels;
            // The planes are built before the record because it states their sizes. A layer
            // without a value callback is all zeros, alpha included, and so fully transparent.
            for (int id : ids)
                channels.push_back(plane(lw, lh, l.rle, [&](int x, int y) { return l.value ? l.value(x, y, id) : 0; }));
            // Negative coordinates pass through as two's complement: a top of -5 becomes
            // 0xFFFFFFFB.
            u32(info, static_cast<std::uint32_t>(l.top));
            u32(info, static_cast<std::uint32_t>(l.left));
            u32(info, static_cast<std::uint32_t>(l.bottom));
            u32(info, static_cast<std::uint32_t>(l.right));
            u16(info, static_cast<std::uint16_t>(ids.size()));
            for (std::size_t i = 0; i < ids.size(); ++i) {
                // The alpha id -1 is stored as 0xFFFF.
                u16(info, static_cast<std::uint16_t>(ids[i]));
                // The size includes the two-byte compression word plane() puts first: a raw 4 x 2
                // plane at 16 bits counts 2 + 16 = 18.
                u32(info, static_cast<std::uint32_t>(channels[i].size()));
            }
            put(info, "8BIM");
            put(info, l.blend);
            info.push_back(l.opacity);
            info.push_back(0);
            info.push_back(l.hidden ? 0x02 : 0x00);
            info.push_back(0);
            std::vector<unsigned char> extra;
            // Two empty blocks, the layer mask and the blending ranges, each just a zero length.
            // They are the 8 bytes subtracted in the padding condition below.
            u32(extra, 0);
            u32(extra, 0);
            // A Latin-1 name of its own bytes, padded to four with its length byte.
            extra.push_back(static_cast<unsigned char>(l.name.size()));
            put(extra, l.name);
            // The long term in parentheses is the number of zeros added so far. Name "ab" makes 3
            // bytes with its length and gets one zero; "abc" makes 4 and gets none.
            while ((l.name.size() + 1 + (extra.size() - 8 - 1 - l.name.size())) % 4 != 0)
                extra.push_back(0);
            if (l.divider >= 0) {
                // A tagged block: signature and key, the length 4, then the divider type.
                put(extra, "8BIMlsct");
                u32(extra, 4);
                u32(extra, static_cast<std::uint32_t>(l.divider));
            }
            u32(info, static_cast<std::uint32_t>(extra.size()));
            info.insert(info.end(), extra.begin(), extra.end());
            data.push_back(std::move(channels));
        }
        // Must follow the order of the records and of the ids within them, since a reader locates
        // planes only by adding up the recorded sizes.
        for (const auto& channels : data)
            for (const auto& c : channels)
                info.insert(info.end(), c.begin(), c.end());
        // The layer information has an even length, and the pad byte is counted in the length
        // written next.
        if (info.size() % 2)
            info.push_back(0);
        std::vector<unsigned char> layerMask;
        u32(layerMask, static_cast<std::uint32_t>(info.size()));
        layerMask.insert(layerMask.end(), info.begin(), info.end());
        u32(layerMask, 0); // global mask
        u32(out, static_cast<std::uint32_t>(layerMask.size()));
        out.insert(out.end(), layerMask.begin(), layerMask.end());

        // Merged picture: all planes under one compression word.
        const int planes = colourChannels + 1;
        if (!compositeRLE) {
            u16(out, 0);
            for (int c = 0; c < planes; ++c)
                for (int y = 0; y < _h; ++y)
                    for (int x = 0; x < _w; ++x)
                        sample(out, composite ? composite(x, y, c) : 0);
        } else {
            u16(out, 1);
            std::vector<std::vector<unsigned char>> rows;
            for (int c = 0; c < planes; ++c)
                for (int y = 0; y < _h; ++y) {
                    std::vector<unsigned char> raw;
                    for (int x = 0; x < _w; ++x)
                        sample(raw, composite ? composite(x, y, c) : 0);
                    rows.push_back(packBits(raw));
                }
            // The byte counts of the rows in every plane come before the first packed row, which
            // is why all rows are packed and held first.
            for (const auto& r : rows)
                u16(out, static_cast<std::uint16_t>(r.size()));
            for (const auto& r : rows)
                out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }

    // Each packet is a count byte followed by data. {7, 7, 7, 7, 1, 2} becomes FD 07 for the run
    // of four, then 01 01 02 for two literals. Empty input gives empty output.
    static std::vector<unsigned char> packBits(const std::vector<unsigned char>& raw)
    {
        // Runs of three or more repeat; the rest as literals.
        std::vector<unsigned char> out;
        std::size_t i = 0;
        while (i < raw.size()) {
            std::size_t run = 1;
            while (i + run < raw.size() && raw[i + run] == raw[i] && run < 128)
                ++run;
            if (run >= 3) {
                // A run of n is stored as 1 - n: 3 gives FE and the longest, 128, gives 81. The
                // value 80, which PackBits reserves as a no-op, cannot arise.
                out.push_back(static_cast<unsigned char>(static_cast<signed char>(1 - static_cast<int>(run))));
                out.push_back(raw[i]);
                i += run;
                continue;
            }
            // Literals stop just before the next run of three, so pairs stay literal. At least one
            // byte is taken, because a run of three at i was handled above; lit - 1 therefore
            // cannot underflow and the loop always advances.
            std::size_t lit = 0;
            while (i + lit < raw.size() && lit < 128 &&
                   !(i + lit + 2 < raw.size() && raw[i + lit] == raw[i + lit + 1] && raw[i + lit] == raw[i + lit + 2]))
                ++lit;
            out.push_back(static_cast<unsigned char>(lit - 1));
            out.insert(out.end(), raw.begin() + static_cast<long>(i), raw.begin() + static_cast<long>(i + lit));
            i += lit;
        }
        return out;
    }

private:
    // One layer channel, led by a compression word of its own, unlike the merged picture where a
    // single word covers all planes. An empty rectangle yields just that word.
    std::vector<unsigned char> plane(int w, int h, bool rle, const std::function<std::uint16_t(int, int)>& v) const
    {
        std::vector<unsigned char> out;
        u16(out, rle ? 1 : 0);
        if (!rle) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sample(out, v(x, y));
            return out;
        }
        std::vector<std::vector<unsigned char>> rows;
        for (int y = 0; y < h; ++y) {
            std::vector<unsigned char> raw;
            for (int x = 0; x < w; ++x)
                sample(raw, v(x, y));
            // Rows are packed separately, so no run crosses a row boundary and the counts let a
            // reader find each row.
            rows.push_back(packBits(raw));
        }
        for (const auto& r : rows)
            u16(out, static_cast<std::uint16_t>(r.size()));
        for (const auto& r : rows)
            out.insert(out.end(), r.begin(), r.end());
        return out;
    }
    void sample(std::vector<unsigned char>& out, std::uint16_t v) const
    {
        // At 8 bits only the low byte is kept, so 0x1234 becomes 0x34; callbacks must return
        // values scaled to the depth.
        if (_depth == 16)
            u16(out, v);
        else
            out.push_back(static_cast<unsigned char>(v));
    }
    // Appends the characters alone, with no length and no terminator.
    static void put(std::vector<unsigned char>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    static void u16(std::vector<unsigned char>& out, std::uint16_t v)
    {
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v));
    }
    // PSD is big-endian throughout, so the highest byte goes first.
    static void u32(std::vector<unsigned char>& out, std::uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<unsigned char>(v >> s));
    }

    int _w, _h;
    bool _colour;
    int _depth;
    std::vector<Layer> _layers;
};

} // namespace imagefixtures
