// The footage item's frames as textures and images, its sound reads and the
// playback calls it passes to its clip.

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <footloom/FLAudioRequest.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLResult.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPixelFormat.h>
#include <rasterine/GL.h>
#include <rasterine/RSInfo.h>
#include <rasterine/RSTexture.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <set>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace qvfootageframestexturestest {

/// A clip whose frames are a ramp (red = 20 × row, green = 30 × column) and
/// which records the playback calls it gets.
class RampClip : public FLTestClip {
public:
    // The size given to setVideo must stay equal to the 6 by 4 bitmap that getFrameAsBitmap
    // builds, since the texture test expects these numbers as the texture's width and height.
    explicit RampClip(const char* path) : FLTestClip(KWURL(KWString(path))) { setVideo(6, 4, 10); }

    // Ignores the time, so every frame of the clip shows the same picture and a test may ask for
    // whichever time it likes.
    std::int32_t getFrameAsBitmap(CMTime, const FLFrameRequest& request, std::shared_ptr<KWBitmap>& bitmap) override
    {
        ++reads;
        FLLayerDescription layer;
        // A layer the clip doesn't describe fails here, before the caller's bitmap is touched.
        // That is how a request for a layer beyond the clip's ends in an error instead of a ramp.
        if (getLayerDescription(request.layer, layer) != kFLNoErr)
            return kFLErrNoSuchItem;
        auto frame = std::make_shared<KWBitmap>(6, 4, KWPixelFormat::kRGBA8,
                                                KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // The row address is fetched for each row, so the fill doesn't depend on how many
                // bytes lie between rows.
                unsigned char* pixel = frame->getRowAddress(y) + 4 * x;
                // Red depends on the row alone and green on the column alone, so a flipped,
                // mirrored or transposed picture gives wrong values. The largest are 20 * 3 = 60
                // and 30 * 5 = 150, which fit a byte; a bigger ramp would have to stay at or below
                // 255.
                pixel[0] = static_cast<unsigned char>(20 * y);
                pixel[1] = static_cast<unsigned char>(30 * x);
                pixel[2] = 7;
                pixel[3] = 255;
            }
        bitmap = frame;
        return kFLNoErr;
    }

    std::int32_t getAudio(std::uint64_t first, std::uint64_t count, const FLAudioRequest&,
                          std::vector<std::vector<float>>& buffers) override
    {
        // Notes the count as it arrived, before it is capped below, so a test can see exactly what
        // the footage item passed on.
        calls.push_back("getAudio " + std::to_string(first) + " " + std::to_string(count));
        // The cap of 16 keeps a huge count from allocating gigabytes. A count of 10 yields 10
        // samples, and 4294967295 yields 16. The buffer is filled even when audioResult is an
        // error, so the result code alone tells failure.
        buffers.assign(1, std::vector<float>(std::min<std::uint64_t>(count, 16), 0.5f));
        return audioResult;
    }
    std::int32_t prerollBegin(CMTime time, const FLFrameRequest& request, double rate, RBPrerollSync*) override
    {
        return note("prerollBegin", time, request, rate);
    }
    std::int32_t prerollEnd(CMTime time, const FLFrameRequest& request) override
    {
        // There is no rate in this call, so 0.0 fills the slot and the entry ends in 0.000000.
        return note("prerollEnd", time, request, 0.0);
    }
    std::int32_t setRate(CMTime time, const FLFrameRequest& request, double rate) override
    {
        return note("setRate", time, request, rate);
    }
    std::int32_t scheduleTokens(CMTime time, const TokenTimes& times, const FLFrameRequest& request,
                                std::vector<RBScheduleToken*>*) override
    {
        // Records the number of entries in the list, not the number of times inside them: one
        // entry holding two times is noted as 1.000000.
        return note("scheduleTokens", time, request, static_cast<double>(times.size()));
    }
    std::int32_t hintTokensWillImage(CMTime time, const TokenTimes& times, const FLFrameRequest& request) override
    {
        return note("hintTokensWillImage", time, request, static_cast<double>(times.size()));
    }
    std::int32_t getTokensImage(CMTime time, const TokenTimes& times, const FLFrameRequest& request) override
    {
        return note("getTokensImage", time, request, static_cast<double>(times.size()));
    }
    void pruneTokensAtTime(CMTime time, const char* reason) override
    {
        // The prune calls have no request and return nothing, so they bypass note and leave out
        // the timescale: a time of 4/30 is recorded as 4.
        calls.push_back("pruneTokensAtTime " + std::to_string(time.value) + " " + reason);
    }
    void pruneTokensExceptAtTime(CMTime time, const char* reason) override
    {
        calls.push_back("pruneTokensExceptAtTime " + std::to_string(time.value) + " " + reason);
    }
    void pruneAllTokens(const char* reason) override { calls.push_back(std::string("pruneAllTokens ") + reason); }

    // Formats one playback call and answers playbackResult, so setting that single field makes
    // every call routed through here fail. std::to_string prints a double with six decimals, so
    // setRate at 3/30 with field order 1 and rate 0.5 becomes "setRate 3/30 field 1 0.500000". The
    // expected strings in the tests depend on this exact layout.
    std::int32_t note(const char* name, CMTime time, const FLFrameRequest& request, double value)
    {
        calls.push_back(std::string(name) + " " + std::to_string(time.value) + "/" + std::to_string(time.timescale) +
                        " field " + std::to_string(request.fieldOrder) + " " + std::to_string(value));
        return playbackResult;
    }

    int reads = 0;
    // Sound, playback and prune calls share this one list in the order they arrive, so comparing
    // it checks order as well as arguments.
    std::vector<std::string> calls;
    std::int32_t playbackResult = kFLNoErr;
    // Kept apart from playbackResult, so sound reads can be made to fail without touching the
    // playback calls.
    std::int32_t audioResult = kFLNoErr;
};

// Sets only the time and image type; a test that depends on the render's size has to set width and
// height itself.
QVRenderParams textureParams(std::int32_t imageType)
{
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    params.setImageType(imageType);
    return params;
}

/// The texture's texels as RGBA8, first row as stored.
std::vector<unsigned char> texels(const RSTexture& texture)
{
    Rasterine::GL gl;
    // The buffer starts as ones, not zeros, so a read that wrote nothing can't pass for real
    // texels: no colour the tests expect is 1, 1, 1, 1.
    std::vector<unsigned char> read(static_cast<std::size_t>(texture.getWidth() * texture.getHeight() * 4), 1);
    gl.bindTexture(texture.getTarget(), texture.getID());
    // Asks for rows without padding, which the callers rely on when they compute an offset as (y *
    // width + x) * 4.
    gl.pixelStorei(GLe::kPackAlignment, 1);
    gl.getTexImage(texture.getTarget(), 0, GLe::kRGBA, GLe::kUnsignedByte, read.data());
    // Puts back GL's default alignment, and the next line unbinds the texture, so later uploads
    // and reads in the same context don't inherit this function's state.
    gl.pixelStorei(GLe::kPackAlignment, 4);
    gl.bindTexture(texture.getTarget(), 0);
    // GL keeps an error until it is asked for, so one raised by earlier calls in the context, such
    // as the upload, can show up here too.
    EXPECT_EQ(gl.getError(), 0u);
    return read;
}

// Tests that create or read textures, or ask for GL limits, use this fixture for its context;
// those declared with plain TEST make no texture calls.
class FootageTextureTest : public plexa::test::GLContextTest {};

TEST_F(FootageTextureTest, AFrameGoesUpAsARectangleTextureTopRowFirstAndIsCachedPerLayerAndKey)
{
    QVFootage footage(nullptr, "ramp", 0);
    auto clip = std::make_shared<RampClip>("/media/texture-ramp.mov");
    footage.setClip(clip);
    const QVRenderParams params = textureParams(KWImageAttributes::kImageTypeTexture);
    FLFrameRequest request;
    // The request is prepared before the key is made from it, and the same prepared request then
    // goes to getTexture, so key and frame describe the same thing.
    footage.prepareFrameRequest(params, request);
    std::int32_t result = 0;
    const KWHash128 key = footage.generateHashKey(params, request, result);
    ASSERT_EQ(result, 0);

    const std::shared_ptr<RSTexture> texture = footage.getTexture(params, request, key, KWColorSpaceHandle());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getTarget(), 0x84F5u) << "a rectangle texture";
    EXPECT_EQ(texture->getWidth(), 6);
    EXPECT_EQ(texture->getHeight(), 4);
    auto* rect = dynamic_cast<RSTextureRect*>(texture.get());
    ASSERT_NE(rect, nullptr);
    EXPECT_NE(rect->getBitmapRef(), nullptr) << "the pixels live as long as the texture";
    const std::vector<unsigned char> read = texels(*texture);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Six texels of four bytes make a row: x = 2, y = 1 starts at (1 * 6 + 2) * 4 = 32 and
            // must hold red 20 and green 60. An upload with the bottom row first would give red 60
            // instead of 0 at y = 0.
            const unsigned char* texel = read.data() + (y * 6 + x) * 4;
            EXPECT_EQ(texel[0], 20 * y) << x << ", " << y;
            EXPECT_EQ(texel[1], 30 * x) << x << ", " << y;
            EXPECT_EQ(texel[2], 7);
            EXPECT_EQ(texel[3], 255);
        }

    EXPECT_EQ(footage.getTexture(params, request, key, KWColorSpaceHandle()), texture) << "a cache hit";
    EXPECT_TRUE(footage.hasCachedTexture(0, key));
    // Any key that differs from the first would do. Parameters and request stay the same, so the
    // key alone must cause the miss.
    const KWHash128 other = key + key;
    const std::shared_ptr<RSTexture> second = footage.getTexture(params, request, other, KWColorSpaceHandle());
    ASSERT_NE(second, nullptr);
    // The first texture is still held here, so its address can't be reused and unequal pointers do
    // mean a second object.
    EXPECT_NE(second, texture);
    EXPECT_FALSE(footage.hasCachedTexture(0, key)) << "a layer keeps the texture of its latest key only";
    EXPECT_TRUE(footage.hasCachedTexture(0, other));

    footage.reloadResources();
    EXPECT_FALSE(footage.hasCachedTexture(0, other));
    footage.setClip(clip);
    EXPECT_FALSE(footage.hasCachedTexture(0, other));
}

TEST_F(FootageTextureTest, KWImageFollowsTheImageTypeAndALayerBeyondTheClipsGivesNoTexture)
{
    QVFootage footage(nullptr, "ramp", 0);
    auto clip = std::make_shared<RampClip>("/media/image-ramp.mov");
    clip->setLayers({FLLayerDescription{}, FLLayerDescription{}});
    footage.setClip(clip);
    ASSERT_EQ(clip->getLayerCount(), 2u);

    struct Row {
        const char* name;
        std::int32_t imageType;
        bool texture, bitmap;
        std::int32_t result;
    } const rows[] = {
        {"bitmap render", KWImageAttributes::kImageTypeBitmap, false, true, 0},
        {"texture render", KWImageAttributes::kImageTypeTexture, true, false, 0},
        {"another image type", 7, false, false, 2},
    };
    for (const Row& row : rows) {
        // Starts at a value no row expects, so a call that never sets the result fails the test.
        std::int32_t result = -1;
        const std::shared_ptr<KWImage> image =
            footage.getKWImage(textureParams(row.imageType), FLFrameRequest{}, KWColorSpaceHandle(), result);
        EXPECT_EQ(result, row.result) << row.name;
        // dynamic_cast of a null pointer gives null, so a row that expects neither kind also holds
        // when no image comes back.
        EXPECT_EQ(dynamic_cast<QVTextureImage*>(image.get()) != nullptr, row.texture) << row.name;
        EXPECT_EQ(dynamic_cast<KWBitmap*>(image.get()) != nullptr, row.bitmap) << row.name;
    }

    const QVRenderParams params = textureParams(KWImageAttributes::kImageTypeTexture);
    FLFrameRequest third;
    third.layer = 3;
    // A clip without the wanted layer gives a null texture, while the same request through
    // getBitmap gives a placeholder. Callers of getTexture therefore have to check for null.
    EXPECT_EQ(footage.getTexture(params, third, KWHash128(), KWColorSpaceHandle()), nullptr) << "layer 3 of 2";
    const std::shared_ptr<KWBitmap> placeholder = footage.getBitmap(params, third, KWHash128(), KWColorSpaceHandle());
    ASSERT_NE(placeholder, nullptr);
    // The ramp frames are RGBA8, so the ARGB8 order tells the placeholder from a real frame.
    EXPECT_EQ(placeholder->getChannelOrder(), KWPixelFormat::kARGB8) << "the placeholder bitmap";
    std::int32_t result = -1;
    EXPECT_EQ(footage.getKWImage(params, third, KWColorSpaceHandle(), result), nullptr);
    EXPECT_EQ(result, 2);
}

TEST_F(FootageTextureTest, AMissingItemShowsThePlaceholderTextureWithItsFourChannels)
{
    QVFootage footage(nullptr, "missing", 0);
    QVRenderParams params = textureParams(KWImageAttributes::kImageTypeTexture);
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    // No clip was ever set, and that case yields a placeholder texture, unlike a clip that merely
    // lacks the requested layer, which yields null.
    const std::shared_ptr<RSTexture> texture = footage.getTexture(params, FLFrameRequest{}, KWHash128(), linear);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 256);
    EXPECT_EQ(texture->getHeight(), 256);
    const std::vector<unsigned char> read = texels(*texture);
    // Takes the column first, then the row: (35, 10) starts at byte (10 * 256 + 35) * 4 = 10380.
    auto rgba = [&](int x, int y) {
        const unsigned char* t = read.data() + (y * 256 + x) * 4;
        return std::vector<int>{t[0], t[1], t[2], t[3]};
    };
    EXPECT_EQ(rgba(0, 0), (std::vector<int>{204, 0, 0, 255})) << "the border, opaque";
    // The channels of this cell all differ, so any swap of channel order between bitmap and
    // texture changes what is read.
    EXPECT_EQ(rgba(10, 10), (std::vector<int>{155, 108, 115, 255})) << "the dark top-left cell";
    EXPECT_EQ(rgba(35, 10), (std::vector<int>{204, 210, 222, 255})) << "the light cell beside it";
    EXPECT_EQ(footage.getPlaceHolderTexture(params, linear), texture) << "built once";
    footage.reloadResources();
    EXPECT_NE(footage.getPlaceHolderTexture(params, linear), texture) << "built again after a reload";
}

TEST_F(FootageTextureTest, PlaceholderAndErrorImagesFollowTheImageType)
{
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    struct Row {
        const char* name;
        std::int32_t imageType;
        bool texture;
    } const rows[] = {
        {"bitmap render", KWImageAttributes::kImageTypeBitmap, false},
        {"texture render", KWImageAttributes::kImageTypeTexture, true},
        {"another image type", 7, false},
    };
    for (const Row& row : rows) {
        // A new item for each row, so a placeholder cached for one image type can't answer for the
        // next.
        QVFootage footage(nullptr, "missing", 0);
        QVRenderParams params = textureParams(row.imageType);
        // Width and height differ, so an error image with the two swapped is caught.
        params.setWidth(64);
        params.setHeight(32);
        const std::shared_ptr<KWImage> placeholder = footage.getPlaceHolderImage(params, linear);
        ASSERT_NE(placeholder, nullptr) << row.name;
        auto* texture = dynamic_cast<QVTextureImage*>(placeholder.get());
        EXPECT_EQ(texture != nullptr, row.texture) << row.name;
        if (row.texture) {
            EXPECT_EQ(texture->getTexture(), footage.getPlaceHolderTexture(params, linear)) << "the cached texture";
        } else {
            // Image type 7 lands here as well: placeholder and error images fall back to a bitmap
            // for a type that getKWImage answers with result 2.
            EXPECT_EQ(placeholder, footage.getPlaceHolderBitmap(params, linear)) << "the cached bitmap";
        }
        const std::shared_ptr<KWImage> error = QVFootage::getErrorImage(params, linear);
        ASSERT_NE(error, nullptr) << row.name;
        EXPECT_EQ(dynamic_cast<QVTextureImage*>(error.get()) != nullptr, row.texture) << row.name;
        EXPECT_NE(QVFootage::getErrorImage(params, linear), error) << "a new one each time";
        // The render's size either way.
        if (auto* bitmap = dynamic_cast<KWBitmap*>(error.get())) {
            EXPECT_EQ(bitmap->getWidth(), 64) << row.name;
            EXPECT_EQ(bitmap->getHeight(), 32) << row.name;
        } else if (auto* made = dynamic_cast<QVTextureImage*>(error.get())) {
            EXPECT_EQ(made->getTexture()->getWidth(), 64) << row.name;
            EXPECT_EQ(made->getTexture()->getHeight(), 32) << row.name;
        }
    }
}

TEST_F(FootageTextureTest, TheFrameKeyMarksFloatFramesThatFitAFloatTexture)
{
    // The limit comes from the running GL context, so the two widest rows move with the machine.
    // With a limit of 16384, a width of 16384 is marked and 16385 is not: the limit itself still
    // fits.
    const int largest = RSInfo::getMaxTextureSize(0, 32);
    ASSERT_GT(largest, 0);
    // A frame is marked only when three things hold together: the clip hands out floats, its
    // channel order is a float or half-float one, and the width is within the limit. The rows
    // break one condition at a time.
    struct Row {
        const char* name;
        bool floatOutput;
        std::int32_t order;
        std::uint32_t width;
        bool marked;
    };
    const Row rows[] = {
        {"float frames of a float clip", true, KWPixelFormat::kRGBAFloat, 6, true},
        {"half-float frames of a float clip", true, KWPixelFormat::kRGBAHalf, 6, true},
        {"grey float frames of a float clip", true, KWPixelFormat::kGrayFloat, 6, true},
        {"a float layer of a clip that hands out integers", false, KWPixelFormat::kRGBAFloat, 6, false},
        {"8-bit frames of a float clip", true, KWPixelFormat::kRGBA8, 6, false},
        {"16-bit frames of a float clip", true, KWPixelFormat::kRGBA16, 6, false},
        {"float frames as wide as the largest float texture", true, KWPixelFormat::kRGBAFloat,
         static_cast<std::uint32_t>(largest), true},
        {"float frames wider than the largest float texture", true, KWPixelFormat::kRGBAFloat,
         static_cast<std::uint32_t>(largest) + 1, false},
    };
    const QVRenderParams params = textureParams(KWImageAttributes::kImageTypeTexture);
    for (const Row& row : rows) {
        // Builds a new item and clip for each key, with the same path, size and order, so the
        // float output flag is the only thing that can separate two keys. When a row's own flag is
        // false, both calls are identical and the row also shows that the key is repeatable.
        auto keyOf = [&](bool floatOutput, std::int32_t order) {
            QVFootage footage(nullptr, "float", 0);
            auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/float.exr")));
            clip->setVideo(row.width, 4, 1);
            clip->setFloatOutput(floatOutput);
            clip->setChannelOrder(order);
            footage.setClip(clip);
            return footage.getCacheHashKey(kCMTimeZero, FLFrameRequest{}, params);
        };
        // Against the same frame of a clip that hands out integers.
        EXPECT_EQ(keyOf(row.floatOutput, row.order) != keyOf(false, row.order), row.marked) << row.name;
    }
}

TEST(FootageOpticalFlowID, TheMediaIDFollowsTheClipsSizeAndDate)
{
    QVFootage none(nullptr, "none", 0);
    EXPECT_EQ(none.computeOpticalFlowMediaID().toUTF8(), KWHash128().getString().toUTF8()) << "no clip";
    // The second size swaps the first, which catches a hash that ignores order, such as one over
    // the 64 * 48 product. The third changes the height by one. The path is the same throughout,
    // so it can't account for a difference.
    struct Row {
        std::uint32_t width, height;
    } const rows[] = {{64, 48}, {48, 64}, {64, 49}};
    // A set drops duplicates, so three entries at the end mean three different IDs.
    std::set<std::string> ids;
    for (const Row& row : rows) {
        QVFootage footage(nullptr, "clip", 0);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/flow.mov")));
        clip->setVideo(row.width, row.height, 10, CMTimeMake(1, 30));
        footage.setClip(clip);
        const std::string id = footage.computeOpticalFlowMediaID().toUTF8();
        EXPECT_EQ(id, footage.computeOpticalFlowMediaID().toUTF8()) << "stable";
        // The ID has to parse back into a hash, not just be some unique text.
        EXPECT_TRUE(KWHash128::fromString(std::string_view(id)).has_value()) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 3u) << "width and height each count, in order";
}

TEST(FootageSound, ReadsOpenTheMediaAndAnswerTheClipsResult)
{
    QVFootage footage(nullptr, "sound", 0);
    std::vector<std::vector<float>> buffers;
    // Without a clip a sound read fails, whereas the playback calls answer 0 in the same
    // situation.
    EXPECT_FALSE(footage.getAudio(0, 10, FLAudioRequest{}, buffers)) << "no clip";
    auto clip = std::make_shared<RampClip>("/media/sound.mov");
    footage.setClip(clip);
    EXPECT_TRUE(footage.getAudio(5, 10, FLAudioRequest{}, buffers));
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].size(), 10u) << "the clip's samples";
    // The count is 4294967301, five above 2 to the 32nd. Cutting it to its low 32 bits would ask
    // for 5 samples; it must be clamped to 4294967295 instead.
    footage.getAudio(0, 0x1'0000'0005ull, FLAudioRequest{}, buffers);
    ASSERT_EQ(clip->calls.size(), 2u);
    EXPECT_EQ(clip->calls[0], "getAudio 5 10");
    EXPECT_EQ(clip->calls[1], "getAudio 0 4294967295") << "a count held to 32 bits";
    // The clip still fills the buffers for this read, so the false answer can come only from its
    // result code.
    clip->audioResult = kFLErrBadData;
    EXPECT_FALSE(footage.getAudio(0, 4, FLAudioRequest{}, buffers));
}

TEST(FootagePlayback, CallsReachTheClipWithThePreparedRequestAndErrorsBecome2)
{
    QVFootage footage(nullptr, "playback", 0);
    QVRenderParams params;
    params.setTime(CMTimeMake(3, 30));
    FLFrameRequest request;
    // One entry with two times in it, so the token calls below are recorded with the value
    // 1.000000.
    const QVTokenRequestList times = {{CMTimeMake(3, 30), {CMTimeMake(3, 30), CMTimeMake(4, 30)}}};
    EXPECT_EQ(footage.prerollBegin(params, request, 1.0, nullptr), 0) << "no clip";
    EXPECT_EQ(footage.scheduleTokens(params, times, request, nullptr), 0) << "no clip";
    // Returns nothing to compare; the check is that the call comes back when there is no clip to
    // pass it to.
    footage.pruneAllTokens("no clip");

    auto clip = std::make_shared<RampClip>("/media/playback.mov");
    // The caller's request keeps its default field order, so the "field 1" in the recorded calls
    // can only have come from this setting by way of the preparation.
    clip->setFieldDominance(1);
    footage.setClip(clip);
    EXPECT_EQ(footage.prerollBegin(params, request, 2.0, nullptr), 0);
    EXPECT_EQ(footage.prerollEnd(params, request), 0);
    EXPECT_EQ(footage.setRate(params, request, 0.5), 0);
    EXPECT_EQ(footage.scheduleTokens(params, times, request, nullptr), 0);
    EXPECT_EQ(footage.hintTokensWillImage(params, times, request), 0);
    EXPECT_EQ(footage.getTokensImage(params, times, request), 0);
    footage.pruneTokensAtTime(CMTimeMake(4, 30), "seek");
    footage.pruneTokensExceptAtTime(CMTimeMake(5, 30), "stop");
    footage.pruneAllTokens("idle");
    const std::vector<std::string> expected = {
        "prerollBegin 3/30 field 1 2.000000",       "prerollEnd 3/30 field 1 0.000000",
        "setRate 3/30 field 1 0.500000",            "scheduleTokens 3/30 field 1 1.000000",
        "hintTokensWillImage 3/30 field 1 1.000000", "getTokensImage 3/30 field 1 1.000000",
        "pruneTokensAtTime 4 seek",                 "pruneTokensExceptAtTime 5 stop",
        "pruneAllTokens idle",
    };
    EXPECT_EQ(clip->calls, expected) << "the request the clip gets is prepared: the field order is the item's";
    EXPECT_EQ(request.fieldOrder, FLFrameRequest{}.fieldOrder) << "the caller's request is left as it was";

    clip->playbackResult = kFLErrBadData;
    // The clip's own error code isn't passed through: callers see 2 for a failed playback call.
    EXPECT_EQ(footage.setRate(params, request, 1.0), 2);
    EXPECT_EQ(footage.getTokensImage(params, times, request), 2);
    FLFrameRequest missingLayer;
    missingLayer.layer = 5;
    // The clip is set to succeed again, so the 2 expected below must come from the failed
    // preparation and not from the clip.
    clip->playbackResult = kFLNoErr;
    // The unchanged count shows that the call stops before it reaches the clip when layer 5 can't
    // be prepared.
    const std::size_t before = clip->calls.size();
    EXPECT_EQ(footage.prerollBegin(params, missingLayer, 1.0, nullptr), 2) << "a request that cannot be prepared";
    EXPECT_EQ(clip->calls.size(), before);
}

} // namespace qvfootageframestexturestest
