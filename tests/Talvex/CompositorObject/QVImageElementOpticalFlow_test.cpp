// Optical-flow retiming: between two media frames the picture is moved
// along the cache file's vectors, so a moving bar's in-between lands where
// its motion puts it; without the file or a frame's vectors the frames are
// blended. Also the flow node's rectangles and the vector image's format.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/RenderEngine/OpticalFlowXForm.h>
#include <Talvex/RenderEngine/QVOpticalFlow.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/RetimeOpticalFlow.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/region/NBRect.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvimageelementopticalflowtest {

using qvnodetest::NodeTestScene;

constexpr int kWidth = 48, kHeight = 16;

/// Frame n of a movie: black with a white bar, 4 columns wide at column
/// 8 + 10n (a vertical bar moving right) or 2 rows high at row 2 + 5n from
/// the top (a horizontal bar moving down).
class MovingBarClip : public FLTestClip {
public:
    // Each kind of bar has its own name: frames are cached by it.
    MovingBarClip(CMTime frame, bool down, const char* name = nullptr)
        : FLTestClip(KWURL(KWString(name ? name : down ? "/media/bar-down.mov" : "/media/bar-right.mov"))),
          _frame(frame), _down(down)
    {
        setVideo(kWidth, kHeight, 3, frame);
    }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override
    {
        resolutionModes.push_back(request.resolutionMode);
        const long n = std::lround(std::floor(KW_CMTimeDivideToFloat64(time, _frame) + 1e-9));
        auto frame = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool bar = _down ? (y >= 2 + 5 * n && y < 4 + 5 * n) : (x >= 8 + 10 * n && x < 12 + 10 * n);
                unsigned char* pixel = frame->getRowAddress(y) + 4 * x;
                pixel[0] = pixel[1] = pixel[2] = bar ? 255 : 0;
                pixel[3] = 255;
            }
        bitmap = frame;
        return 0;
    }

    /// The resolution mode of every frame read.
    std::vector<std::int32_t> resolutionModes;

private:
    CMTime _frame;
    bool _down;
};

/// A cache file (version 6, three fields, frame mode) whose every analysed
/// field holds one vector everywhere, written byte by byte into a folder of
/// its own and opened for reading.
/// Where the last ConstantCacheFile was written.
std::string& lastCacheFilePath()
{
    static std::string path;
    return path;
}

std::shared_ptr<QVOpticalFlow::CacheFile> ConstantCacheFile(float x, float y, int resolution, std::uint32_t analysed)
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-flowelement-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()) ? pattern : std::string());
    }();
    static int serial = 0;
    const std::string path = folder + "/bar" + std::to_string(++serial) + ".mv";
    lastCacheFilePath() = path;
    const std::uint32_t vw = resolution == 1 ? kWidth / 2 : kWidth;
    const std::uint32_t vh = resolution == 1 ? kHeight / 2 : kHeight;
    std::string bytes = "FLVE";
    const auto put = [&bytes](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); };
    const std::uint8_t version = 6, flags = std::uint8_t((resolution == 1 ? 1 : 0) | 2);
    const std::uint16_t mark = 1;
    const std::uint32_t header[3] = {std::uint32_t(kWidth), std::uint32_t(kHeight), 3};
    put(&version, 1);
    put(&mark, 2);
    put(header, 12);
    put(&flags, 1);
    const std::int64_t recordBytes = std::int64_t(vw) * vh * 8 + 8;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::int64_t at = i < analysed ? 20 + 3 * 8 + std::int64_t(i) * recordBytes : 0;
        put(&at, 8);
    }
    for (std::uint32_t i = 0; i < analysed && i < 3; ++i) {
        for (std::uint32_t k = 0; k < vw * vh; ++k) {
            put(&x, 4);
            put(&y, 4);
        }
        const float maxima[2] = {std::fabs(x), std::fabs(y)};
        put(maxima, 8);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    auto file = std::make_shared<QVOpticalFlow::CacheFile>();
    EXPECT_EQ(QVOpticalFlow::CacheFile::openForReading(KWURL(KWString(path)), *file), 0) << path;
    return file;
}

/// 24 fps media in a 30 fps scene: scene frame 1 lies 0.8 into media frame 0.
struct Shot {
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    QVFootage* footage = nullptr;
    QVImageElement* element = nullptr;

    explicit Shot(bool down)
    {
        footage = new QVFootage(nullptr, "movie", 7101);
        scene.addRootNodeBefore(footage, nullptr);
        footage->setClip(std::make_shared<MovingBarClip>(CMTimeMake(1, 24), down));
        element = new QVImageElement(nullptr, "element", 7102);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
        root->setTimeOffset(kCMTimeZero, true);
        root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)), true);
        QVRetimingUtil::SetDefaultRetimingState(root);
        // Optical flow as a project selects it: no cache file opened yet.
        element->getRetimeSampling()->setValue(kCMTimeZero, 3);
    }

    /// The element's picture at scene frame n, row by row from the top.
    std::shared_ptr<KWBitmap> render(std::int64_t sceneFrame, bool reducedMedia = false)
    {
        QVRenderParams params;
        if (reducedMedia) {
            params.enableDynamic();
            params.setReducedResolutionMedia(true);
        }
        params.setTime(CMTimeMake(sceneFrame, 30));
        params.setShowFrameBlending(true);
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = element->getNimbrelGraph(params, nullptr, space, transform);
        if (!node)
            return nullptr;
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        VxRenderingTechnology technology;
        technology.setBitDepth(KWBitDepth::k32Bit);
        return VxNimbrel::renderNodeToBitmap(cpu.get(), node, KWRect<int>(0, 0, kWidth, kHeight),
                                             KWPixelFormat::kRGBA8, KWColorSpaceHandle(), technology);
    }
};

/// The rendered grey at column x, row y from the top (the render's rows
/// run from the graph's lowest y, the picture's bottom).
int grey(const KWBitmap& bitmap, int x, int y) { return bitmap.getRowAddress(kHeight - 1 - y)[4 * x]; }

TEST(QVImageElementOpticalFlow, AMovingBarsInBetweenLandsWhereItsMotionPutsIt)
{
    // At w = 0.8 between media frames 0 and 1 the bar of columns 8 .. 11
    // (moving 10 to the right) lies over columns 16 to 19; the bar of rows
    // 2 .. 3 from the top (moving 5 down, y -5 in the graph's axes) over
    // rows 6 and 7. The motions are chosen so that both frames are sampled
    // on pixel centres (8 and 2 pixels, 4 and 1). Frame blending instead
    // shows both bars, at 0.2 and 0.8.
    struct Row {
        const char* name;
        bool down;
        float vx, vy;
        int resolution;
        std::vector<int> white; // columns (or rows) 0 .. 47 (15) that are white
    };
    const Row rows[] = {
        {"right", false, 10.0f, 0.0f, 0, {16, 17, 18, 19}},
        {"right, half-resolution vectors", false, 10.0f, 0.0f, 1, {16, 17, 18, 19}},
        {"down", true, 0.0f, -5.0f, 0, {6, 7}},
        {"down, half-resolution vectors", true, 0.0f, -5.0f, 1, {6, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shot shot(row.down);
        shot.element->setOpticalFlowCacheFile(ConstantCacheFile(row.vx, row.vy, row.resolution, 3));
        const std::shared_ptr<KWBitmap> picture = shot.render(1);
        ASSERT_TRUE(picture);
        const int count = row.down ? kHeight : kWidth;
        for (int i = 0; i < count; ++i) {
            const bool white = std::find(row.white.begin(), row.white.end(), i) != row.white.end();
            const int value = row.down ? grey(*picture, 20, i) : grey(*picture, i, 8);
            EXPECT_NEAR(value, white ? 255 : 0, 1) << (row.down ? "row " : "column ") << i;
        }
        // On a media frame the frame itself shows.
        const std::shared_ptr<KWBitmap> first = shot.render(0);
        ASSERT_TRUE(first);
        EXPECT_EQ(row.down ? grey(*first, 20, 2) : grey(*first, 8, 8), 255);
    }
}

TEST(QVImageElementOpticalFlow, TheFramesTheVectorsMoveAreReadAtFullResolution)
{
    // A render that reads media at reduced resolution: blended frames come
    // reduced, the frames optical flow moves at full resolution.
    for (const bool flow : {false, true}) {
        SCOPED_TRACE(flow ? "optical flow" : "frame blending");
        Shot shot(false);
        auto clip = std::make_shared<MovingBarClip>(CMTimeMake(1, 24), false,
                                                    flow ? "/media/bar-flow-reduced.mov" : "/media/bar-blend-reduced.mov");
        shot.footage->setClip(clip);
        if (flow)
            shot.element->setOpticalFlowCacheFile(ConstantCacheFile(10.0f, 0.0f, 0, 3));
        else
            shot.element->getRetimeSampling()->setValue(kCMTimeZero, 1);
        clip->resolutionModes.clear();
        ASSERT_TRUE(shot.render(1, true));
        ASSERT_EQ(clip->resolutionModes.size(), 2u) << "frames 0 and 1";
        for (std::int32_t mode : clip->resolutionModes)
            EXPECT_EQ(mode, flow ? 0 : 1);
    }
}

TEST(QVImageElementOpticalFlow, FieldFootageReadsNoVectorPastTheFilesRows)
{
    // Footage with fields takes two vectors a pixel; a file written without
    // field mode holds one a pixel, so the copy stops at the row's end (the
    // address sanitizer build watches the reads) and the picture still
    // renders.
    Shot shot(false);
    shot.footage->getFieldDominanceChannel().setValue(kCMTimeZero, 1.0);
    shot.element->setOpticalFlowCacheFile(ConstantCacheFile(10.0f, 0.0f, 0, 3));
    for (std::int64_t frame : {1, 2}) {
        const std::shared_ptr<KWBitmap> picture = shot.render(frame);
        ASSERT_TRUE(picture) << frame;
        EXPECT_EQ(picture->getWidth(), kWidth);
    }
}

TEST(QVImageElementOpticalFlow, WithoutVectorsTheFramesAreBlended)
{
    struct Row {
        const char* name;
        bool withFile;
        std::uint32_t analysed; // fields the file holds
        bool asksForTheField;
    };
    const Row rows[] = {{"no cache file", false, 0, false}, {"field not analysed yet", true, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shot shot(false);
        if (row.withFile)
            shot.element->setOpticalFlowCacheFile(ConstantCacheFile(10.0f, 0.0f, 0, row.analysed));
        const std::uint64_t asked = QVOpticalFlow::Analyzer::getInterestingFieldCount();
        const std::shared_ptr<KWBitmap> picture = shot.render(1);
        ASSERT_TRUE(picture);
        // Frame 0's bar at 0.2, frame 1's at 0.8 (in the encoded values).
        EXPECT_NEAR(grey(*picture, 9, 8), 51, 1);
        EXPECT_NEAR(grey(*picture, 19, 8), 204, 1);
        EXPECT_NEAR(grey(*picture, 15, 8), 0, 1);
        EXPECT_EQ(QVOpticalFlow::Analyzer::getInterestingFieldCount() - asked, row.asksForTheField ? 1u : 0u);
        EXPECT_TRUE(shot.element->hasTriedOpticalFlowCacheFile() || !row.withFile);
    }
    // Without a file the render side tries to open one once; none opens yet.
    Shot shot(false);
    shot.element->setOpticalFlowFile(KWString("/cache/none.flow"));
    EXPECT_FALSE(shot.element->hasTriedOpticalFlowCacheFile());
    shot.render(1);
    EXPECT_TRUE(shot.element->hasTriedOpticalFlowCacheFile());
    EXPECT_EQ(shot.element->getOpticalFlowCacheFile(), nullptr);
    // Opened here afterwards, the file is the element's and the render
    // side's attempt is forgotten.
    ConstantCacheFile(10.0f, 0.0f, 0, 3);
    shot.element->setOpticalFlowFile(KWString(lastCacheFilePath()));
    ASSERT_TRUE(shot.element->openOpticalFlowCacheFile());
    EXPECT_FALSE(shot.element->hasTriedOpticalFlowCacheFile());
}

TEST(QVImageElementOpticalFlow, TheFlowNeedsTheFramesOnlyAsFarAsTheVectorsReach)
{
    RetimeOpticalFlow flow(3.0f, 2.0f);
    const NBRect out = NBRectMake4i(10, 20, 30, 40);
    struct Row {
        int input, filter;
        NBRect roi;
    };
    const Row rows[] = {
        {0, 0, NBRectMake4i(7, 18, 33, 42)}, {1, 0, NBRectMake4i(7, 18, 33, 42)},
        {0, 1, NBRectMake4i(6, 17, 34, 43)}, {1, 1, NBRectMake4i(6, 17, 34, 43)},
        {2, 0, out},                         {2, 1, out},
    };
    for (const Row& row : rows) {
        flow.SetFilter(row.filter);
        const NBRect roi = flow.GetROI(nullptr, row.input, out);
        EXPECT_EQ(roi.x0, row.roi.x0) << row.input << " filter " << row.filter;
        EXPECT_EQ(roi.y0, row.roi.y0);
        EXPECT_EQ(roi.x1, row.roi.x1);
        EXPECT_EQ(roi.y1, row.roi.y1);
    }
    EXPECT_TRUE(NBRectIsNull(flow.GetROI(nullptr, 3, out)));
    for (int input = 0; input < 3; ++input)
        EXPECT_FALSE(NBRectIsNull(flow.GetDOD(nullptr, input, out))) << input;
    EXPECT_TRUE(NBRectIsNull(flow.GetDOD(nullptr, 3, out)));
    // Displacements that are no number reach nowhere.
    RetimeOpticalFlow odd(std::nanf(""), -2.0f);
    odd.SetFilter(0);
    const NBRect same = odd.GetROI(nullptr, 0, out);
    EXPECT_EQ(same.x0, out.x0);
    EXPECT_EQ(same.y1, out.y1);

    OpticalFlowXForm place;
    EXPECT_FALSE(place.SupportsEarlyConcatenation());
    EXPECT_EQ(place.IntermediateFormat(kNBFormatRGBA8), kNBFormatRGBAHalf);
    EXPECT_EQ(place.IntermediateFormat(kNBFormatRGBAFloat), kNBFormatRGBAFloat);
    EXPECT_EQ(place.IntermediateFormat(kNBFormatARGBFloat), kNBFormatARGBFloat);
}

TEST(QVImageElementOpticalFlow, AnOpenedCacheFileIsObservedUntilItIsClosed)
{
    Shot shot(false);
    ConstantCacheFile(10.0f, 0.0f, 0, 3);
    shot.element->setOpticalFlowFile(KWString(lastCacheFilePath()));
    EXPECT_FALSE(shot.element->getOpticalFlowCacheFile());
    ASSERT_TRUE(shot.element->openOpticalFlowCacheFile());
    EXPECT_TRUE(shot.element->getOpticalFlowCacheFile());
    auto& analyzer = QVOpticalFlow::Private::AnalyzerImpl::instance();
    EXPECT_TRUE(analyzer.isObserving(shot.element)) << "an open file follows the element's media and timing";
    // Open already: the same handle.
    const std::shared_ptr<QVOpticalFlow::CacheFile> open = shot.element->getOpticalFlowCacheFile();
    EXPECT_TRUE(shot.element->openOpticalFlowCacheFile());
    EXPECT_EQ(shot.element->getOpticalFlowCacheFile(), open);
    shot.element->closeOpticalFlowCacheFile();
    EXPECT_FALSE(shot.element->getOpticalFlowCacheFile());
    EXPECT_FALSE(analyzer.isObserving(shot.element));
    // Leaving optical flow closes the file too.
    shot.element->setOpticalFlowFile(KWString(lastCacheFilePath()));
    ASSERT_TRUE(shot.element->openOpticalFlowCacheFile());
    shot.element->setRetimeSamplingValue(1);
    EXPECT_FALSE(shot.element->getOpticalFlowCacheFile());
    EXPECT_FALSE(analyzer.isObserving(shot.element));
    // Selecting optical flow opens the file; the render side may then try
    // on its own.
    shot.element->setOpticalFlowFile(KWString(lastCacheFilePath()));
    shot.element->setRetimeSamplingValue(3);
    EXPECT_TRUE(shot.element->getOpticalFlowCacheFile());
    EXPECT_TRUE(analyzer.isObserving(shot.element));
    EXPECT_FALSE(shot.element->hasTriedOpticalFlowCacheFile());
    // A deleted element is no longer observed.
    QVImageElement* gone = shot.element;
    shot.scene.removeRootNode(gone);
    delete gone;
    shot.element = nullptr;
    EXPECT_FALSE(analyzer.isObserving(gone));
}

TEST(QVImageElementOpticalFlow, ANewInterpretationOfTheFootageOpensItsOwnVectors)
{
    Shot shot(false);
    ConstantCacheFile(10.0f, 0.0f, 0, 3);
    shot.element->setOpticalFlowFile(KWString(lastCacheFilePath()));
    ASSERT_TRUE(shot.element->openOpticalFlowCacheFile());
    const std::shared_ptr<QVOpticalFlow::CacheFile> first = shot.element->getOpticalFlowCacheFile();
    ASSERT_NE(shot.render(1), nullptr);
    EXPECT_EQ(shot.element->getOpticalFlowCacheFile(), first) << "the same interpretation keeps its file";
    // Another reading of the footage's alpha names other vectors: the file
    // is opened again.
    shot.footage->getInvertAlphaChannel().setValue(kCMTimeZero, 1.0);
    shot.render(1);
    const std::shared_ptr<QVOpticalFlow::CacheFile> second = shot.element->getOpticalFlowCacheFile();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    shot.render(1);
    EXPECT_EQ(shot.element->getOpticalFlowCacheFile(), second) << "and keeps it while nothing changes";
}

TEST(QVImageElementOpticalFlow, TheVectorsKeyFollowsHowTheFootageIsRead)
{
    // Two footage items of one file: the vectors converted for one are the
    // other's only while both read the file the same way.
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    auto* a = new QVFootage(nullptr, "a", 7201);
    auto* b = new QVFootage(nullptr, "b", 7202);
    scene.addRootNodeBefore(a, nullptr);
    scene.addRootNodeBefore(b, nullptr);
    const auto clip = std::make_shared<MovingBarClip>(CMTimeMake(1, 24), false);
    a->setClip(clip);
    b->setClip(clip);
    const KWString path("/tmp/movie.mv");
    EXPECT_EQ(QVImageElement::OpticalFlowVectorsKey(path, 2.0, *a), QVImageElement::OpticalFlowVectorsKey(path, 2.0, *b))
        << "the same reading shares the vectors";
    EXPECT_NE(QVImageElement::OpticalFlowVectorsKey(path, 2.0, *a), QVImageElement::OpticalFlowVectorsKey(path, 3.0, *a));
    EXPECT_NE(QVImageElement::OpticalFlowVectorsKey(path, 2.0, *a),
              QVImageElement::OpticalFlowVectorsKey(KWString("/tmp/other.mv"), 2.0, *a));

    struct Reading {
        const char* what;
        std::function<void(QVFootage&)> set;
    };
    const Reading readings[] = {
        {"the alpha inverted", [](QVFootage& f) { f.getInvertAlphaChannel().setValue(kCMTimeZero, 1.0); }},
        {"another alpha type",
         [a](QVFootage& f) {
             f.getAlphaTypeChannel().setValue(kCMTimeZero, a->getAlphaTypeChannel().getValueAsInt(kCMTimeZero) == 1 ? 2.0 : 1.0);
         }},
        {"another field order",
         [a](QVFootage& f) {
             f.getFieldDominanceChannel().setValue(kCMTimeZero,
                                                   a->getFieldDominanceChannel().getValueAsInt(kCMTimeZero) == 1 ? 2.0 : 1.0);
         }},
    };
    std::uint32_t id = 7203;
    for (const Reading& r : readings) {
        auto* c = new QVFootage(nullptr, "c", id++);
        scene.addRootNodeBefore(c, nullptr);
        c->setClip(clip);
        r.set(*c);
        EXPECT_NE(QVImageElement::OpticalFlowVectorsKey(path, 2.0, *a), QVImageElement::OpticalFlowVectorsKey(path, 2.0, *c))
            << r.what;
        r.set(*b);
        EXPECT_EQ(QVImageElement::OpticalFlowVectorsKey(path, 2.0, *b), QVImageElement::OpticalFlowVectorsKey(path, 2.0, *c))
            << r.what << " on both";
        b->getInvertAlphaChannel().setValue(kCMTimeZero, 0.0);
        b->getAlphaTypeChannel().setValue(kCMTimeZero, a->getAlphaTypeChannel().getValueAsDouble(kCMTimeZero));
        b->getFieldDominanceChannel().setValue(kCMTimeZero, a->getFieldDominanceChannel().getValueAsDouble(kCMTimeZero));
    }
}

TEST(QVImageElementOpticalFlow, OnAMediaFrameNoVectorsAreReadNorAskedFor)
{
    // Scene frame 0 lies on media frame 0: the frame itself shows, even
    // when the file holds no vectors for it, and the analysis is not asked
    // for the field.
    Shot shot(false);
    shot.footage->setClip(std::make_shared<MovingBarClip>(CMTimeMake(1, 24), false, "/media/bar-exact.mov"));
    shot.element->setOpticalFlowCacheFile(ConstantCacheFile(10.0f, 0.0f, 0, 0));
    const std::uint64_t asked = QVOpticalFlow::Analyzer::getInterestingFieldCount();
    const std::shared_ptr<KWBitmap> picture = shot.render(0);
    ASSERT_TRUE(picture);
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(grey(*picture, x, 8), x >= 8 && x < 12 ? 255 : 0) << "column " << x;
    EXPECT_EQ(QVOpticalFlow::Analyzer::getInterestingFieldCount(), asked);
    // Between two frames the missing field is asked for.
    ASSERT_TRUE(shot.render(1));
    EXPECT_EQ(QVOpticalFlow::Analyzer::getInterestingFieldCount() - asked, 1u);
}

/// As MovingBarClip's bar moving right, but frame 1 is 8 columns narrower,
/// cut evenly at both sides: its bar lies 4 columns further left in its
/// own pixels, where the whole picture shows it at the same place.
class NarrowingBarClip : public FLTestClip {
public:
    explicit NarrowingBarClip(CMTime frame) : FLTestClip(KWURL(KWString("/media/bar-narrowing.mov"))), _frame(frame)
    {
        setVideo(kWidth, kHeight, 3, frame);
    }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest&, std::shared_ptr<KWBitmap>& bitmap) override
    {
        const long n = std::lround(std::floor(KW_CMTimeDivideToFloat64(time, _frame) + 1e-9));
        const int width = n == 1 ? kWidth - 8 : kWidth, cut = (kWidth - width) / 2;
        auto frame = std::make_shared<KWBitmap>(width, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < width; ++x) {
                const int at = x + cut; // the column of the whole picture
                const bool bar = at >= 8 + 10 * n && at < 12 + 10 * n;
                unsigned char* pixel = frame->getRowAddress(y) + 4 * x;
                pixel[0] = pixel[1] = pixel[2] = bar ? 255 : 0;
                pixel[3] = 255;
            }
        bitmap = frame;
        return 0;
    }

private:
    CMTime _frame;
};

TEST(QVImageElementOpticalFlow, TheSecondFrameIsMovedIntoTheFirstFramesPixels)
{
    // Frame 1 comes 8 columns narrower, placed by its own pixel transform;
    // moved into frame 0's pixels its bar lies where the vectors lead, so
    // the in-between at w = 0.8 is the bar at columns 16 to 19 at full
    // white (unmoved, frame 1 would add nothing there: 51).
    Shot shot(false);
    shot.footage->setClip(std::make_shared<NarrowingBarClip>(CMTimeMake(1, 24)));
    shot.element->setOpticalFlowCacheFile(ConstantCacheFile(10.0f, 0.0f, 0, 3));
    const std::shared_ptr<KWBitmap> picture = shot.render(1);
    ASSERT_TRUE(picture);
    for (int x = 0; x < kWidth; ++x)
        EXPECT_NEAR(grey(*picture, x, 8), x >= 16 && x < 20 ? 255 : 0, 1) << "column " << x;
}

} // namespace qvimageelementopticalflowtest
