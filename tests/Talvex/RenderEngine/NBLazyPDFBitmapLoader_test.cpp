// Resolution-independent pages drawn late: the page rectangle and its
// domain, the size limits of the drawing and of the visible part, one
// drawing however many tile threads ask, both roads' pixels, and a loader
// without a page drawing nothing.

#include "../../Vantrix/VxNodeTestSupport.h"
#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/NBLazyPDFBitmapLoader.h>
#include <Talvex/RenderEngine/QVPDFRender.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <paramlink/QVChannelBool.h>
#include <footloom/FLResult.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <pictora/RSNimbrel.h>

#include <support/GLTestContext.h>
#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nblazypdfbitmaploadertest {

using namespace vxnodetest;

constexpr int kBackground[3] = {230, 204, 51};
constexpr int kBand[3] = {26, 77, 204};

/// A clip that shows another clip's pictures, denying it has the layer
/// asked for while `layerGone` is set (the footage then refuses to prepare
/// the request), and notes each frame request.
class FlakyClip : public FLClip {
public:
    explicit FlakyClip(std::shared_ptr<FLClip> inner) : FLClip(inner->getURL()), _inner(std::move(inner)) {}

    bool layerGone = false;
    int framesAsked = 0;
    bool lastSecondRenderFlag = false;
    FLFrameRequest lastRequest;

    std::string getFormatName() const override { return _inner->getFormatName(); }
    std::uint32_t getPageCount() const override { return _inner->getPageCount(); }
    bool isResolutionIndependent() const override { return _inner->isResolutionIndependent(); }
    std::int32_t getVideoDescription(FLVideoDescription& description) const override
    {
        return _inner->getVideoDescription(description);
    }
    std::int32_t getLayerDescription(std::int32_t layer, FLLayerDescription& description) const override
    {
        return layerGone ? kFLErrNoSuchItem : _inner->getLayerDescription(layer, description);
    }
    CMTime getFrameDuration() const override { return _inner->getFrameDuration(); }
    CMTime getDuration() const override { return _inner->getDuration(); }
    std::string getColorSpaceDescription() const override { return _inner->getColorSpaceDescription(); }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override
    {
        ++framesAsked;
        lastSecondRenderFlag = request.secondRenderFlag;
        lastRequest = request;
        return _inner->getFrameAsBitmap(time, request, bitmap);
    }
    std::uint32_t getAudioTrackCount() const override { return 0; }
    std::int32_t getAudioDescription(std::uint32_t track, FLAudioDescription& description) const override
    {
        return _inner->getAudioDescription(track, description);
    }
    std::string getAudioChannelName(std::uint32_t track, std::uint32_t channel) const override
    {
        return _inner->getAudioChannelName(track, channel);
    }
    std::uint32_t getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t channel) const override
    {
        return _inner->getAudioChannelSpeakerPosition(track, channel);
    }

private:
    std::shared_ptr<FLClip> _inner;
};

/// A scene with an element showing one 40 x 20 page: background corners,
/// the band through the centre. With `flaky`, the page comes through a
/// FlakyClip left there.
struct Document {
    qvnodetest::NodeTestScene scene{nullptr, CMTimeMake(1, 25)};
    QVFootage* footage = nullptr;
    QVImageElement* element = nullptr;
    std::string folder;

    explicit Document(bool bind = true, std::shared_ptr<FlakyClip>* flaky = nullptr)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nblazypdf-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        pdffixture::Page page;
        page.width = 40;
        page.height = 20;
        for (int k = 0; k < 3; ++k) {
            page.background[k] = kBackground[k] / 255.0;
            page.band[k] = kBand[k] / 255.0;
        }
        const std::string path = folder + "/page.pdf";
        std::ofstream(path, std::ios::binary) << pdffixture::document({page});
        std::shared_ptr<FLClip> clip;
        std::string reason;
        EXPECT_EQ(FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(path)), clip, nullptr, true, &reason),
                  kFLNoErr)
            << reason;
        footage = new QVFootage(nullptr, "document", 7201);
        scene.addRootNodeBefore(footage, nullptr);
        if (flaky && clip) {
            *flaky = std::make_shared<FlakyClip>(clip);
            clip = *flaky;
        }
        footage->setClip(clip);
        element = new QVImageElement(nullptr, "page", 7202);
        scene.addRootNodeBefore(element, nullptr);
        if (bind)
            element->setFootage(footage, false, 0);
    }
    ~Document()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    /// A loader of the page at the scale, centred on the origin.
    NBRef<NBLazyPDFBitmapLoader> loader(double scale)
    {
        QVRenderParams params;
        NBRef<NBLazyPDFBitmapLoader> l =
            NBMakeRef<NBLazyPDFBitmapLoader>(element, params, KWColorSpaceCache::sRGB());
        l->setPDFSize(40, 20);
        KWMatrix44Tmpl<double> m;
        m[0][0] = m[1][1] = scale;
        l->setPixelTransform(m);
        return l;
    }
};

void expectColour(const NBVec4f& v, const int (&rgb)[3], const char* what)
{
    EXPECT_NEAR(v.x * 255.0f, rgb[0], 2.0f) << what << " " << px(v);
    EXPECT_NEAR(v.y * 255.0f, rgb[1], 2.0f) << what << " " << px(v);
    EXPECT_NEAR(v.z * 255.0f, rgb[2], 2.0f) << what << " " << px(v);
    EXPECT_NEAR(v.w, 1.0f, 0.01f) << what << " " << px(v);
}

// Every pixel of a render is clear: the loader had no page to show.
void expectTransparent(const Pixels& pixels, const std::string& what = std::string())
{
    for (const NBVec4f& v : pixels.v)
        ASSERT_EQ(v.w, 0.0f) << what << px(v);
}

TEST(NBLazyPDFBitmapLoader, ThePageRectangleAndItsDomain)
{
    NBLazyPDFBitmapLoader loader(nullptr, QVRenderParams(), KWColorSpaceHandle());
    loader.setPDFSize(7, 4);
    EXPECT_EQ(loader.getPDFRect(), (std::array<std::int32_t, 4>{-4, -2, 4, 2}));
    struct Row {
        const char* what;
        double m[4][4];
        NBRect dod;
    };
    const Row rows[] = {
        {"identity", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {-4, -2, 4, 2}},
        {"scale 2, moved", {{2, 0, 0, 10.5}, {0, 2, 0, 5}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {2, 1, 19, 9}},
        {"mirrored", {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {-4, -2, 4, 2}},
        // w = 2 everywhere halves the rectangle.
        {"perspective divide", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}}, {-2, -1, 2, 1}},
    };
    for (const Row& row : rows) {
        KWMatrix44Tmpl<double> m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = row.m[r][c];
        loader.setPixelTransform(m);
        const NBRect got = loader.GetDOD(nullptr, 0, NBRectNull());
        EXPECT_EQ(got.x0, row.dod.x0) << row.what;
        EXPECT_EQ(got.y0, row.dod.y0) << row.what;
        EXPECT_EQ(got.x1, row.dod.x1) << row.what;
        EXPECT_EQ(got.y1, row.dod.y1) << row.what;
    }
    EXPECT_TRUE(NBRectIsNull(loader.GetDOD(nullptr, 1, NBRectNull()))) << "only input 0";
}

TEST(NBLazyPDFBitmapLoader, TheDrawingIsHeldToItsLimit)
{
    struct Row {
        NBRect region;
        int limit;
        double sx, sy;
        NBRect limited;
    };
    const Row rows[] = {
        {{-1000, -500, 1000, 500}, 2000, 1.0, 1.0, {-1000, -500, 1000, 500}},
        {{-3000, -500, 3000, 500}, 2000, 1.0 / 3.0, 1.0, {-1000, -500, 1000, 500}},
        {{-3000, -2000, 3000, 2000}, 3000, 0.5, 0.75, {-1500, -1500, 1500, 1500}},
        {{0, 0, 2001, 10}, 2000, 2000.0 / 2001.0, 1.0, {0, 0, 2000, 10}},
    };
    for (const Row& row : rows) {
        NBRect region = row.region;
        double sx = 0, sy = 0;
        NBLazyPDFBitmapLoader::limitRegion(region, sx, sy, row.limit);
        EXPECT_DOUBLE_EQ(sx, row.sx);
        EXPECT_DOUBLE_EQ(sy, row.sy);
        EXPECT_EQ(region.x0, row.limited.x0);
        EXPECT_EQ(region.x1, row.limited.x1);
        EXPECT_EQ(region.y0, row.limited.y0);
        EXPECT_EQ(region.y1, row.limited.y1);
        EXPECT_LE(region.x1 - region.x0, row.limit);
        EXPECT_LE(region.y1 - region.y0, row.limit);
    }
}

TEST(QVPDFRender, TheVisiblePartShrinksPassByPassToItsLimit)
{
    struct Row {
        const char* what;
        KWRect<double> bounds;
        KWRect<int> region;
        double scale;
        int limit;
        int maxPasses;
        bool shrinks;
    };
    const Row rows[] = {
        // 1500 x 1000 points at 400 %: 6000 pixels wide.
        {"400 %", {-750, -500, 1500, 1000}, {0, 0, -1, -1}, 4.0, QVPDFRender::kLimit, 10, true},
        {"400 %, high quality", {-750, -500, 1500, 1000}, {0, 0, -1, -1}, 4.0, QVPDFRender::kHighQualityLimit, 10,
         true},
        {"a view of 1000 pixels shows less", {-750, -500, 1500, 1000}, {-500, -500, 1000, 1000}, 4.0,
         QVPDFRender::kLimit, 1, false},
        {"small", {-100, -50, 200, 100}, {0, 0, -1, -1}, 2.0, QVPDFRender::kLimit, 1, false},
    };
    for (const Row& row : rows) {
        double sx = row.scale, sy = row.scale;
        const int passes = QVPDFRender::limitScale(row.bounds, row.region, sx, sy, row.limit);
        EXPECT_LE(passes, row.maxPasses) << row.what;
        EXPECT_GE(passes, 1) << row.what;
        EXPECT_EQ(sx < row.scale, row.shrinks) << row.what;
        const bool bounded = row.region.width >= 0;
        double visible = std::trunc(row.bounds.width * sx), tall = std::trunc(row.bounds.height * sy);
        if (bounded) {
            visible = std::min(visible, static_cast<double>(row.region.width));
            tall = std::min(tall, static_cast<double>(row.region.height));
        }
        EXPECT_LE(visible, row.limit) << row.what;
        EXPECT_LE(tall, row.limit) << row.what;
        if (row.shrinks) {
            EXPECT_GE(visible, row.limit - 2) << row.what << ": shrunk no further than it must";
        }
    }
}

TEST(NBLazyPDFBitmapLoader, FourTileThreadsDrawThePageOnce)
{
    Document document;
    NBRef<NBLazyPDFBitmapLoader> loader = document.loader(2.0);
    EXPECT_EQ(loader->getRasterCount(), 0) << "nothing is drawn before pixels are asked for";
    // Four threads each render a quarter (80 x 40 domain at (-40, -20)).
    const NBRect quarters[4] = {{-40, -20, 0, 0}, {0, -20, 40, 0}, {-40, 0, 0, 20}, {0, 0, 40, 20}};
    std::vector<NBVec4f> out[4];
    std::vector<std::thread> threads;
    // All four ask at once: none starts before every thread is ready.
    std::latch ready(4);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            out[i].resize(40 * 20);
            ready.arrive_and_wait();
            NBTile tile;
            tile.rect = quarters[i];
            tile.output = out[i].data();
            tile.outputStride = 40;
            EXPECT_EQ(loader->RenderTile(&tile), 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loader->getRasterCount(), 1);
    ASSERT_TRUE(loader->GetBitmap());
    const NBRect b = loader->GetBitmap()->GetRect();
    EXPECT_EQ(b.x1 - b.x0, 80);
    EXPECT_EQ(b.y1 - b.y0, 40);
    // Corners of the page are its background; the centre lies in the band.
    expectColour(out[0][1 * 40 + 1], kBackground, "bottom left");
    expectColour(out[3][18 * 40 + 38], kBackground, "top right");
    expectColour(out[3][0], kBand, "centre");
}

TEST(NBLazyPDFBitmapLoader, ADomainBeyondTheLimitIsDrawnSmallerAndReadScaled)
{
    Document document;
    NBRef<NBLazyPDFBitmapLoader> loader = document.loader(100.0); // 4000 x 2000 pixels
    const Pixels cpu = renderPixelsCPU(loader.get(), NBRect{-2000, -1000, 2000, 1000});
    EXPECT_EQ(loader->getRasterCount(), 1);
    ASSERT_TRUE(loader->GetBitmap());
    const NBRect b = loader->GetBitmap()->GetRect();
    EXPECT_LE(b.x1 - b.x0, NBLazyPDFBitmapLoader::kLimit);
    EXPECT_LE(b.y1 - b.y0, NBLazyPDFBitmapLoader::kLimit);
    expectColour(cpu.at(-1990, -990), kBackground, "bottom left");
    expectColour(cpu.at(1990, 990), kBackground, "top right");
    expectColour(cpu.at(0, 0), kBand, "centre");
}

TEST(NBLazyPDFBitmapLoader, WithoutAPageItDrawsNothing)
{
    // An element without footage gives no page: the loader stays empty and
    // transparent, and does not try again.
    Document document(false);
    NBRef<NBLazyPDFBitmapLoader> loader = document.loader(1.0);
    const Pixels cpu = renderPixelsCPU(loader.get(), NBRect{-20, -10, 20, 10});
    EXPECT_FALSE(loader->hasPage());
    ASSERT_NO_FATAL_FAILURE(expectTransparent(cpu));
    renderPixelsCPU(loader.get(), NBRect{-20, -10, 20, 10});
    EXPECT_EQ(loader->getRasterCount(), 1);
}

TEST(NBLazyPDFBitmapLoader, ADrawingThatFailsIsTriedAgainByTheNextRequest)
{
    // The first drawing fails (the media lacks the layer for a moment):
    // that request stays transparent, the next one draws the page, and
    // later ones reuse it.
    std::shared_ptr<FlakyClip> clip;
    Document document(true, &clip);
    ASSERT_TRUE(clip);
    NBRef<NBLazyPDFBitmapLoader> loader = document.loader(1.0);
    const int placeholder = clip->framesAsked;
    clip->layerGone = true;
    const Pixels first = renderPixelsCPU(loader.get(), NBRect{-20, -10, 20, 10});
    clip->layerGone = false;
    EXPECT_EQ(loader->getRasterCount(), 1);
    EXPECT_EQ(clip->framesAsked, placeholder);
    EXPECT_FALSE(loader->hasPage());
    ASSERT_NO_FATAL_FAILURE(expectTransparent(first));
    const Pixels second = renderPixelsCPU(loader.get(), NBRect{-20, -10, 20, 10});
    EXPECT_EQ(loader->getRasterCount(), 2);
    EXPECT_EQ(clip->framesAsked, placeholder + 1);
    ASSERT_TRUE(loader->hasPage());
    expectColour(second.at(-19, -9), kBackground, "bottom left");
    expectColour(second.at(0, 0), kBand, "centre");
    renderPixelsCPU(loader.get(), NBRect{-20, -10, 20, 10});
    EXPECT_EQ(loader->getRasterCount(), 2) << "a drawn page is not drawn again";
}

TEST(NBLazyPDFBitmapLoader, APageThatNeverDrawsIsTriedAFewTimesAtMost)
{
    std::shared_ptr<FlakyClip> clip;
    Document document(true, &clip);
    ASSERT_TRUE(clip);
    NBRef<NBLazyPDFBitmapLoader> loader = document.loader(1.0);
    const int placeholder = clip->framesAsked;
    clip->layerGone = true;
    for (int pass = 0; pass < NBLazyPDFBitmapLoader::kMaxFailedDraws + 3; ++pass) {
        const Pixels cpu = renderPixelsCPU(loader.get(), NBRect{-20, -10, 20, 10});
        ASSERT_NO_FATAL_FAILURE(expectTransparent(cpu, "pass " + std::to_string(pass) + " "));
    }
    EXPECT_FALSE(loader->hasPage());
    EXPECT_EQ(loader->getRasterCount(), NBLazyPDFBitmapLoader::kMaxFailedDraws);
    EXPECT_EQ(clip->framesAsked, placeholder);
}

TEST(NBLazyPDFBitmapLoader, ThePageIsAskedForWithTheFrameRequestSwitchOn)
{
    // The loader's own parameters leave the switch off; the drawing turns
    // it on, and the footage's request carries it to the clip.
    std::shared_ptr<FlakyClip> clip;
    Document document(true, &clip);
    ASSERT_TRUE(clip);
    NBRef<NBLazyPDFBitmapLoader> loader = document.loader(1.0);
    const int placeholder = clip->framesAsked;
    loader->RenderPDF();
    ASSERT_TRUE(loader->hasPage());
    ASSERT_EQ(clip->framesAsked, placeholder + 1);
    EXPECT_TRUE(clip->lastSecondRenderFlag);
}

TEST(NBLazyPDFBitmapLoader, ItStartsWithThePageAtItsOwnSizeAsAnEmptyPlaceholder)
{
    // A new loader asks the element once for the page at no size, with the
    // identity transform and the frame-request switch on: the 40 x 20 page
    // at its own size. It holds that bitmap behind an empty rectangle, in
    // the bitmap's format, and still needs drawing; the first drawing
    // replaces it by the page over its domain.
    std::shared_ptr<FlakyClip> clip;
    Document document(true, &clip);
    ASSERT_TRUE(clip);
    QVRenderParams params;
    params.setWidth(300);
    params.setHeight(200);
    NBRef<NBLazyPDFBitmapLoader> loader =
        NBMakeRef<NBLazyPDFBitmapLoader>(document.element, params, KWColorSpaceCache::sRGB());
    EXPECT_EQ(clip->framesAsked, 1);
    EXPECT_TRUE(clip->lastSecondRenderFlag);
    EXPECT_EQ(clip->lastRequest.requestedWidth, 0u);
    EXPECT_EQ(clip->lastRequest.requestedHeight, 0u);
    EXPECT_EQ(clip->lastRequest.transform[0], 1.0);
    EXPECT_EQ(clip->lastRequest.transform[4], 1.0);
    const std::shared_ptr<const KWBitmap> placeholder = loader->getPage();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->getWidth(), 40);
    EXPECT_EQ(placeholder->getHeight(), 20);
    const NBBitmap* base = loader->GetBitmap();
    ASSERT_TRUE(base);
    const NBRect r = base->GetRect();
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(base->GetFormat(), RSNimbrel::makeFormat(placeholder->getChannelOrder()));
    EXPECT_EQ(base->GetData(), placeholder->getData());
    EXPECT_TRUE(loader->getNeedsRender());
    EXPECT_FALSE(loader->hasPage());
    EXPECT_EQ(loader->getRasterCount(), 0);

    // The placeholder draws nothing; the first request draws the page.
    loader->setPDFSize(40, 20);
    KWMatrix44Tmpl<double> m;
    m[0][0] = m[1][1] = 2.0;
    loader->setPixelTransform(m);
    const Pixels cpu = renderPixelsCPU(loader.get(), NBRect{-40, -20, 40, 20});
    EXPECT_EQ(clip->framesAsked, 2);
    EXPECT_FALSE(loader->getNeedsRender());
    ASSERT_TRUE(loader->hasPage());
    ASSERT_NE(loader->getPage(), placeholder);
    EXPECT_EQ(loader->getPage()->getWidth(), 80);
    EXPECT_EQ(loader->getPage()->getHeight(), 40);
    const NBRect drawn = loader->GetBitmap()->GetRect();
    EXPECT_EQ(drawn.x0, -40);
    EXPECT_EQ(drawn.y0, -20);
    EXPECT_EQ(drawn.x1, 40);
    EXPECT_EQ(drawn.y1, 20);
    expectColour(cpu.at(-39, -19), kBackground, "bottom left");
    expectColour(cpu.at(0, 0), kBand, "centre");

    // Without footage the element gives no bitmap: no placeholder.
    Document none(false);
    NBRef<NBLazyPDFBitmapLoader> empty =
        NBMakeRef<NBLazyPDFBitmapLoader>(none.element, params, KWColorSpaceCache::sRGB());
    EXPECT_FALSE(empty->getPage());
    EXPECT_FALSE(empty->GetBitmap());
    EXPECT_TRUE(empty->getNeedsRender());
}

TEST(NBLazyPDFBitmapLoader, ABitmapFilledInBecomesItsPixelsOverTheRectangle)
{
    Document document(false);
    NBRef<NBLazyPDFBitmapLoader> loader = document.loader(1.0);
    struct Case {
        KWPixelFormat::ChannelOrder order;
        bool taken;
    } cases[] = {{KWPixelFormat::kRGBA8, true}, {KWPixelFormat::kRGBAFloat, true}, {KWPixelFormat::kGrayAlphaFloat, false}};
    for (const Case& c : cases) {
        std::shared_ptr<KWBitmap> bitmap = KWCreateBitmap(4, 2, c.order, KWColorSpaceCache::sRGB(), true);
        const NBBitmap* before = loader->GetBitmap();
        EXPECT_EQ(loader->fillPlaceHolder(bitmap, NBRect{-2, -1, 2, 1}), c.taken) << int(c.order);
        if (!c.taken) {
            EXPECT_EQ(loader->GetBitmap(), before) << int(c.order);
            continue;
        }
        ASSERT_TRUE(loader->GetBitmap()) << int(c.order);
        const NBRect r = loader->GetBitmap()->GetRect();
        EXPECT_EQ(r.x0, -2);
        EXPECT_EQ(r.y0, -1);
        EXPECT_EQ(r.x1, 2);
        EXPECT_EQ(r.y1, 1);
        EXPECT_TRUE(loader->hasPage());
    }
    EXPECT_FALSE(loader->fillPlaceHolder(nullptr, NBRect{0, 0, 1, 1}));
}

TEST(QVPDFRender, ThePageIsDrawnAtTheScaleOfItsPixelTransform)
{
    // The element hands the renderer a page source for its document; the
    // source draws at the pixel transform's own scale (not that scale times
    // the element's again), or at the fixed resolution when the media asks.
    Document document;
    QVRenderParams params;
    QVRenderGraphState state;
    KWPtr<VxImageSource> source = document.element->makeRenderImageSource(params, state, false);
    ASSERT_TRUE(dynamic_cast<QVPDFRender*>(source.get()));
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    struct Row {
        const char* what;
        bool fixed;
        double scaleX, scaleY, angle;
        double wantX, wantY;
    };
    const Row rows[] = {
        {"4x", false, 4.0, 4.0, 0.0, 4.0, 4.0},
        {"2 x 0.5, turned 30 degrees", false, 2.0, 0.5, 30.0, 2.0, 0.5},
        {"fixed resolution 80 x 20 over 40 x 20", true, 4.0, 4.0, 0.0, 2.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        document.footage->getFixedResolutionChannel().setValue(kCMTimeZero, row.fixed ? 1.0 : 0.0);
        if (row.fixed)
            document.footage->setFixedResolution(80, 20, kCMTimeZero);
        EXPECT_EQ(source->pixelTransformSupport(parameters), row.fixed ? 0 : 6);
        VxAgent agent(parameters, false);
        const double a = row.angle * M_PI / 180.0;
        KWMatrix44Tmpl<double> m;
        m[0][0] = row.scaleX * std::cos(a);
        m[1][0] = row.scaleX * std::sin(a);
        m[0][1] = -row.scaleY * std::sin(a);
        m[1][1] = row.scaleY * std::cos(a);
        m[0][3] = 7.0;
        source->fixPixelTransform(agent, &m, parameters);
        EXPECT_NEAR(std::hypot(m[0][0], m[1][0]), row.wantX, 1e-9);
        EXPECT_NEAR(std::hypot(m[0][1], m[1][1]), row.wantY, 1e-9);
        if (!row.fixed) {
            EXPECT_NEAR(m[1][0], 0.0, 1e-12) << "a pure scale";
            EXPECT_NEAR(m[0][3], 0.0, 1e-12) << "a pure scale";
        }
    }
    // Other footage keeps the element's own source.
    Document none(false);
    EXPECT_FALSE(dynamic_cast<QVPDFRender*>(none.element->makeRenderImageSource(params, state, false).get()));
}

// A render at a fixed scale (a shadow pass) takes no pixel transform from
// the page source either: the source asks for none, and the transform it is
// handed comes back as the identity, whatever the page's own scale.
TEST(QVPDFRender, AFixedScaleRenderTakesNoPixelTransform)
{
    Document document;
    QVRenderParams params;
    QVRenderGraphState state;
    KWPtr<VxImageSource> source = document.element->makeRenderImageSource(params, state, false);
    ASSERT_TRUE(dynamic_cast<QVPDFRender*>(source.get()));
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    parameters.fixedScale = true;
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed resolution" : "resolution independent");
        document.footage->getFixedResolutionChannel().setValue(kCMTimeZero, fixed ? 1.0 : 0.0);
        if (fixed)
            document.footage->setFixedResolution(80, 20, kCMTimeZero);
        EXPECT_EQ(source->pixelTransformSupport(parameters), 0);
        VxAgent agent(parameters, false);
        KWMatrix44Tmpl<double> m;
        m[0][0] = 4.0;
        m[1][1] = 3.0;
        m[0][3] = 7.0;
        source->fixPixelTransform(agent, &m, parameters);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m[r][c], r == c ? 1.0 : 0.0) << r << "," << c;
    }
}

TEST(QVPDFRender, TheBoundaryIsTheWholePageTheSourceDraws)
{
    // The page source draws the whole 40 x 20 page centred on the origin;
    // the element's crop is applied by the source that wraps it, so a
    // cropped element's source still answers the page, not the cropped
    // bounds (which would crop twice).
    Document document;
    document.element->setCrop(true);
    document.element->getCropChannel().setValue(kCMTimeZero, 5, 3, 2, 4);
    QVRenderParams params;
    QVRenderGraphState state;
    KWPtr<VxImageSource> source = document.element->makeRenderImageSource(params, state, false);
    ASSERT_TRUE(dynamic_cast<QVPDFRender*>(source.get()));
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    VxAgent agent(parameters, false);
    KWRect<double> boundary(0.0, 0.0, -1.0, -1.0);
    EXPECT_TRUE(source->getBoundary(agent, &boundary));
    EXPECT_DOUBLE_EQ(boundary.x, -20.0);
    EXPECT_DOUBLE_EQ(boundary.y, -10.0);
    EXPECT_DOUBLE_EQ(boundary.width, 40.0);
    EXPECT_DOUBLE_EQ(boundary.height, 20.0);
    KWRect<double> cropped(0.0, 0.0, -1.0, -1.0);
    document.element->getBounds(&cropped, params.state);
    EXPECT_DOUBLE_EQ(cropped.width, 32.0) << "the element's own bounds are cropped";
    EXPECT_DOUBLE_EQ(cropped.height, 14.0) << "the element's own bounds are cropped";
}

TEST(QVPDFRender, AViewOfThePageIsDrawnAtItsLargestScaleAndItsLimitInThePagesPixels)
{
    // The 40 x 20 page under a region of interest. In perspective the page
    // is drawn at the largest local scale of the part the region shows (the
    // near side, x = 20, where w = 0.8: 1/w² along x, tilted by the corner's
    // y, and 1/w along y), not at the transform's columns (1). Turned 45
    // degrees at 100x, a 1900-pixel view needs 1900·√2 pixels of the page
    // across, so the scale shrinks until that part is at most 1950 a side:
    // about 72.6 along x and 97.5 along y (the page is 2000 high there).
    Document document;
    document.footage->getFixedResolutionChannel().setValue(kCMTimeZero, 0.0);
    QVRenderParams params;
    QVRenderGraphState state;
    KWPtr<VxImageSource> source = document.element->makeRenderImageSource(params, state, false);
    ASSERT_TRUE(source);
    VxRenderParameters parameters(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    struct Row {
        const char* what;
        KWMatrix44Tmpl<double> m;
        KWRect<int> roi;
        double wantX, wantY, tolerance;
    };
    KWMatrix44Tmpl<double> perspective;
    perspective[3][0] = -0.01;
    const double c = std::cos(M_PI / 4.0), s = std::sin(M_PI / 4.0);
    KWMatrix44Tmpl<double> turned;
    turned[0][0] = 100.0 * c;
    turned[0][1] = -100.0 * s;
    turned[1][0] = 100.0 * s;
    turned[1][1] = 100.0 * c;
    KWMatrix44Tmpl<double> straight;
    straight[0][0] = straight[1][1] = 100.0;
    const Row rows[] = {
        {"perspective", perspective, KWRect<int>(-50, -50, 100, 100), 1.5625 * std::sqrt(1.01), 1.25, 1e-6},
        {"perspective, no region", perspective, KWRect<int>(0, 0, -1, -1), 1.0, 1.0, 1e-9},
        {"turned, a 1900-pixel view", turned, KWRect<int>(-950, -950, 1900, 1900), 72.6, 97.5, 0.2},
        {"straight, a 1900-pixel view", straight, KWRect<int>(-950, -950, 1900, 1900), 100.0, 100.0, 1e-9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VxAgent agent(parameters, false);
        agent.clientROISet = row.roi.width >= 0;
        agent.clientROI = row.roi;
        KWMatrix44Tmpl<double> m = row.m;
        source->fixPixelTransform(agent, &m, parameters);
        EXPECT_NEAR(m[0][0], row.wantX, row.tolerance);
        EXPECT_NEAR(m[1][1], row.wantY, row.tolerance);
        EXPECT_EQ(m[1][0], 0.0) << "a pure scale";
        EXPECT_EQ(m[3][0], 0.0) << "a pure scale";
    }
}

class NBLazyPDFBitmapLoaderGL : public plexa::test::GLContextTest {};

TEST_F(NBLazyPDFBitmapLoaderGL, ThePageRoadAgreesWithTheTileRoad)
{
    Document document;
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    for (double scale : {2.0, 100.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const NBRect r = scale == 2.0 ? NBRect{-40, -20, 40, 20} : NBRect{-300, -200, 300, 200};
        NBRef<NBLazyPDFBitmapLoader> onGPU = document.loader(scale);
        NBRef<NBLazyPDFBitmapLoader> onCPU = document.loader(scale);
        const Pixels gpu = renderPixels(gl.get(), onGPU.get(), r);
        const Pixels cpu = renderPixelsCPU(onCPU.get(), r);
        EXPECT_EQ(onGPU->getRasterCount(), 1);
        EXPECT_LE(maxDifference(gpu, cpu), 2.0f / 255.0f);
        expectColour(gpu.at(0, 0), kBand, "centre");
    }
}

} // namespace nblazypdfbitmaploadertest
