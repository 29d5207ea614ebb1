/*
 * Builds small PSD files in memory with known pixel values and checks that KWPSDReader, and
 * KWImageReader on the same bytes, report and decode them exactly. nestedGroups assembles the
 * layered sample and layerValue supplies its samples, so the expected pixel can be recomputed from
 * layer, position and channel when comparing. The damage tests start from finished bytes and cut
 * or overwrite them, which ties them to the fixed offsets of the PSD header and the section
 * lengths after it.
 */
#include <imageio/KWImageReader.h>
#include <imageio/KWPSDReader.h>

#include <kernwell/KWException.h>

#include <support/ImageFixtures.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using imagefixtures::PSDBuilder;

namespace {

// The sample stored for one layer, position and channel; a negative channel means alpha, which is
// constant within a layer. Coordinates count from the layer's own corner, not the canvas. At 16
// bits the + 3 makes the two bytes differ, so swapped or dropped bytes show up: layer 3 at (1, 1),
// channel 2 gives 93 + 5 + 3 + 34 = 135, stored as 135 * 257 + 3 = 34698. Layers with pixels stay
// at 235 or below here; 255 would no longer fit sixteen bits.
std::uint16_t layerValue(int layer, int x, int y, int channel, int depth)
{
    const int v = channel < 0 ? 200 + layer * 7 : layer * 31 + x * 5 + y * 3 + channel * 17;
    return static_cast<std::uint16_t>(depth == 16 ? v * 257 + 3 : v & 0xFF);
}

/// Seven layers bottom to top: a background, an outer group holding a red
/// layer and an inner group that holds one hidden layer.
PSDBuilder nestedGroups(bool colour, int depth, bool rle)
{
    PSDBuilder b(8, 6, colour, depth);
    auto layer = [&](int index, int top, int left, int bottom, int right, const char* name) {
        PSDBuilder::Layer l;
        l.top = top;
        l.left = left;
        l.bottom = bottom;
        l.right = right;
        l.name = name;
        l.rle = rle;
        // index and depth are captured by copy because the callback travels with the returned
        // builder and can run after this function has ended.
        l.value = [index, depth](int x, int y, int c) { return layerValue(index, x, y, c, depth); };
        return l;
    };
    b.add(layer(1, 0, 0, 6, 8, "Paper"));
    PSDBuilder::Layer outerStart = layer(2, 0, 0, 0, 0, "</Layer group>");
    // Divider 3 opens a group when reading bottom to top; 1 and 2 close it (open and closed folder
    // in the PSD format). Each start needs a later 1 or 2: Inner closes the second start, Outer
    // the first.
    outerStart.divider = 3;
    b.add(outerStart);
    PSDBuilder::Layer red = layer(3, 1, 1, 3, 4, "Red");
    red.opacity = 128;
    // Five bytes: the four-character key and its terminating zero.
    std::memcpy(red.blend, "mul ", 5);
    b.add(red);
    PSDBuilder::Layer innerStart = outerStart;
    b.add(innerStart);
    PSDBuilder::Layer hidden = layer(5, 2, 3, 6, 8, "Hidden");
    hidden.hidden = true;
    // RLE whatever the rle argument says, so a file built as raw still mixes two compressions and
    // the reader cannot apply one choice to the whole file.
    hidden.rle = true;
    b.add(hidden);
    PSDBuilder::Layer inner = layer(6, 0, 0, 0, 0, "Inner");
    inner.divider = 2;
    b.add(inner);
    PSDBuilder::Layer outer = layer(7, 0, 0, 0, 0, "Outer");
    outer.divider = 1;
    b.add(outer);
    // Layer number 0 stands for the merged picture, matching decodeLayer(0).
    b.composite = [depth](int x, int y, int c) { return layerValue(0, x, y, c, depth); };
    b.compositeRLE = rle;
    return b;
}

// Reads one component of an interleaved pixel. T has to match the bitmap's depth, since the index
// counts components, not bytes. Starting from getRowAddress keeps any row padding out of the sum.
template <typename T>
T at(const KWBitmap& b, int x, int y, int c)
{
    return reinterpret_cast<const T*>(b.getRowAddress(y))[x * b.getPixelFormat().getNumChannels() + c];
}

} // namespace

TEST(KWPSDReader, NestedGroupsHiddenLayerOpacityAndBlendMode)
{
    const std::vector<unsigned char> bytes = nestedGroups(true, 8, false).build();
    const KWPSDReader reader(bytes.data(), bytes.size());
    ASSERT_EQ(reader.getLayerCount(), 7u);
    const struct {
        const char* name;
        std::uint32_t flags;
        int x, y;
        std::uint32_t w, h;
    } want[] = {
        {"Paper", 0, 0, 0, 8, 6},
        {"</Layer group>", KWPSDReader::kGroupStart, 0, 0, 0, 0},
        {"Red", 0, 1, 1, 3, 2},
        {"</Layer group>", KWPSDReader::kGroupStart, 0, 0, 0, 0},
        {"Hidden", KWPSDReader::kHidden, 3, 2, 5, 4},
        {"Inner", KWPSDReader::kGroupEnd, 0, 0, 0, 0},
        {"Outer", KWPSDReader::kGroupEnd, 0, 0, 0, 0},
    };
    // Layers are numbered from 1, hence want[i - 1]. The expected sizes are right - left and
    // bottom - top: Red spans columns 1 to 4 and rows 1 to 3, giving 3 by 2.
    for (std::uint32_t i = 1; i <= 7; ++i) {
        const KWPSDReader::Layer& l = reader.getLayer(i);
        EXPECT_EQ(l.name, want[i - 1].name) << i;
        EXPECT_EQ(l.flags, want[i - 1].flags) << i;
        EXPECT_EQ(l.x, want[i - 1].x) << i;
        EXPECT_EQ(l.y, want[i - 1].y) << i;
        EXPECT_EQ(l.width, want[i - 1].w) << i;
        EXPECT_EQ(l.height, want[i - 1].h) << i;
    }
    EXPECT_DOUBLE_EQ(reader.getLayer(3).opacity, 128.0 / 255.0);
    // The four characters are packed with the first one in the highest byte: 'm' is 0x6D.
    EXPECT_EQ(reader.getLayer(3).blendMode, 0x6D756C20u); // 'mul '
    EXPECT_EQ(reader.getLayer(1).blendMode, 0x6E6F726Du); // 'norm'
    // Zero names the merged picture only in decodeLayer; here it is out of range, like 8 with
    // seven layers.
    EXPECT_THROW(reader.getLayer(0), KWBadIndexException);
    EXPECT_THROW(reader.getLayer(8), KWBadIndexException);
    EXPECT_EQ(KWImageReader::probe(bytes.data(), bytes.size()).layerCount, 7u);
}

TEST(KWPSDReader, LayerAndMergedPixelsAtEveryDepthAndCompression)
{
    const struct {
        bool colour;
        int depth;
        bool rle;
    } cases[] = {{true, 8, false}, {true, 8, true}, {true, 16, false}, {true, 16, true}, {false, 8, true},
        {false, 16, false}};
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = nestedGroups(c.colour, c.depth, c.rle).build();
        const KWPSDReader reader(bytes.data(), bytes.size());
        const int colours = c.colour ? 3 : 1;
        const int alpha = colours; // last channel of RGBA or grey + alpha
        const std::string label = std::string(c.colour ? "rgb" : "grey") + std::to_string(c.depth) + (c.rle ? "rle" : "raw");
        for (std::uint32_t index : {0u, 1u, 3u, 5u}) {
            const std::shared_ptr<KWBitmap> b = reader.decodeLayer(index);
            const int w = index == 0 ? 8 : static_cast<int>(reader.getLayer(index).width);
            const int h = index == 0 ? 6 : static_cast<int>(reader.getLayer(index).height);
            ASSERT_EQ(b->getWidth(), w) << label;
            ASSERT_EQ(b->getHeight(), h) << label;
            EXPECT_EQ(b->getPixelFormat().getNumChannels(), colours + 1) << label;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k <= colours; ++k) {
                        const int channel = k == alpha ? -1 : k;
                        // The merged picture's alpha is written like an ordinary plane, so k is
                        // passed on unchanged: channel 3 of an RGB file adds 51. A layer's alpha
                        // has to be asked for as -1.
                        std::uint32_t expect = index == 0 ? layerValue(0, x, y, k, c.depth)
                                                          : layerValue(static_cast<int>(index), x, y, channel, c.depth);
                        const std::uint32_t got = c.depth == 16 ? at<std::uint16_t>(*b, x, y, k)
                                                                : at<std::uint8_t>(*b, x, y, k);
                        ASSERT_EQ(got, expect) << label << " layer " << index << " at " << x << "," << y << " ch " << k;
                    }
        }
        // A group marker has no pixels.
        const std::shared_ptr<KWBitmap> marker = reader.decodeLayer(2);
        EXPECT_EQ(marker->getWidth(), 1);
        // Alpha is the last component, so the last byte of the first pixel belongs to it; zero
        // there means the placeholder bitmap does not show.
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(marker->getData())[marker->getPixelFormat().getBytesPerPixel() - 1], 0);
        EXPECT_THROW(reader.decodeLayer(8), KWBadIndexException);
        // The merged picture through the generic reader.
        EXPECT_EQ(KWImageReader::decode(bytes.data(), bytes.size())->getWidth(), 8) << label;
    }
}

TEST(KWPSDReader, AColourPictureWithFewerPlanesThanColoursReadsTheMissingOnesAsZero)
{
    for (const int depth : {8, 16}) {
        PSDBuilder b(3, 2, true, depth);
        b.composite = [depth](int x, int y, int c) { return layerValue(0, x, y, c, depth); };
        std::vector<unsigned char> bytes = b.build();
        // The header's channel count: two planes (red and green) of an RGB
        // picture, raw, so the planes the builder wrote after them are
        // never read.
        bytes[12] = 0;
        // The count is a big-endian 16-bit field at offset 12. Lowering it works because raw
        // planes simply follow one another; with RLE a table of row lengths, sized by the channel
        // count, precedes the data, and a changed count would move the start of the pixels.
        bytes[13] = 2;
        const std::shared_ptr<KWBitmap> picture = KWImageReader::decode(bytes.data(), bytes.size());
        ASSERT_EQ(picture->getPixelFormat().getNumChannels(), 4);
        const std::uint32_t full = depth == 16 ? 65535 : 255;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 4; ++k) {
                    // Red and green keep their stored values, blue has no plane and reads 0, and
                    // the alpha that was never stored comes out fully opaque.
                    const std::uint32_t expect = k < 2 ? layerValue(0, x, y, k, depth) : k == 2 ? 0 : full;
                    const std::uint32_t got = depth == 16 ? at<std::uint16_t>(*picture, x, y, k)
                                                          : at<std::uint8_t>(*picture, x, y, k);
                    EXPECT_EQ(got, expect) << depth << " bits at " << x << "," << y << " ch " << k;
                }
    }
}

TEST(KWPSDReader, DamagedOrOversizedFilesAreRefused)
{
    const std::vector<unsigned char> good = nestedGroups(true, 8, true).build();
    // Every cut inside the structure is an error, never a read past the end.
    for (std::size_t keep = 4; keep < good.size(); keep += 7) {
        std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(keep));
        // Construction and decoding share one try block because a cut may be noticed only when
        // pixels are unpacked. The loop includes index 0, so the merged picture at the end of the
        // file is read too; without it a cut there could go unnoticed.
        try {
            const KWPSDReader reader(cut.data(), cut.size());
            for (std::uint32_t i = 0; i <= reader.getLayerCount(); ++i)
                reader.decodeLayer(i);
            ADD_FAILURE() << "a file cut to " << keep << " bytes read completely";
        } catch (const KWException&) {
        }
    }
    // Returns a changed copy, so patches never add up. Bytes are overwritten without altering the
    // size, and multi-byte values must be given high byte first.
    auto patched = [&](std::size_t offset, std::vector<unsigned char> value) {
        std::vector<unsigned char> bytes = good;
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(offset));
        return bytes;
    };
    // Header fields: version 2, 30001 rows, depth 7, no channels.
    const std::vector<unsigned char> psb = patched(4, {0, 2});
    EXPECT_THROW(KWPSDReader(psb.data(), psb.size()), KWUnsupportedOperationException);
    // 0x7531 is 30001, one more than the rows a PSD file may have.
    const std::vector<unsigned char> tall = patched(14, {0, 0, 0x75, 0x31});
    EXPECT_THROW(KWPSDReader(tall.data(), tall.size()), KWOutOfMemoryException);
    const std::vector<unsigned char> depth = patched(22, {0, 7});
    EXPECT_THROW(KWPSDReader(depth.data(), depth.size()), KWIOException);
    const std::vector<unsigned char> none = patched(12, {0, 0});
    EXPECT_THROW(KWPSDReader(none.data(), none.size()), KWIOException);
    // One bit a sample outside the bitmap mode (no whole byte a sample), in
    // colour and in grey.
    const std::vector<unsigned char> oneBit = patched(22, {0, 1});
    EXPECT_THROW(KWPSDReader(oneBit.data(), oneBit.size()), KWIOException);
    std::vector<unsigned char> oneBitGrey = nestedGroups(false, 8, false).build();
    // Low byte of the 16-bit depth field at offset 22; the high byte is already 0.
    oneBitGrey[23] = 1;
    EXPECT_THROW(KWPSDReader(oneBitGrey.data(), oneBitGrey.size()), KWIOException);
    // The layer count (after the header and two empty sections, the section
    // length and the layer-info length): 4097 layers.
    const std::vector<unsigned char> many = patched(26 + 4 + 4 + 4 + 4, {0x10, 0x01});
    EXPECT_THROW(KWPSDReader(many.data(), many.size()), KWOutOfMemoryException);
    // A layer-and-mask length beyond the file.
    const std::vector<unsigned char> longSection = patched(26 + 4 + 4, {0x7f, 0xff, 0xff, 0xff});
    EXPECT_THROW(KWPSDReader(longSection.data(), longSection.size()), KWIOException);
    // 16384 x 16384: within the pixel bound, but a gigabyte decoded.
    const std::vector<unsigned char> bomb = patched(14, {0, 0, 0x40, 0x00, 0, 0, 0x40, 0x00});
    // Caught by hand because the message matters: the exception type alone would also fit the row
    // and layer limits above.
    try {
        const KWPSDReader reader(bomb.data(), bomb.size());
        ADD_FAILURE() << "a picture of a gigabyte was accepted";
    } catch (const KWOutOfMemoryException& e) {
        EXPECT_NE(e.message().toUTF8().find("(16384 x 16384, 8 bits a component) would take more than the 512 MiB"),
                  std::string::npos)
            << e.message().toUTF8();
    }
    // Caller's limits: seven layers allowed to four.
    KWImageLimits few;
    // The same bytes are accepted under the default limits, so only this setting can cause the
    // refusal.
    few.maxLayers = 4;
    EXPECT_THROW(KWPSDReader(good.data(), good.size(), few), KWOutOfMemoryException);
}
