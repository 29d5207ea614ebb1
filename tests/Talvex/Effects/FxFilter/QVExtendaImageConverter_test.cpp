// The image converter: depth conversions as a table (half floats read as
// their value), the alpha-first reorder at every depth, regions of a
// bitmap, and textures made at the bitmap's depth and read back.

#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxNimbrelImage.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxTexture.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <support/GLTestContext.h>

#include <extenda/FxTypes.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWImageAttributes.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <kernwell/KWRect.h>
#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace extenda_image_converter_test {

using Converter = QVExtendaImageConverter;

// Checks how host images become the bitmaps and textures handed to plug-ins, mostly by writing
// known components into a source, converting it and reading chosen pixels back. The small
// templates below do the writing and reading; their type must match the bitmap's depth, since they
// compute byte offsets from it. Conversion takes the image's rectangle and the region wanted of
// it, and bitmaps have their room requested through a process-wide callback before they are
// allocated. The tests that need textures use a separate fixture with a GL context.
std::shared_ptr<KWBitmap> bitmap(int width, int height, KWPixelFormat::ChannelOrder order)
{
    return std::make_shared<KWBitmap>(width, height, order, KWColorSpaceHandle());
}

// A pixel is four components side by side, so component k of pixel x starts (x * 4 + k) *
// sizeof(T) bytes into the row: for floats, x = 1 and k = 2 give byte 24. Copying with memcpy puts
// no alignment demand on the row. Neither x, y nor k is checked against the bitmap.
template <class T> void setComponent(KWBitmap& b, int x, int y, int k, T value)
{
    std::memcpy(b.getRowAddress(y) + (x * 4 + k) * sizeof(T), &value, sizeof(T));
}

// The reading counterpart of setComponent for plug-in bitmaps. It steps from row to row by
// rowBytes and not by the width, so padded rows read correctly.
template <class T> T component(const FxBitmap& b, int x, int y, int k)
{
    T value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(b.data) + y * b.rowBytes + (x * 4 + k) * sizeof(T),
                sizeof(T));
    return value;
}

// The kind is compared before the downcast, because FxImage is also the base of textures. The
// result refers to the object inside the caller's unique_ptr, so that pointer has to outlive it.
const FxBitmap& asBitmap(const std::unique_ptr<FxImage>& image)
{
    EXPECT_TRUE(image);
    EXPECT_EQ(image->kind(), FxImage::kBitmap);
    return static_cast<const FxBitmap&>(*image);
}

TEST(QVExtendaImageConverter, BitmapsKnowWhetherThePixelsAreTheirOwn)
{
    FxImageInfo info;
    info.width = 2;
    info.height = 1;
    // What each step leaves: the pixels the bitmap points at and whether
    // they are its own.
    QVExtendaFxBitmap bitmap(info);
    EXPECT_FALSE(bitmap._ownsData()) << "no pixels";
    auto pixels = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[8]());
    // Kept because moving the unique_ptr empties it, and the test still has to compare the
    // address.
    std::uint8_t* raw = pixels.get();
    bitmap.setOwnedDataPtr(std::move(pixels), 8);
    EXPECT_TRUE(bitmap._ownsData());
    EXPECT_EQ(bitmap.data, raw);
    EXPECT_EQ(bitmap.rowBytes, 8);
    // Only the ownership flag changes here, not the pointer. While it is off the bitmap will not
    // free the pixels, so the test turns it on again to keep the 8 bytes from leaking.
    bitmap._setOwned(false);
    EXPECT_FALSE(bitmap._ownsData()) << "given up";
    EXPECT_EQ(bitmap.data, raw) << "still pointing at them";
    bitmap._setOwned(true);
    EXPECT_TRUE(bitmap._ownsData()) << "taken back; freed with the bitmap";

    // Declared before the bitmap that wraps it and therefore destroyed after it, so the bitmap
    // never outlives the memory it points at.
    std::vector<std::uint8_t> outside(8, 7);
    QVExtendaFxBitmap wrapping(info, 8, outside.data());
    EXPECT_FALSE(wrapping._ownsData()) << "memory it only points at";
    EXPECT_EQ(wrapping.data, outside.data());

    // Plug-in images carry the render scale and whether they are inputs.
    EXPECT_EQ(bitmap.scaleX(), 1.0);
    EXPECT_FALSE(bitmap.isInputImage());
    // The two scales get different values so that a mix-up of the axes would show.
    bitmap.setScaleX(0.5);
    bitmap.setScaleY(0.25);
    bitmap.setIsInputImage(true);
    EXPECT_EQ(bitmap.scaleX(), 0.5);
    EXPECT_EQ(bitmap.scaleY(), 0.25);
    EXPECT_TRUE(bitmap.isInputImage());
}

// What the host asked to have room for, and whether the pixels were there
// yet when it asked.
std::vector<std::uint32_t> gRoomAsked;
// The callback is a plain function pointer and can carry no state, so the test tells it through
// this global which bitmap to look at. It is null outside the allocation under test.
const QVExtendaFxBitmap* gAllocating = nullptr;
bool gPixelsBeforeTheAsk = false;

// Records the request and checks at that very moment whether the watched bitmap already has
// pixels; after the allocation the order could no longer be told. It returns 1 for each request,
// so it never stands in the way of an allocation.
int noteRoomAsked(std::uint32_t bytes)
{
    gRoomAsked.push_back(bytes);
    if (gAllocating && gAllocating->data)
        gPixelsBeforeTheAsk = true;
    return 1;
}

TEST(QVExtendaImageConverter, APlugInBitmapAsksForRoomBeforeItsPixelsAreAllocated)
{
    // The callback is shared by the process, so the earlier one is kept and put back at the end;
    // otherwise later allocations would go on writing into this test's globals.
    const FxBitmap::GuaranteeMemoryCallback previous = FxBitmap::getGuaranteeMemoryCallback();
    FxBitmap::setGuaranteeMemoryCallback(&noteRoomAsked);
    // The sizes follow from width * height * 4 components * bytes per component: 5 * 3 * 4 is 60
    // at 8 bits, 120 at 16 and 240 at 32. The large case would need 40000 * 40000 * 16 =
    // 25,600,000,000 bytes, more than the callback's 32-bit count can express.
    const struct {
        std::int32_t width, height, depth;
        bool allocated;
        std::vector<std::uint32_t> asked;
    } cases[] = {
        {5, 3, FxImageInfo::kDepth8, true, {60}},
        {5, 3, FxImageInfo::kDepth16, true, {120}},
        {5, 3, FxImageInfo::kDepth32Float, true, {240}},
        // Past the bitmap limit nothing is allocated, so nothing is asked.
        {40000, 40000, FxImageInfo::kDepth32Float, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.depth);
        FxImageInfo info;
        info.width = c.width;
        info.height = c.height;
        info.depth = c.depth;
        QVExtendaFxBitmap bitmap(info);
        gRoomAsked.clear();
        gPixelsBeforeTheAsk = false;
        // Set after the record is cleared and just before the call, so that what is noted belongs
        // to this allocation alone.
        gAllocating = &bitmap;
        EXPECT_EQ(Converter::allocateBitmap(bitmap), c.allocated);
        gAllocating = nullptr;
        EXPECT_EQ(gRoomAsked, c.asked);
        EXPECT_FALSE(gPixelsBeforeTheAsk) << "room is made before the allocation";
        EXPECT_EQ(bitmap.data != nullptr, c.allocated);
    }
    FxBitmap::setGuaranteeMemoryCallback(previous);
}

TEST(QVExtendaImageConverter, ImageGraphImagesHoldTheirNodeAndKindsAreTheBaseLibrarys)
{
    NBRef<NBNode> first = NBMakeRef<NBSolidColor>(1.0f, 0.0f, 0.0f, 1.0f);
    NBRef<NBNode> second = NBMakeRef<NBSolidColor>(0.0f, 1.0f, 0.0f, 1.0f);
    // The image keeps a counted reference and also shows the plug-in a bare node pointer. The two
    // must change together, or the plug-in would see a node the image no longer holds.
    QVExtendaFxNimbrelImage image(FxImageInfo{}, first);
    EXPECT_EQ(image.nimbrelRef().get(), first.get());
    EXPECT_EQ(image.node, first.get());
    image.setNimbrelRef(second);
    EXPECT_EQ(image.nimbrelRef().get(), second.get());
    EXPECT_EQ(image.node, second.get()) << "what the plug-in sees follows";
    // An empty reference clears the bare pointer too, so it is left null and not dangling.
    image.setNimbrelRef(NBRef<NBNode>());
    EXPECT_EQ(image.node, nullptr);

    // The numbers are fixed here as well as compared with the base library's names below, so
    // renumbering both sides alike would still be noticed.
    EXPECT_EQ(int(Converter::kBitmap), 1);
    EXPECT_EQ(int(Converter::kTexture), 2);
    EXPECT_EQ(Converter::kBitmap, KWImageAttributes::kImageTypeBitmap);
    EXPECT_EQ(Converter::kTexture, KWImageAttributes::kImageTypeTexture);
}

TEST(QVExtendaImageConverter, ANullImageConvertsToNothing)
{
    // The two rectangles are the image's place and the region wanted, then come the bits per
    // component and whether to put alpha first. A null source gives a null result without looking
    // at the rest.
    EXPECT_EQ(Converter::convertImageWithROI(nullptr, Converter::kBitmap, 1.0, {0, 0, 4, 4}, {0, 0, 4, 4}, 8, false),
              nullptr);
}

TEST(QVExtendaImageConverter, HalfFloatsRoundTripAndRoundToNearest)
{
    // The table covers the edges of the format: 65504 is the largest finite half, 1e6 overflows to
    // infinity (0x7C00), and 5.9604645e-8 is 2^-24, the smallest half above zero. In 0x3800 the
    // exponent field is 14, which less the bias of 15 gives 2^-1 = 0.5.
    const struct {
        float value;
        std::uint16_t half;
    } cases[] = {{0.0f, 0x0000}, {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.5f, 0x3800}, {65504.0f, 0x7BFF},
                 {1e6f, 0x7C00}, {5.9604645e-8f, 0x0001}, {0.333333f, 0x3555}};
    for (const auto& c : cases) {
        EXPECT_EQ(Converter::floatToHalf(c.value), c.half) << c.value;
        // Infinity is left out of the way back, as 1e6 can't be recovered from it.
        if (c.half != 0x7C00) {
            // The tolerance is relative because a half keeps about three decimal digits at normal
            // sizes. For 0 it is zero too, so that value has to come back exactly.
            EXPECT_NEAR(Converter::halfToFloat(c.half), c.value, std::abs(c.value) * 1e-3f) << c.value;
        }
    }
}

TEST(QVExtendaImageConverter, AnEightBitBitmapAtEightBitsKeepsItsBytesAndStride)
{
    // The fill steps by 7, which has no factor in common with 256, so the byte values repeat only
    // after 256 bytes and a shifted copy would not match.
    auto source = bitmap(3, 2, KWPixelFormat::kARGB8);
    for (std::size_t i = 0; i < source->getSize(); ++i)
        static_cast<std::uint8_t*>(source->getData())[i] = std::uint8_t(i * 7 + 1);
    std::unique_ptr<FxImage> image =
        Converter::convertImageWithROI(source.get(), Converter::kBitmap, 1.0, {0, 0, 3, 2}, {0, 0, 3, 2}, 8, false);
    const FxBitmap& out = asBitmap(image);
    // An equal stride is what allows the comparison below to take the whole block at once, row
    // padding included.
    EXPECT_EQ(out.rowBytes, std::int64_t(source->getBytesPerRow()));
    EXPECT_EQ(std::memcmp(out.data, source->getData(), source->getSize()), 0);
    EXPECT_EQ(out.info().width, 3);
    EXPECT_EQ(out.info().depth, 8);
    EXPECT_EQ(out.bounds().right, 3);
    EXPECT_EQ(out.bounds().top, 2);
}

TEST(QVExtendaImageConverter, ComponentsConvertBetweenDepths)
{
    // One component of each pair: the source value written into an RGBA
    // bitmap of the source depth, read from the converted bitmap.
    const struct {
        const char* what;
        KWPixelFormat::ChannelOrder order;
        double in;      // the stored value (a half's bits for half sources)
        int depth;      // bits wanted
        double out;     // the stored value wanted (a half's bits for 16)
    } cases[] = {
        {"8 → 32: 255 is 1", KWPixelFormat::kRGBA8, 255, 32, 1.0},
        {"8 → 32: 51 is 0.2", KWPixelFormat::kRGBA8, 51, 32, 0.2},
        {"8 → 16: 255 is half 1", KWPixelFormat::kRGBA8, 255, 16, 0x3C00},
        {"32 → 8: 1.5 clamps to 255", KWPixelFormat::kRGBAFloat, 1.5, 8, 255},
        {"32 → 8: -0.2 clamps to 0", KWPixelFormat::kRGBAFloat, -0.2, 8, 0},
        {"32 → 8: 0.5 truncates to 127", KWPixelFormat::kRGBAFloat, 0.5, 8, 127},
        {"32 → 16: 0.25", KWPixelFormat::kRGBAFloat, 0.25, 16, 0x3400},
        {"16 → 32: half 0.5", KWPixelFormat::kRGBAHalf, 0x3800, 32, 0.5},
        // A half's bits divided by 257 gave 59 for 1.0; its value gives 255.
        {"16 → 8: half 1 is 255", KWPixelFormat::kRGBAHalf, 0x3C00, 8, 255},
        {"16 → 8: half 0.5 is 127", KWPixelFormat::kRGBAHalf, 0x3800, 8, 127},
        {"16 → 8: half 2 clamps", KWPixelFormat::kRGBAHalf, 0x4000, 8, 255},
    };
    // Integers are fractions of 255, so 51 becomes 51 / 255 = 0.2. Going down to 8 bits, the value
    // is first held to 0..1 and then cut, not rounded: 0.5 * 255 = 127.5 gives 127, and 1.5 gives
    // 255.
    for (const auto& c : cases) {
        auto source = bitmap(2, 1, c.order);
        // The second pixel is written, so a wrong pixel offset would be noticed. Its four
        // components get the same value, which keeps channel order out of this test.
        for (int k = 0; k < 4; ++k) {
            const int bits = KWPixelFormat::bitsPerChannel(c.order);
            if (bits == 8)
                setComponent<std::uint8_t>(*source, 1, 0, k, std::uint8_t(c.in));
            else if (bits == 16)
                setComponent<std::uint16_t>(*source, 1, 0, k, std::uint16_t(c.in));
            else
                setComponent<float>(*source, 1, 0, k, float(c.in));
        }
        // The target has a size and a depth but no pixels yet; the conversion allocates them.
        QVExtendaFxBitmap target(FxImageInfo{2, 1, c.depth});
        Converter::convertBitmapDepth(*source, target);
        ASSERT_NE(target.data, nullptr) << c.what;
        // Rows made by the conversion carry no padding: 2 pixels of 4 components at 32 bits take 2
        // * 4 * 32 / 8 = 32 bytes.
        EXPECT_EQ(target.rowBytes, 2 * 4 * c.depth / 8) << c.what;
        for (int k = 0; k < 4; ++k) {
            if (c.depth == 8)
                EXPECT_EQ(component<std::uint8_t>(target, 1, 0, k), c.out) << c.what;
            else if (c.depth == 16)
                EXPECT_EQ(component<std::uint16_t>(target, 1, 0, k), c.out) << c.what;
            else
                EXPECT_NEAR(component<float>(target, 1, 0, k), c.out, 1e-6) << c.what;
        }
    }
    // The bitmap road of convertImageWithROI converts the same way.
    auto half = bitmap(1, 1, KWPixelFormat::kRGBAHalf);
    setComponent<std::uint16_t>(*half, 0, 0, 0, 0x3C00);
    std::unique_ptr<FxImage> image =
        Converter::convertImageWithROI(half.get(), Converter::kBitmap, 1.0, {0, 0, 1, 1}, {0, 0, 1, 1}, 8, false);
    EXPECT_EQ(component<std::uint8_t>(asBitmap(image), 0, 0, 0), 255);
}

TEST(QVExtendaImageConverter, AReorderTakesRedGreenBlueAlphaToAlphaFirstAtEveryDepth)
{
    for (auto order : {KWPixelFormat::kRGBA8, KWPixelFormat::kRGBAHalf, KWPixelFormat::kRGBAFloat}) {
        const int bits = KWPixelFormat::bitsPerChannel(order);
        auto source = bitmap(2, 2, order);
        // Four different values let each output component be traced to the one it came from.
        const double values[4] = {0.25, 0.5, 0.75, 1.0};
        for (int k = 0; k < 4; ++k) {
            if (bits == 8)
                setComponent<std::uint8_t>(*source, 1, 1, k, std::uint8_t(values[k] * 255));
            else if (bits == 16)
                setComponent<std::uint16_t>(*source, 1, 1, k, Converter::floatToHalf(float(values[k])));
            else
                setComponent<float>(*source, 1, 1, k, float(values[k]));
        }
        // The wanted depth equals the source's own, so the reorder is the one change being tested.
        std::unique_ptr<FxImage> image = Converter::convertImageWithROI(source.get(), Converter::kBitmap, 1.0,
                                                                        {0, 0, 2, 2}, {0, 0, 2, 2}, bits, true);
        const FxBitmap& out = asBitmap(image);
        // Entry k names the source component expected at output k: alpha, which is component 3,
        // comes first, then red, green and blue.
        const int wanted[4] = {3, 0, 1, 2};
        for (int k = 0; k < 4; ++k) {
            double got;
            // Storing the value cut it down, so up to 1/255 is missing: 0.25 * 255 = 63.75 was
            // stored as 63, which is 0.2471. Adding 0.002 centres that error, and both 0.2491 here
            // and 1.002 for a full 255 stay within the 0.004 allowed.
            if (bits == 8)
                got = component<std::uint8_t>(out, 1, 1, k) / 255.0 + 0.002;
            else if (bits == 16)
                got = Converter::halfToFloat(component<std::uint16_t>(out, 1, 1, k));
            else
                got = component<float>(out, 1, 1, k);
            EXPECT_NEAR(got, values[wanted[k]], 0.004) << bits << " bits, component " << k;
        }
    }
}

TEST(QVExtendaImageConverter, TheBitmapRoadCopiesTheRegion)
{
    // The value tells row and column, 123 being row 2, column 3. It runs from 100 to 133, so a
    // real pixel can't be taken for the 0 of an area outside the image.
    auto source = bitmap(4, 4, KWPixelFormat::kARGB8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                setComponent<std::uint8_t>(*source, x, y, k, std::uint8_t(100 + 10 * y + x));
    // The region is in the same coordinates as the image's rectangle, so the source pixel is the
    // difference of their origins: region (11, 22) in an image at (10, 20) starts at pixel (1, 2),
    // just as in the first case.
    const struct {
        const char* what;
        KWRect<int> image;
        KWRect<int> region;
        int firstX, firstY; // source pixel of the output's first pixel
    } cases[] = {
        {"inside", {0, 0, 4, 4}, {1, 2, 2, 2}, 1, 2},
        {"image placed elsewhere", {10, 20, 4, 4}, {11, 22, 2, 2}, 1, 2},
        {"partly outside", {0, 0, 4, 4}, {3, 3, 2, 2}, 3, 3},
    };
    for (const auto& c : cases) {
        std::unique_ptr<FxImage> image =
            Converter::convertImageWithROI(source.get(), Converter::kBitmap, 1.0, c.image, c.region, 8, false);
        const FxBitmap& out = asBitmap(image);
        EXPECT_EQ(out.info().width, c.region.width) << c.what;
        // The bitmap keeps the region's place and does not start again at zero. In the second case
        // left is 11 and top is 22 + 2 = 24.
        EXPECT_EQ(out.bounds().left, c.region.x) << c.what;
        EXPECT_EQ(out.bounds().top, c.region.y + c.region.height) << c.what;
        for (int y = 0; y < c.region.height; ++y)
            for (int x = 0; x < c.region.width; ++x) {
                const int sx = c.firstX + x, sy = c.firstY + y;
                // Past the source's edge the output is 0. In the last case the first pixel is
                // source pixel (3, 3) with 133, and the other three lie outside.
                const int wanted = sx < 4 && sy < 4 ? 100 + 10 * sy + sx : 0;
                EXPECT_EQ(component<std::uint8_t>(out, x, y, 1), wanted) << c.what << " at " << x << ", " << y;
            }
    }
}

TEST(QVExtendaImageConverter, SwizzlingReordersEveryPixelInPlaceAndLeavesTheRowPaddingAlone)
{
    const struct {
        const char* what;
        // Entry k of a map is the source component that goes to output k, so {1, 2, 3, 0} moves
        // the first component to the end and shifts the others forward.
        Converter::ChannelMap map;
        int want[4]; // the source component each output component holds
    } maps[] = {
        {"the same order", Converter::inToOutMap, {0, 1, 2, 3}},
        {"reversed", Converter::permuteMap, {3, 2, 1, 0}},
        {"alpha first to alpha last", {1, 2, 3, 0}, {1, 2, 3, 0}},
        {"red, green, blue, alpha to alpha first", Converter::rgbaToArgbMap, {3, 0, 1, 2}},
    };
    for (int depth : {8, 16, 32}) {
        const int bytes = depth / 8;
        for (const auto& m : maps) {
            QVExtendaFxBitmap bitmap(FxImageInfo{3, 2, depth});
            // The 5 extra bytes are no multiple of the larger component sizes: at 32 bits a row is
            // 53 bytes, so the second one starts off a float's alignment. Stepping by width
            // instead of by stride would land in the wrong place.
            const std::int64_t rowBytes = 3 * 4 * bytes + 5; // padded rows
            bitmap.setOwnedDataPtr(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[rowBytes * 2]), rowBytes);
            auto* data = static_cast<std::uint8_t*>(bitmap.data);
            // Every byte tells its pixel, component and byte.
            for (std::int64_t i = 0; i < rowBytes * 2; ++i)
                data[i] = 0xEE;
            // The numbers are unique and end at ((5 * 4 + 3) * 4 + 3) = 95 for the last pixel,
            // well below the 0xEE of the padding, so no pixel byte can be mistaken for padding.
            auto byteOf = [&](int x, int y, int k, int b) { return std::uint8_t(((y * 3 + x) * 4 + k) * 4 + b); };
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    for (int k = 0; k < 4; ++k)
                        for (int b = 0; b < bytes; ++b)
                            data[y * rowBytes + (x * 4 + k) * bytes + b] = byteOf(x, y, k, b);
            // Source and destination are the same memory, so a pixel must be read whole before it
            // is written. The reversed map would show a component overwritten too early.
            Converter::swizzleData(bitmap, m.map);
            // Mismatches are counted and checked once per depth and map, so a broken map gives one
            // message instead of one per byte.
            int wrong = 0;
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x)
                    for (int k = 0; k < 4; ++k)
                        for (int b = 0; b < bytes; ++b)
                            wrong += data[y * rowBytes + (x * 4 + k) * bytes + b] != byteOf(x, y, m.want[k], b);
                for (std::int64_t pad = 3 * 4 * bytes; pad < rowBytes; ++pad)
                    wrong += data[y * rowBytes + pad] != 0xEE;
            }
            EXPECT_EQ(wrong, 0) << depth << " bits, " << m.what;
        }
    }
    // Has a size but no pixel memory; the swizzle must look at the pointer and not trust the size.
    QVExtendaFxBitmap empty(FxImageInfo{3, 2, 8});
    Converter::swizzleData(empty, Converter::permuteMap); // no pixels: nothing
    EXPECT_EQ(empty.data, nullptr);
}

// Runs the texture tests with the GL context its base class supplies. Its helper reads textures
// back with GL itself and not through the converter, so an upload fault can't be hidden by a
// matching fault in the read-back.
class QVExtendaImageConverterGL : public plexa::test::GLContextTest {
protected:
    /// The texture's texels as RGBA floats.
    static std::vector<float> texels(unsigned target, unsigned id, int width, int height)
    {
        Rasterine::GL gl;
        // Filled with -1, which no texel in these tests holds, so texels that GL did not write
        // stand out.
        std::vector<float> read(std::size_t(width * height * 4), -1.0f);
        gl.bindTexture(target, id);
        gl.getTexImage(target, 0, GLe::kRGBA, GLe::kFloat, read.data());
        // The texture is unbound again so that later calls don't act on it by accident. The error
        // check after it catches a failed bind or read, which GL does not report otherwise.
        gl.bindTexture(target, 0);
        EXPECT_EQ(gl.getError(), 0u);
        return read;
    }
};

TEST_F(QVExtendaImageConverterGL, ARectangleTextureIsMadeOfItsSizeFormatAndPixels)
{
    const float rgba[2 * 3 * 4] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.0f, 0.25f,
                                   1.0f, 0.0f, 0.5f, 0.75f, 0.3f, 0.3f, 0.3f, 0.3f, 0.6f, 0.4f, 0.2f, 0.0f};
    const std::shared_ptr<RSTextureRect> texture =
        RSMakeRectTexture(3, 2, GLe::kRGBA32F, GLe::kRGBA, GLe::kFloat, rgba);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getTarget(), 0x84F5u);
    EXPECT_EQ(texture->getWidth(), 3);
    EXPECT_EQ(texture->getHeight(), 2);
    EXPECT_EQ(texture->getInternalFormat(), GLe::kRGBA32F);
    // The lookup gives back the same shared object and not a second wrapper around the same GL
    // name.
    EXPECT_EQ(RSTexture::findRSTextureForID(texture->getID()), texture) << "findable by its name";
    const std::vector<float> read = texels(texture->getTarget(), texture->getID(), 3, 2);
    // Exact comparison is right here, since 32-bit floats go into a 32-bit float texture and come
    // back without conversion.
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], rgba[i]) << i;
    // A side of zero gives null and no texture, so callers have to check the result.
    EXPECT_EQ(RSMakeRectTexture(0, 2, GLe::kRGBA8, GLe::kRGBA, GLe::kUnsignedByte, nullptr), nullptr);
    // Null pixels with a real size are allowed: the storage is made but its content is undefined,
    // which is why the texels are not read.
    const std::shared_ptr<RSTextureRect> undefined =
        RSMakeRectTexture(4, 4, GLe::kRGBA8, GLe::kRGBA, GLe::kUnsignedByte, nullptr);
    ASSERT_NE(undefined, nullptr);
    EXPECT_EQ(undefined->getInternalFormat(), GLe::kRGBA8);
}

TEST_F(QVExtendaImageConverterGL, APlugInBitmapGoesUpAtItsOwnDepthAsRedGreenBlueAlphaTexels)
{
    // Alpha first, as plug-ins see it. These values and their halves are exact in binary, so the
    // float case needs practically no tolerance.
    const float argb[4] = {0.75f, 0.125f, 0.25f, 0.5f};
    const struct {
        int depth;
        int internalFormat;
        float tolerance;
    } cases[] = {{8, GLe::kRGBA8, 1.0f / 255}, {16, GLe::kRGBA16F, 1e-3f}, {32, GLe::kRGBA32F, 0.0f}};
    for (const auto& c : cases) {
        QVExtendaFxBitmap source(FxImageInfo{3, 2, c.depth});
        // The padding is a whole number of pixels at each depth; at 32 bits a row is 64 bytes, or
        // 4 pixels for a width of 3. An upload that took the rows as tightly packed would start
        // the second row too early.
        const std::int64_t rowBytes = 3 * 4 * c.depth / 8 + 16; // padded rows
        source.setOwnedDataPtr(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[rowBytes * 2]()), rowBytes);
        auto* bytes = static_cast<std::uint8_t*>(source.data);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 4; ++k) {
                    std::uint8_t* p = bytes + y * rowBytes + (x * 4 + k) * (c.depth / 8);
                    // The last column gets the full values and the other two get half, so reading
                    // columns 2 and 0 also shows whether the pixels stayed in their columns.
                    const float v = argb[k] * (x == 2 ? 1.0f : 0.5f);
                    if (c.depth == 8)
                        *p = std::uint8_t(v * 255 + 0.5f);
                    else if (c.depth == 16) {
                        const std::uint16_t h = Converter::floatToHalf(v);
                        std::memcpy(p, &h, 2);
                    } else
                        std::memcpy(p, &v, 4);
                }
        std::unique_ptr<QVExtendaFxTexture> texture = Converter::createFxTextureFromFxBitmap(source);
        ASSERT_NE(texture, nullptr) << c.depth;
        EXPECT_EQ(texture->handle().getInternalFormat(), c.internalFormat) << c.depth;
        EXPECT_EQ(texture->target, 0x84F5u);
        EXPECT_EQ(texture->info().depth, c.depth);
        const std::vector<float> read = texels(texture->target, texture->textureID, 3, 2);
        // The same colour in the order a texture holds it: the alpha of argb[0] has moved to the
        // end.
        const float rgba[4] = {argb[1], argb[2], argb[3], argb[0]};
        for (int k = 0; k < 4; ++k) {
            // Both texels are read from the second row, where a wrong stride would show: texel (2,
            // 1) starts at float (1 * 3 + 2) * 4 = 20.
            EXPECT_NEAR(read[(1 * 3 + 2) * 4 + k], rgba[k], c.tolerance + 1e-6f) << c.depth << " bits, " << k;
            EXPECT_NEAR(read[(1 * 3 + 0) * 4 + k], rgba[k] * 0.5f, c.tolerance + 1e-6f) << c.depth << " bits, " << k;
        }
    }
}

TEST_F(QVExtendaImageConverterGL, ABitmapRegionBecomesATextureAndATextureReadsBackAlphaFirst)
{
    auto source = bitmap(4, 4, KWPixelFormat::kRGBAFloat);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Red tells the column and green the row, in quarters, so a single texel reveals its
            // source position.
            const float rgba[4] = {x / 4.0f, y / 4.0f, 0.5f, 1.0f};
            for (int k = 0; k < 4; ++k)
                setComponent<float>(*source, x, y, k, rgba[k]);
        }
    // The region takes columns 2 and 3 and rows 1 to 3, so it does not start at the origin in
    // either direction.
    std::unique_ptr<FxImage> image = Converter::convertImageWithROI(source.get(), Converter::kTexture, 1.0,
                                                                    {0, 0, 4, 4}, {2, 1, 2, 3}, 32, false);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->kind(), FxImage::kTexture);
    const auto& texture = static_cast<const QVExtendaFxTexture&>(*image);
    EXPECT_EQ(texture.handle().getInternalFormat(), GLe::kRGBA32F) << "the bitmap's own depth";
    // A texture's bounds are its own size, 2 by 3, and do not keep the region's offset as a
    // bitmap's do: a bitmap of this region would have its right edge at 4.
    EXPECT_EQ(texture.bounds().right, 2);
    EXPECT_EQ(texture.bounds().top, 3);
    const std::vector<float> read = texels(texture.target, texture.textureID, 2, 3);
    EXPECT_FLOAT_EQ(read[0], 2 / 4.0f) << "the region's first pixel is source pixel (2, 1)";
    EXPECT_FLOAT_EQ(read[1], 1 / 4.0f);

    // Read back into a plug-in bitmap: alpha first.
    auto wrapped = std::make_shared<QVTextureImage>(RSTexture::make(texture.handle()), KWColorSpaceHandle());
    // The region is the right-hand column of the 2 by 3 texture, which was column 3 of the source.
    // The reorder flag is false, yet the components come out alpha first: the read-back from a
    // texture does that by itself.
    std::unique_ptr<FxImage> back = Converter::convertImageWithROI(wrapped.get(), Converter::kBitmap, 1.0,
                                                                   {0, 0, 2, 3}, {1, 0, 1, 3}, 32, false);
    const FxBitmap& out = asBitmap(back);
    EXPECT_FLOAT_EQ(component<float>(out, 0, 0, 0), 1.0f) << "alpha";
    EXPECT_FLOAT_EQ(component<float>(out, 0, 0, 1), 3 / 4.0f) << "red of source pixel (3, 1)";
    // Output row 2 is texture row 2, and the texture began at source row 1, which makes source row
    // 3. Green sits at index 2 because alpha comes before red.
    EXPECT_FLOAT_EQ(component<float>(out, 0, 2, 2), 3 / 4.0f) << "green of source pixel (3, 3)";

    // A texture wanted of a texture wraps it.
    std::unique_ptr<FxImage> same = Converter::convertImageWithROI(wrapped.get(), Converter::kTexture, 1.0,
                                                                   {0, 0, 2, 3}, {0, 0, 2, 3}, 32, false);
    ASSERT_TRUE(same);
    // The same GL name shows that no second texture was made, so both images refer to the same
    // texels.
    EXPECT_EQ(static_cast<const FxTexture&>(*same).textureID, texture.textureID);
}

} // namespace extenda_image_converter_test
