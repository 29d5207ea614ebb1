// Audio nodes' peaks and waveform folding: the bytes of sample values, the
// neutral bytes of unmeasured channels, folding peaks into columns with
// skipped peaks, the waveform of a track whose extent is too short to
// fetch anything, the empty picture a track gives a texture render, and
// the channels every audio node carries: the six analysis channels and the
// level and pan settings of a track and of the master.

#include <Talvex/CompositorObject/QVAudioPeakFold.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVKeyframe.h>
#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace qvaudiobasetest {

// Builds a buffer in which every frame of a channel holds the same value. The number of values
// sets the number of channels.
QVAudioRef constantFrames(std::uint32_t frames, std::vector<float> perChannel)
{
    const auto channels = static_cast<std::uint32_t>(perChannel.size());
    auto buffer = std::make_shared<KWAudioBuffer>(frames, channels);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            buffer->sample(f, c) = perChannel[c];
    return buffer;
}

TEST(QVAudioTrackBasePeaks, EachPeakHoldsTheBytesOfItsFourFrames)
{
    // One peak holds two bytes per channel, its low and then its high, so peak has twice as many
    // entries as values.
    struct Case {
        const char* what;
        std::vector<float> values;
        std::vector<std::uint8_t> peak;
    };
    // Silence sits at byte 128 and a sample moves it by 128 times its value: 0.5 gives 192 and
    // -0.5 gives 64. Full scale would give 256, which does not fit a byte and is held at 255,
    // while -1.0 gives exactly 0.
    const Case cases[] = {
        {"mono silence", {0.0f}, {128, 128}},
        {"full scale", {1.0f}, {255, 255}},
        {"negative full scale", {-1.0f}, {0, 0}},
        {"beyond full scale is held", {1.5f}, {255, 255}},
        {"beyond negative full scale is held", {-3.0f}, {0, 0}},
        {"stereo halves", {0.5f, -0.5f}, {192, 192, 64, 64}},
        // Only the first two channels are measured; the rest read as
        // silence, never as whatever the allocation held.
        {"three channels", {0.5f, -0.5f, 1.0f}, {192, 192, 64, 64, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto channels = static_cast<std::uint32_t>(c.values.size());
        QVAudioRef peaks = QVAudioTrackBase::getPeaksFromSamples(constantFrames(4096, c.values), 4096, channels, 48000);
        ASSERT_TRUE(peaks);
        // Four frames go into a peak, so 4096 frames give 1024 peaks.
        ASSERT_EQ(peaks->getFrameCount(), 1024u);
        EXPECT_EQ(peaks->getElementSize(), 2u);
        EXPECT_FALSE(peaks->isInterleaved());
        EXPECT_EQ(peaks->getSampleRate(), 48000.0);
        const std::uint8_t* bytes = peaks->getData();
        // The first, a middle and the last peak are compared. Peak k starts at byte k * 2 *
        // channels, so with three channels peak 511 starts at byte 3066.
        for (std::uint32_t k : {0u, 511u, 1023u})
            EXPECT_EQ(std::vector<std::uint8_t>(bytes + k * c.peak.size(), bytes + (k + 1) * c.peak.size()), c.peak)
                << "peak " << k;
    }
}

TEST(QVAudioTrackBasePeaks, APeakTakesTheExtremesOfItsOwnFramesOnly)
{
    // Frames 0 to 3 reach from -0.25 to 0.25, which gives bytes 96 and 160. Frames 4 to 7 are all
    // 1.0, so the second peak is 255, 255, and neither peak may show a value of the other.
    auto buffer = std::make_shared<KWAudioBuffer>(8, 1);
    const float values[8] = {0.0f, 0.25f, -0.25f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (int f = 0; f < 8; ++f)
        buffer->sample(f, 0) = values[f];
    QVAudioRef peaks = QVAudioTrackBase::getPeaksFromSamples(buffer, 8, 1, 44100);
    ASSERT_TRUE(peaks);
    const std::uint8_t* b = peaks->getData();
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + 4), (std::vector<std::uint8_t>{96, 160, 255, 255}));
    // Rounded to the nearest peak: 6 frames make 2 peaks but the buffer of 5
    // frames cannot hold them.
    EXPECT_FALSE(QVAudioTrackBase::getPeaksFromSamples(std::make_shared<KWAudioBuffer>(5, 1), 6, 1, 44100));
    // A null buffer gives a null result and so does an empty one, so a caller has to test the
    // reference before reading peaks.
    EXPECT_FALSE(QVAudioTrackBase::getPeaksFromSamples(nullptr, 4, 1, 44100));
    EXPECT_FALSE(QVAudioTrackBase::getPeaksFromSamples(std::make_shared<KWAudioBuffer>(), 0, 1, 44100));
}

// Joins peaks into the flat byte run that the fold reads. Each inner vector is one peak, which
// keeps the test data readable.
std::vector<std::uint8_t> peaksOf(std::vector<std::vector<std::uint8_t>> peaks)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : peaks)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(QVAudioTrackBaseChannels, SixAnalysisChannelsInTheObjectFolderTakeTheBehavioursValuesAndKeys)
{
    QVAudioTrack track(nullptr, KWString("Track"), 0);
    QVAudioMasterTrack master(nullptr, KWString("Master"), 0);
    // Each row ties a channel ID and its name to the three accessors that must reach that channel.
    // They are pointers to members of the common base, so the same rows serve the track and the
    // master.
    const struct {
        std::uint32_t id;
        const char* key;
        double (QVAudioTrackBase::*get)(const CMTime&) const;
        void (QVAudioTrackBase::*set)(double, const CMTime&);
        void (QVAudioTrackBase::*setKey)(double, const CMTime&);
    } rows[] = {
        {200, "Channel Track Amplitude Mix", &QVAudioTrackBase::getAmplitudeM, &QVAudioTrackBase::setAmplitudeM,
         &QVAudioTrackBase::setKeyAmplitudeM},
        {201, "Channel Track Amplitude Left", &QVAudioTrackBase::getAmplitudeL, &QVAudioTrackBase::setAmplitudeL,
         &QVAudioTrackBase::setKeyAmplitudeL},
        {202, "Channel Track Amplitude Right", &QVAudioTrackBase::getAmplitudeR, &QVAudioTrackBase::setAmplitudeR,
         &QVAudioTrackBase::setKeyAmplitudeR},
        {203, "Channel Track Peak Mix", &QVAudioTrackBase::getPeakM, &QVAudioTrackBase::setPeakM,
         &QVAudioTrackBase::setKeyPeakM},
        {204, "Channel Track Peak Left", &QVAudioTrackBase::getPeakL, &QVAudioTrackBase::setPeakL,
         &QVAudioTrackBase::setKeyPeakL},
        {205, "Channel Track Peak Right", &QVAudioTrackBase::getPeakR, &QVAudioTrackBase::setPeakR,
         &QVAudioTrackBase::setKeyPeakR},
    };
    // The casts give both pointers one type, without which the braced list could not be looped
    // over.
    for (QVAudioTrackBase* node : {static_cast<QVAudioTrackBase*>(&track), static_cast<QVAudioTrackBase*>(&master)}) {
        for (const auto& r : rows) {
            // The cast gives null both for a missing ID and for a channel of another type, and the
            // assertion stops the test before the pointer is used.
            auto* channel = dynamic_cast<QVChannelDouble*>(node->getObjectFolder().getChildWithID(r.id));
            ASSERT_NE(channel, nullptr) << r.key;
            EXPECT_EQ(channel->getParent(), &node->getObjectFolder()) << r.key;
            EXPECT_EQ(channel->getName(), KWString(QVLocalizedString(r.key))) << r.key;
            // The HUD bit is masked out, so the test accepts it either way. Of the other bits,
            // hidden must be the only one set.
            EXPECT_EQ(channel->getFlags() & ~kQVChannelFlagInHUD, kQVChannelFlagHidden) << r.key;
            EXPECT_EQ(channel->getMin(), -1.0) << r.key;
            EXPECT_EQ(channel->getMax(), 1.0) << r.key;
            EXPECT_EQ((node->*r.get)(kCMTimeZero), 0.0) << r.key << ": silent by default";
            // A value lands in its own channel only.
            (node->*r.set)(0.25, kCMTimeZero);
            // Read from the channel and not through the getter, so a setter and getter that shared
            // a wrong channel would not pass.
            EXPECT_EQ(channel->getValueAsDouble(kCMTimeZero), 0.25) << r.key;
            // This relies on each row setting its value back to 0.0 before the next row starts.
            // Otherwise an earlier row's 0.25 would look like a leak.
            for (const auto& other : rows) {
                if (other.id != r.id) {
                    EXPECT_EQ((node->*other.get)(kCMTimeZero), 0.0) << r.key << " left " << other.key;
                }
            }
            (node->*r.set)(0.0, kCMTimeZero);
        }
        // Keys at two times: the channel is animated between them.
        for (const auto& r : rows) {
            (node->*r.setKey)(-0.5, CMTimeMake(0, 30));
            (node->*r.setKey)(0.5, CMTimeMake(10, 30));
            EXPECT_DOUBLE_EQ((node->*r.get)(CMTimeMake(0, 30)), -0.5) << r.key;
            EXPECT_DOUBLE_EQ((node->*r.get)(CMTimeMake(10, 30)), 0.5) << r.key;
            // Time 5/30 is midway between the keys at 0/30 and 10/30, so the value is -0.5 + 0.5 *
            // 1.0 = 0.0. That equals the default, so the two checks at the keys are needed to show
            // that the keys exist.
            EXPECT_DOUBLE_EQ((node->*r.get)(CMTimeMake(5, 30)), 0.0) << r.key << ": halfway";
        }
    }
}

TEST(QVAudioTrackBaseChannels, LevelAndPanOfATrackAndOfTheMasterHaveTheirRangesStepsAndCurves)
{
    QVAudioTrack track(nullptr, KWString("Track"), 0);
    QVAudioMasterTrack master(nullptr, KWString("Master"), 0);
    // The track and the master share ranges, defaults and steps, and differ in their names and in
    // the spline column, false for the track and true for the master.
    const struct {
        const QVChannel* channel;
        const char* key;
        std::uint64_t flags;
        double value, min, max, coarse, fine;
        bool spline;
    } rows[] = {
        {&track.getLevelChannel(), "Channel Track Level", kQVChannelFlagDecibelLevel, 1.0, 0.0, 2.0, 0.1, 0.01, false},
        {&track.getPanChannel(), "Channel Track Pan", 0, 0.0, -100.0, 100.0, 1.0, 0.1, false},
        {&master.getLevelChannel(), "Channel Master Track Level", kQVChannelFlagDecibelLevel, 1.0, 0.0, 2.0, 0.1, 0.01,
         true},
        {&master.getPanChannel(), "Channel Master Track Pan", 0, 0.0, -100.0, 100.0, 1.0, 0.1, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.channel->getName(), KWString(QVLocalizedString(r.key))) << r.key;
        EXPECT_EQ(r.channel->getFlags() & ~kQVChannelFlagInHUD, r.flags) << r.key;
        EXPECT_EQ(r.channel->getValueAsDouble(kCMTimeZero), r.value) << r.key;
        EXPECT_EQ(r.channel->getMin(), r.min) << r.key;
        EXPECT_EQ(r.channel->getMax(), r.max) << r.key;
        // The slider spans the whole permitted range, so no value is reachable only by typing it
        // in.
        EXPECT_EQ(r.channel->getSliderMin(), r.min) << r.key;
        EXPECT_EQ(r.channel->getSliderMax(), r.max) << r.key;
        EXPECT_DOUBLE_EQ(r.channel->getCoarseStep(), r.coarse) << r.key;
        EXPECT_DOUBLE_EQ(r.channel->getFineStep(), r.fine) << r.key;
        EXPECT_TRUE(r.channel->isKeyframable()) << r.key;
        EXPECT_EQ(r.channel->isSpline(), r.spline) << r.key;
    }
    // Both level channels start out with linear interpolation, although only the master's reports
    // itself as a spline.
    EXPECT_EQ(track.getLevelChannel().getInterpolation(), std::uint32_t(kQVInterpolationLinear));
    EXPECT_EQ(master.getLevelChannel().getInterpolation(), std::uint32_t(kQVInterpolationLinear));
}

TEST(QVAudioTrackBaseChannels, AssignmentCopiesTheChannelsOfItsOwnKindAndRefusesAnyOther)
{
    QVAudioTrack track(nullptr, KWString("Track"), 0), other(nullptr, KWString("Other"), 0);
    QVAudioMasterTrack master(nullptr, KWString("Master"), 0);
    other.setKeyPeakL(0.75, kCMTimeZero);
    other.setPan(40.0, kCMTimeZero);
    // Assigning through the node base class reaches the track's own assignment, since the peak key
    // and the pan both arrive. Code that holds only a QVSceneNode reference copies in this way.
    static_cast<QVSceneNode&>(track) = other;
    EXPECT_EQ(track.getPeakL(kCMTimeZero), 0.75);
    EXPECT_EQ(track.getPan(kCMTimeZero), 40.0);
    // A track and a master share a base class and still refuse each other, in both directions, by
    // throwing and not by copying the common part.
    EXPECT_THROW(static_cast<QVSceneNode&>(track) = master, std::bad_cast);
    EXPECT_THROW(static_cast<QVSceneNode&>(master) = track, std::bad_cast);
}

TEST(QVAudioPeakFold, ColumnsTakeTheExtremesOfTheirPeaksAndUnreachedOnesStaySilent)
{
    // Mono, two peaks a column, four columns; the first peak skipped.
    QVAudioPeakFold fold;
    // Four columns of one channel at two peaks a column. The bytes start at 128, so a column that
    // is not reached shows silence.
    fold.reset(4, 1, 2.0);
    // Drops the peak {0, 255}, which would otherwise have set both extremes of column 0.
    fold.setSkip(1);
    const auto block = peaksOf({{0, 255}, {100, 140}, {120, 130}, {10, 20}, {200, 210}, {128, 128}});
    fold.processBuffer(block.data(), 6);
    EXPECT_EQ(fold.getSkip(), 0u);
    // Columns 0 and 1 closed; the third is still open (not written).
    EXPECT_EQ(fold.data().bytes, (std::vector<std::uint8_t>{100, 140, 10, 210, 128, 128, 128, 128}));
    // The running column goes on across blocks (the skip count is spent),
    // and is written when a later peak no longer fits it.
    const auto more = peaksOf({{50, 60}, {90, 91}});
    fold.processBuffer(more.data(), 2);
    // {50, 60} joins the {128, 128} waiting in column 2, which makes 50, 128. {90, 91} no longer
    // fits, so column 2 is written, and column 3 is open but still shows silence.
    EXPECT_EQ(fold.data().bytes, (std::vector<std::uint8_t>{100, 140, 10, 210, 50, 128, 128, 128}));
}

TEST(QVAudioPeakFold, TheMonoAndStereoFormsWriteTwoOrFourBytesAColumnAndStopWhenFull)
{
    // A column is written only when a later peak no longer fits it, so the blocks that fill their
    // columns carry at least one peak more than the columns hold. In the first case {1, 2} closes
    // column 1 and appears nowhere itself.
    struct Case {
        const char* what;
        std::uint32_t channels, columns;
        double scale;
        std::uint32_t skip;
        std::vector<std::uint8_t> block; // 2 × channels bytes a peak
        std::vector<std::uint8_t> expected;
    } const cases[] = {
        {"mono, two peaks a column", 1, 2, 2.0, 0, {10, 20, 5, 30, 40, 50, 60, 70, 1, 2}, {5, 30, 40, 70}},
        {"stereo, two peaks a column",
         2,
         2,
         2.0,
         0,
         {10, 20, 100, 110, 5, 30, 90, 120, 40, 50, 60, 70, 60, 70, 50, 80, 1, 2, 3, 4},
         {5, 30, 90, 120, 40, 70, 50, 80}},
        // The third peak finds the one column written: folding stops.
        {"stereo, full after one column", 2, 1, 1.0, 0, {10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4}, {10, 20, 30, 40}},
        {"mono, the skip covers the block", 1, 1, 1.0, 3, {0, 255, 0, 255, 0, 255}, {128, 128}},
        {"stereo, one peak skipped", 2, 1, 1.0, 1, {9, 9, 9, 9, 10, 20, 30, 40, 50, 60, 70, 80}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        const auto peaks = static_cast<std::uint32_t>(c.block.size() / (2 * c.channels));
        // The same input goes through the general entry and straight into the form for its channel
        // count. Both must agree, which shows that processBuffer picks the right form.
        QVAudioPeakFold chosen, direct;
        for (QVAudioPeakFold* fold : {&chosen, &direct}) {
            fold->reset(c.columns, c.channels, c.scale);
            fold->setSkip(c.skip);
        }
        chosen.processBuffer(c.block.data(), peaks);
        if (c.channels == 1)
            direct.processMonoBuffer(c.block.data(), peaks);
        else
            direct.processStereoBuffer(c.block.data(), peaks);
        EXPECT_EQ(chosen.data().bytes, c.expected) << c.what;
        EXPECT_EQ(direct.data().bytes, c.expected) << c.what << ": the form itself";
        // The skip count reaches zero even when it uses up the whole block, as with three skipped
        // peaks out of three, so the next block would be folded from its first peak.
        EXPECT_EQ(chosen.getSkip(), 0u) << c.what;
    }
}

TEST(QVAudioPeakFold, MoreThanTwoChannelsShowTheFirstTwo)
{
    QVAudioPeakFold fold;
    // Six channels are declared so that the fold steps 12 bytes from peak to peak, although it
    // shows two channels.
    fold.reset(2, 6, 1.0);
    EXPECT_EQ(fold.getShownChannels(), 2u);
    std::vector<std::uint8_t> block;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 6; ++c) {
            // The value encodes channel and peak: channel 1 of peak 1 gives 11 and 111. Channels 2
            // to 5 start at 20 and 120, so their bytes would stand out in the result.
            block.push_back(static_cast<std::uint8_t>(10 * c + k));
            block.push_back(static_cast<std::uint8_t>(100 + 10 * c + k));
        }
    fold.processBuffer(block.data(), 3);
    EXPECT_EQ(fold.data().bytes, (std::vector<std::uint8_t>{0, 100, 10, 110, 1, 101, 11, 111}));
}

TEST(QVAudioPeakFold, ABlockInsideOneColumnSamplesOnePeakInTwoChannelMode)
{
    QVAudioPeakFold fold;
    // One column takes 10000 peaks, so the block of 1024 lies well inside it and closes nothing.
    fold.reset(1, 2, 10000.0);
    std::vector<std::uint8_t> block(4 * 1024, 128);
    // Peak 256 (byte offset 1024) is the one sampled.
    block[1024] = 7;
    block[1025] = 250;
    block[0] = 0; // not sampled
    // With the last argument true, one peak stands for the whole block, but all 1024 peaks count
    // as consumed. Were they not counted, the column would end too late.
    fold.processBuffer(block.data(), 1024, true);
    EXPECT_EQ(fold.getConsumed(), 1024.0);
    // Close the column to see what it gathered.
    QVAudioPeakFold copy = fold;
    // 1024 + 9000 = 10024 peaks pass the column's 10000, which forces it to be written. The
    // neutral 128 bytes cannot widen the 7 and 250 already gathered.
    std::vector<std::uint8_t> closing(4 * 9000, 128);
    copy.processBuffer(closing.data(), 9000, false);
    EXPECT_EQ(copy.data().bytes[0], 7u);
    EXPECT_EQ(copy.data().bytes[1], 250u);
}

class QVAudioTrackBaseGL : public plexa::test::GLContextTest {};

TEST_F(QVAudioTrackBaseGL, ATextureRenderGetsATransparentRectangleTextureOfTheOutputSize)
{
    // The texture field says which kind of image must come back. A zero width gives an empty
    // bitmap, not a null pointer.
    struct Case {
        const char* what;
        int width, height;
        bool texture;
    } const cases[] = {
        {"64 x 48", 64, 48, true},
        {"one texel", 1, 1, true},
        {"no width: the empty bitmap", 0, 48, false},
    };
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVRenderParams params;
        params.setWidth(c.width);
        params.setHeight(c.height);
        params.setImageType(KWImageAttributes::kImageTypeTexture);
        params.setWorkingColorSpace(linear);
        params.setImageContext(&context());
        const std::shared_ptr<KWImage> image = QVAudioTrackBase::getEmptyImage(params);
        ASSERT_NE(image, nullptr);
        auto* textureImage = dynamic_cast<QVTextureImage*>(image.get());
        // An assertion, because the lines below use textureImage without testing it again.
        ASSERT_EQ(textureImage != nullptr, c.texture);
        if (!c.texture) {
            auto* bitmap = dynamic_cast<KWBitmap*>(image.get());
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->getWidth(), 0);
            continue;
        }
        EXPECT_TRUE(textureImage->isPremultiplied());
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(textureImage->getAttributes().colorSpace, linear));
        const std::shared_ptr<RSTexture>& texture = textureImage->getTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getTarget(), 0x84F5u) << "a rectangle texture";
        EXPECT_EQ(texture->getWidth(), c.width);
        EXPECT_EQ(texture->getHeight(), c.height);
        // The attributes repeat the target, and they must agree with the texture itself, since a
        // texture has to be bound to the target it was created for.
        EXPECT_EQ(textureImage->getAttributes().textureTarget, 0x84F5u);

        // Every texel reads back as transparent black.
        Rasterine::GL gl;
        // Filled with 0xAB, so a read that wrote nothing could not pass for transparent black.
        std::vector<unsigned char> read(static_cast<std::size_t>(c.width * c.height * 4), 0xAB);
        gl.bindTexture(texture->getTarget(), texture->getID());
        // Rows are packed without padding to match the buffer of width * height * 4 bytes. The GL
        // default of 4 is put back afterwards, because this state stays with the context for later
        // cases.
        gl.pixelStorei(GLe::kPackAlignment, 1);
        gl.getTexImage(texture->getTarget(), 0, GLe::kRGBA, GLe::kUnsignedByte, read.data());
        gl.pixelStorei(GLe::kPackAlignment, 4);
        gl.bindTexture(texture->getTarget(), 0);
        // Checked before the bytes, so a failed read is reported as a GL error and not only as
        // wrong pixels.
        EXPECT_EQ(gl.getError(), 0u);
        for (std::size_t i = 0; i < read.size(); ++i)
            ASSERT_EQ(read[i], 0) << "byte " << i;
    }
}

} // namespace qvaudiobasetest
