/*
 * Checks that a still picture opens as a clip of one frame, and that broken or oversized files are
 * refused with a message naming the file. FLStillClip::open turns away what the header or a
 * cut-off file already shows, holding the claimed size against FLMediaLimits. The pixels are
 * decoded when getFrameAsBitmap is first asked for them, so damage inside them surfaces there, and
 * a decoded bitmap is kept for the next request. The helpers at the top build PNG files in memory,
 * including tiny ones that claim huge pictures, so the limits can be tried without large files.
 * The last test runs the other formats and a layered PSD through the same calls.
 */
#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLStillClip.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using rt::test::TempFolder;

std::string pngBytes(int width, int height)
{
    KWBitmap bitmap(width, height, KWPixelFormat::kRGBA8,
                    KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), false);
    // The size goes by getBytesPerRow and not by width * 4, so that padding at the end of a row,
    // where there is some, is set as well.
    std::memset(bitmap.getData(), 0x7f, bitmap.getBytesPerRow() * static_cast<std::size_t>(height));
    const std::vector<unsigned char> bytes = KWImageIO::encodePNG(bitmap);
    return std::string(bytes.begin(), bytes.end());
}

// The checksum PNG puts at the end of each chunk, worked out bit by bit without a table. A wrong
// one would make a reader reject the chunk before the claimed size came into play.
std::uint32_t crc32(const std::string& bytes)
{
    // CRC-32 starts from all ones and is inverted at the end; leaving out either step gives a
    // different sum.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first, whatever the machine does. 100000 is
// 0x000186A0 and becomes the bytes 00 01 86 A0; each cast keeps the low eight bits of the shifted
// value.
std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG chunk is length, type, data and checksum. The length counts the data alone, while the
// checksum covers the type as well: an IHDR says 13 although 17 bytes are summed.
std::string chunk(const std::string& type, const std::string& data)
{
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A small file whose header claims a picture of the given size: only the
// header is valid, so nothing but a probe may touch it.
std::string claimedSize(std::uint32_t width, std::uint32_t height, char bitDepth = 8, bool interlaced = false)
{
    const std::string signature = "\x89PNG\r\n\x1a\n";
    // The 13 bytes of an IHDR: width, height, bit depth, colour type 6 (RGBA), compression, filter
    // and interlacing. The length 3 must be given, since a string made from the bare literal would
    // end at its first zero byte; the IDAT data below passes its length for the same reason.
    const std::string ihdr =
        be32(width) + be32(height) + bitDepth + std::string("\x06\x00\x00", 3) + char(interlaced ? 1 : 0);
    return signature + chunk("IHDR", ihdr) + chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           chunk("IEND", "");
}

TEST(FLStillClip, APngStillIsProbedAndRead)
{
    TempFolder temp;
    const std::string path = temp.write("still.png", pngBytes(40, 30));
    std::shared_ptr<FLClip> clip;
    std::string reason;
    ASSERT_EQ(FLMediaManager::getInstance().open(KWURL(KWString(path)), clip, nullptr, true, &reason), kFLNoErr)
        << reason;
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->getFormatName(), "PNG");
    EXPECT_EQ(clip->getShortName().toUTF8(), "still.png");

    FLVideoDescription video;
    ASSERT_EQ(clip->getVideoDescription(video), kFLNoErr);
    EXPECT_EQ(video.width, 40u);
    EXPECT_EQ(video.height, 30u);
    EXPECT_EQ(video.layerCount, 1u);
    // A still answers the questions put to a movie: one frame, starting at 0, with a step of 1 and
    // no audio track.
    EXPECT_EQ(video.frameCount, 1u);
    EXPECT_EQ(video.startFrame, 0u);
    EXPECT_EQ(video.frameStep, 1u);
    EXPECT_EQ(clip->getAudioTrackCount(), 0u);
    FLAudioDescription audio;
    EXPECT_EQ(clip->getAudioDescription(0, audio), kFLErrNoSuchItem);

    FLLayerDescription layer;
    // Index 0 is the merged picture and 1 the only layer, and in a flat file both cover the whole
    // picture. Valid indices therefore run from 0 up to and including layerCount, which leaves 2
    // and -1 as the nearest wrong ones.
    for (std::int32_t i : {0, 1}) {
        ASSERT_EQ(clip->getLayerDescription(i, layer), kFLNoErr) << i;
        EXPECT_EQ(layer.x, 0);
        EXPECT_EQ(layer.width, 40u);
        EXPECT_EQ(layer.height, 30u);
        EXPECT_EQ(layer.flags, 0u);
    }
    EXPECT_EQ(clip->getLayerDescription(2, layer), kFLErrNoSuchItem);
    EXPECT_EQ(clip->getLayerDescription(-1, layer), kFLErrNoSuchItem);

    std::shared_ptr<KWBitmap> frame;
    ASSERT_EQ(clip->getFrameAsBitmap(kCMTimeZero, FLFrameRequest{}, frame), kFLNoErr) << clip->getLastError();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), 40);
    EXPECT_EQ(frame->getHeight(), 30);
    // Decoded once, then kept.
    std::shared_ptr<KWBitmap> again;
    // Five seconds is far beyond the single frame and still gives it. The pointers are compared,
    // not the pixels, so a second decode would fail here.
    ASSERT_EQ(clip->getFrameAsBitmap(CMTimeMake(5, 1), FLFrameRequest{}, again), kFLNoErr);
    EXPECT_EQ(again, frame);
}

TEST(FLStillClip, UntrustedInputIsRefusedWithAClearError)
{
    TempFolder temp;
    const std::string good = pngBytes(16, 16);
    // Each set of limits changes one value and leaves the others at their defaults, so a refusal
    // can be put down to that value. Three of them are one short of what a 16 x 16 picture needs:
    // 256 pixels against 255, a side of 16 against 15, and 16 * 16 * 4 = 1024 bytes against 1023.
    FLMediaLimits smallFile;
    smallFile.maxFileBytes = 64;
    FLMediaLimits fewPixels;
    fewPixels.maxPixels = 255;
    FLMediaLimits narrow;
    narrow.maxSide = 15;
    FLMediaLimits fewBytes;
    fewBytes.maxDecodedBytes = 16 * 16 * 4 - 1;

    struct Case {
        const char* name;
        std::string bytes; // empty: no file at all
        FLMediaLimits limits;
        std::int32_t code;
        const char* reason; // a fragment of the message
    };
    // The first 20 bytes are the signature (8), the chunk's length (4), its type (4) and the width
    // (4), so that header ends before the height. For the decoded size, 16384 * 16384 pixels of 4
    // bytes make 1024 MiB, and 16 bits a component double it to 2048 MiB; both are above the 512
    // MiB allowed by default.
    const Case cases[] = {
        {"missing file", "", FLMediaLimits{}, kFLErrFileNotFound, "No such file"},
        {"not a PNG file", "GIF89a this is something else", FLMediaLimits{}, kFLErrUnsupportedFormat,
         "PNG, JPEG, TIFF, OpenEXR and PSD files are read"},
        {"empty file", std::string(), FLMediaLimits{}, kFLErrUnsupportedFormat, "PNG, JPEG, TIFF, OpenEXR and PSD files are read"},
        {"header cut off", good.substr(0, 20), FLMediaLimits{}, kFLErrBadData, "cannot read PNG header"},
        {"pixel data cut off", good.substr(0, good.size() / 2 + 10), FLMediaLimits{}, kFLErrBadData,
         "cut short"},
        {"file larger than allowed", good, smallFile, kFLErrTooLarge, "larger than 64 bytes"},
        {"more pixels than allowed", good, fewPixels, kFLErrTooLarge, "16 x 16"},
        {"a side longer than allowed", good, narrow, kFLErrTooLarge, "exceeds the size limit"},
        {"huge picture in a tiny file", claimedSize(100000, 100000), FLMediaLimits{}, kFLErrTooLarge,
         "100000 x 100000"},
        // Within the pixel bound, but gigabytes once decoded and gigabytes
        // more once the render converts it; interlaced, so only ever
        // decoded whole.
        {"a picture of 16384 x 16384 in a tiny file", claimedSize(16384, 16384, 8, true), FLMediaLimits{},
         kFLErrTooLarge, "(16384 x 16384, 8 bits a component) would take 1024 MiB decoded, more than the 512 MiB"},
        {"the same at 16 bits", claimedSize(16384, 16384, 16, true), FLMediaLimits{}, kFLErrTooLarge,
         "would take 2048 MiB decoded"},
        {"a byte more than the budget", good, fewBytes, kFLErrTooLarge,
         "would take 1024 bytes decoded, more than the 1023 bytes a still may take"},
        {"zero-sized picture", claimedSize(0, 5), FLMediaLimits{}, kFLErrBadData, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Every case gets a .png name, so the GIF bytes are refused for their content and not for
        // their extension.
        const std::string path = temp / ("case" + std::to_string(index++) + ".png");
        // The name decides whether a file is written, because two rows have empty bytes. The
        // "empty file" row needs a file of zero bytes on disk to get the unsupported-format code
        // instead of file not found.
        if (std::string(c.name) != "missing file")
            TempFolder::writeFile(path, c.bytes);
        std::shared_ptr<FLStillClip> clip = nullptr;
        std::string reason;
        EXPECT_EQ(FLStillClip::open(KWURL(KWString(path)), c.limits, clip, &reason), c.code) << c.name;
        EXPECT_FALSE(clip) << c.name;
        // An empty fragment is found in any string, so the zero-sized row checks the code and the
        // path but not the wording.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_NE(reason.find(path), std::string::npos) << c.name << ": the message names the file";
    }
}

TEST(FLStillClip, ALargeStillThatDecodesReducedIsHeldToTheBudgetAtTheSizeEachFrameAllows)
{
    TempFolder temp;
    struct Case {
        const char* name;
        char bits;
        // What each side may be divided by. 16 turns 16384 into 1024, and 1024 * 1024 * 4 bytes
        // are the 4 MiB in the row's name, or 8 MiB at 16 bits.
        std::uint32_t reduction;
        std::int32_t code;
        const char* reason;
    };
    // The header claims 16384 x 16384 over pixel data of a few bytes: a
    // request the budget allows gets as far as decoding, which finds the
    // data short.
    const Case cases[] = {
        {"whole", 8, 1, kFLErrTooLarge,
         "(16384 x 16384, 8 bits a component) would take 1024 MiB decoded at the size the frame shows it, more "
         "than the 512 MiB a still may take"},
        {"a sixteenth: 4 MiB", 8, 16, kFLErrBadData, "damaged or cut short"},
        {"16 bits, a sixteenth: 8 MiB", 16, 16, kFLErrBadData, "damaged or cut short"},
        {"16 bits, whole", 16, 1, kFLErrTooLarge, "would take 2048 MiB decoded at the size the frame shows it"},
        // Asked beyond the picture's side: held to it.
        {"beyond the side", 8, 1u << 20, kFLErrBadData, "damaged or cut short"},
    };
    for (const Case& c : cases) {
        const std::string path =
            temp.write(std::string("claims-") + c.name + ".png", claimedSize(16384, 16384, c.bits));
        std::shared_ptr<FLStillClip> clip;
        std::string reason;
        // Opening succeeds for every row, even those refused below. The same size is refused at
        // open when interlaced, as in the test above; without interlacing the budget is applied to
        // each request, once the reduction is known.
        ASSERT_EQ(FLStillClip::open(KWURL(KWString(path)), FLMediaLimits{}, clip, &reason), kFLNoErr)
            << c.name << ": " << reason;
        FLFrameRequest request;
        request.reduction = c.reduction;
        std::shared_ptr<KWBitmap> frame;
        // kFLErrBadData counts as a pass for the budget: the request got beyond the size check and
        // failed on the pixels.
        EXPECT_EQ(clip->getFrameAsBitmap(kCMTimeZero, request, frame), c.code) << c.name;
        EXPECT_FALSE(frame) << c.name;
        EXPECT_NE(clip->getLastError().find(c.reason), std::string::npos) << c.name << ": " << clip->getLastError();
        EXPECT_NE(clip->getLastError().find(path), std::string::npos) << c.name << ": the message names the file";
    }
}

TEST(FLStillClip, APictureBelowTheReductionSizeComesWholeWhateverTheRequestAllows)
{
    TempFolder temp;
    const std::string path = temp.write("small.png", pngBytes(40, 30));
    std::shared_ptr<FLStillClip> clip;
    ASSERT_EQ(FLStillClip::open(KWURL(KWString(path)), FLMediaLimits{}, clip), kFLNoErr);
    FLFrameRequest request;
    // 40 x 30 at 4 bytes is 4800 bytes, below the default size from which pictures are reduced.
    // The reduction is what a request allows, not what it demands, so callers must take the size
    // from the bitmap.
    request.reduction = 8;
    std::shared_ptr<KWBitmap> frame;
    ASSERT_EQ(clip->getFrameAsBitmap(kCMTimeZero, request, frame), kFLNoErr);
    EXPECT_EQ(frame->getWidth(), 40);
    EXPECT_EQ(frame->getHeight(), 30);
    // Above it (here every picture is), at the power of two asked for, each
    // reduction decoded once and kept.
    FLMediaLimits reducing;
    reducing.reduceAboveBytes = 0;
    // A new clip replaces the old one, because the limits are handed over when opening.
    ASSERT_EQ(FLStillClip::open(KWURL(KWString(path)), reducing, clip), kFLNoErr);
    struct Row {
        std::uint32_t asked;
        int width, height;
    };
    // The reduction is lowered to a power of two, so 3 acts as 2, and sides are rounded up: 30 / 8
    // = 3.75 gives 4. 64 is held to 32, the largest power of two within the longer side of 40,
    // hence 2 x 1 and not 1 x 1.
    for (const Row& row : {Row{1, 40, 30}, Row{2, 20, 15}, Row{3, 20, 15}, Row{8, 5, 4}, Row{64, 2, 1}}) {
        request.reduction = row.asked;
        ASSERT_EQ(clip->getFrameAsBitmap(kCMTimeZero, request, frame), kFLNoErr) << row.asked;
        EXPECT_EQ(frame->getWidth(), row.width) << row.asked;
        EXPECT_EQ(frame->getHeight(), row.height) << row.asked;
        std::shared_ptr<KWBitmap> again;
        ASSERT_EQ(clip->getFrameAsBitmap(kCMTimeZero, request, again), kFLNoErr);
        EXPECT_EQ(again, frame) << row.asked;
    }
}

TEST(FLStillClip, DamageFoundWhenDecodingIsReportedNotThrown)
{
    TempFolder temp;
    std::string bytes = pngBytes(16, 16);
    // Scramble the compressed pixels but keep the header and the end chunk.
    const std::size_t pixels = bytes.find("IDAT") + 8;
    ASSERT_LT(pixels, bytes.size());
    // The last 16 bytes stay as they are: the checksum of the pixel chunk (4) and the whole IEND
    // chunk (12). The start lies 8 bytes after the find, beyond the four letters of the type and
    // the first four data bytes.
    for (std::size_t i = pixels; i + 16 < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    const std::string path = temp.write("damaged.png", bytes);
    std::shared_ptr<FLStillClip> clip;
    // Opening does not decode, so the scrambled pixels go unnoticed until the frame is asked for.
    ASSERT_EQ(FLStillClip::open(KWURL(KWString(path)), FLMediaLimits{}, clip), kFLNoErr);
    std::shared_ptr<KWBitmap> frame;
    EXPECT_EQ(clip->getFrameAsBitmap(kCMTimeZero, FLFrameRequest{}, frame), kFLErrBadData);
    EXPECT_FALSE(frame);
    EXPECT_NE(clip->getLastError().find("damaged.png"), std::string::npos) << clip->getLastError();

    // Pixel data that ends before the picture does (a header and an end
    // chunk around too little): damaged, not out of memory.
    const std::string shortData = temp.write("short.png", claimedSize(64, 64));
    ASSERT_EQ(FLStillClip::open(KWURL(KWString(shortData)), FLMediaLimits{}, clip), kFLNoErr);
    EXPECT_EQ(clip->getFrameAsBitmap(kCMTimeZero, FLFrameRequest{}, frame), kFLErrBadData);
    EXPECT_NE(clip->getLastError().find("damaged or cut short"), std::string::npos) << clip->getLastError();
    EXPECT_EQ(clip->getLastError().find("memory"), std::string::npos) << clip->getLastError();

    // A file replaced by a picture of another size after opening.
    const std::string swapped = temp.write("swapped.png", pngBytes(8, 8));
    ASSERT_EQ(FLStillClip::open(KWURL(KWString(swapped)), FLMediaLimits{}, clip), kFLNoErr);
    // The rewrite must come between opening and the first frame, since a frame already decoded
    // would be kept. The clip has told its callers 8 x 8, so handing out a bitmap 9 wide would
    // contradict its own description.
    TempFolder::writeFile(swapped, pngBytes(9, 8));
    EXPECT_EQ(clip->getFrameAsBitmap(kCMTimeZero, FLFrameRequest{}, frame), kFLErrBadData);
    EXPECT_NE(clip->getLastError().find("changed since it was opened"), std::string::npos);
}

} // namespace

#include <support/ImageFixtures.h>

TEST(FLStillClip, EveryStillFormatOpensAndALayeredStillGivesItsLayers)
{
    TempFolder temp;
    imagefixtures::writeTIFF(temp / "a.tif", 9, 7, 4, 16, true, false);
    imagefixtures::writeEXR(temp / "b.exr", 9, 7, true);
    imagefixtures::writeAll(temp / "c.jpg", imagefixtures::makeJPEG(9, 7, true));
    imagefixtures::PSDBuilder psd(9, 7, true, 8);
    imagefixtures::PSDBuilder::Layer back;
    back.bottom = 7;
    back.right = 9;
    back.name = "Back";
    // Every pixel is the same: channels 0, 1 and 2 hold 40, 80 and 120, and a negative channel,
    // the alpha, holds 255.
    back.value = [](int, int, int c) { return static_cast<std::uint16_t>(c < 0 ? 255 : 40 * (c + 1)); };
    psd.add(back);
    // PSD lists layers from the bottom up, so a group's closing divider (3) is added before its
    // members and the folder with the group's name (1) after them.
    imagefixtures::PSDBuilder::Layer start;
    start.divider = 3;
    start.name = "</Layer group>";
    psd.add(start);
    // Copied from back to keep its value function. The new edges make it 4 - 3 = 1 wide and 4 - 2
    // = 2 high.
    imagefixtures::PSDBuilder::Layer dot = back;
    dot.top = 2;
    dot.left = 3;
    dot.bottom = 4;
    dot.right = 4;
    dot.name = "Dot";
    dot.hidden = true;
    psd.add(dot);
    imagefixtures::PSDBuilder::Layer folder;
    folder.divider = 1;
    folder.name = "Group";
    psd.add(folder);
    imagefixtures::writeAll(temp / "d.psd", psd.build());
    // The PSD has 4 layers because both group markers count: Back, group start, Dot and group end.
    // The merged picture at index 0 is not counted.
    const struct {
        const char* name;
        const char* format;
        std::uint32_t layers;
    } cases[] = {{"a.tif", "TIFF", 1}, {"b.exr", "OpenEXR", 1}, {"c.jpg", "JPEG", 1}, {"d.psd", "PSD", 4}};
    for (const auto& c : cases) {
        std::shared_ptr<FLClip> clip;
        std::string reason;
        ASSERT_EQ(FLMediaManager::getInstance().open(KWURL(KWString(temp / c.name)), clip, nullptr, true, &reason),
            kFLNoErr)
            << reason;
        EXPECT_EQ(clip->getFormatName(), c.format);
        EXPECT_EQ(clip->getLayerCount(), c.layers) << c.name;
        EXPECT_EQ(clip->getWidth(), 9u);
        std::shared_ptr<KWBitmap> b;
        ASSERT_EQ(clip->getFrameAsBitmap(kCMTimeZero, FLFrameRequest{}, b), kFLNoErr) << clip->getLastError();
        // The layer says, before any read, the channel order its frames come in.
        FLLayerDescription merged;
        ASSERT_EQ(clip->getLayerDescription(0, merged), kFLNoErr);
        EXPECT_EQ(merged.channelOrder, b->getChannelOrder()) << c.name;
        EXPECT_EQ(clip->isFloatOutput(), KWPixelFormat::isFloat(b->getChannelOrder())) << c.name;
    }
    std::shared_ptr<FLClip> clip;
    ASSERT_EQ(FLMediaManager::getInstance().open(KWURL(KWString(temp / "d.psd")), clip), kFLNoErr);
    FLLayerDescription layer;
    ASSERT_EQ(clip->getLayerDescription(3, layer), kFLNoErr);
    EXPECT_EQ(layer.name, "Dot");
    EXPECT_TRUE(layer.isHidden());
    EXPECT_EQ(layer.x, 3);
    EXPECT_EQ(layer.y, 2);
    ASSERT_EQ(clip->getLayerDescription(2, layer), kFLNoErr);
    // Going up the indices, the nameless end of the group comes first as its start, and the folder
    // that carries the name "Group" is its end.
    EXPECT_TRUE(layer.isGroupStart());
    ASSERT_EQ(clip->getLayerDescription(4, layer), kFLNoErr);
    EXPECT_TRUE(layer.isGroupEnd());
    EXPECT_EQ(layer.name, "Group");
    EXPECT_EQ(clip->getLayerDescription(5, layer), kFLErrNoSuchItem);
    FLFrameRequest request;
    // Dot is hidden but can still be read when asked for by index. Its frame has the layer's own
    // size, not the picture's 9 x 7.
    request.layer = 3;
    std::shared_ptr<KWBitmap> b;
    ASSERT_EQ(clip->getFrameAsBitmap(kCMTimeZero, request, b), kFLNoErr);
    // layer was overwritten with the group end above, so Dot has to be described again before the
    // orders are compared.
    ASSERT_EQ(clip->getLayerDescription(3, layer), kFLNoErr);
    EXPECT_EQ(layer.channelOrder, b->getChannelOrder());
    EXPECT_EQ(b->getWidth(), 1);
    EXPECT_EQ(b->getHeight(), 2);
    // Byte 1 of the first pixel is channel 1, which Dot took over from Back's value function: 40 *
    // 2 = 80.
    EXPECT_EQ(b->getRowAddress(0)[1], 80);
    request.layer = 5;
    EXPECT_EQ(clip->getFrameAsBitmap(kCMTimeZero, request, b), kFLErrNoSuchItem);
}
