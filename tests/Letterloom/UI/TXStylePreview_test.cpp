// The text style presets: the synchronous preview renderer (GL, against the
// export render of the same temporary layer), the names the save writes
// under, the preview cache and its version gate, the menu icon files, the
// preview row's render jobs (held and answered by hand, also after the row
// is gone), applying a preset and reset.
//
// The styles come from samples/text/styles.plxn. The reference of the GL
// check is made here, not stored: the same "Ag" layer in a document of the
// test's own, rendered through the export's parameters framed by the
// layer's bounds, as `plexa render` renders one object.

#include "../TextLayerFixture.h"
#include "support/GoldenImage.h"
#include "support/LibraryRoots.h"

#include <Letterloom/UI/QFBackgroundRenderPreviewManager.h>
#include <Letterloom/UI/TXLibraryPresetsButton.h>
#include <Letterloom/UI/TXLibraryPresetsCell.h>
#include <Letterloom/UI/TXLibraryPresetsSavePanel.h>
#include <Letterloom/UI/TXStylePreviewController.h>
#include <Letterloom/UI/TXUIComponentRegistration.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <nimbrel/core/NBRef.h>
#include <paneline/QVControllerClasses.h>
#include <runtime/NotificationCenter.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <rasterine/Context.h>
#include <pictora/RSNBRenderQueue.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBBackgroundLoad.h>
#include <reelbase/RBBackgroundTask.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// PLEXA_TEST_DATA_DIR is the anchor, and the samples folder lies two levels above it.
// lexically_normal folds the ".." parts as text, without looking at the disk: "/r/tests/data"
// becomes "/r/samples/text/styles.plxn". A missing sample therefore shows only when the path is
// opened.
std::string txspSample(const char* name)
{
    return std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR) + "/../../samples/text/" + name)
        .lexically_normal()
        .string();
}

/// The checksum of a PNG chunk (type and data).
std::uint32_t txspCrc(const unsigned char* data, std::size_t size)
{
    // PNG's CRC-32 starts with every bit set and is inverted at the end. Both steps are part of
    // the sum, so a reader that checks chunk sums would reject the padded file if either were
    // dropped.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Bits are taken lowest first. 0u - (crc & 1u) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is mixed in without a branch: a register of 1 becomes
        // 0xEDB88320, a register of 2 becomes 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/// A PNG of width × height opaque white pixels padded with a private
/// ancillary chunk to exactly `total` bytes.
std::vector<unsigned char> txspPaddedPNG(int width, int height, std::size_t total)
{
    // An evenly white picture compresses to very little, which leaves room for the padding chunk.
    // The caller must ask for a total of at least the encoded size plus 12 bytes, because the
    // padding below is an unsigned difference.
    KWBitmap bitmap(width, height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < height; ++y)
        std::fill_n(bitmap.getRowAddress(y), static_cast<std::size_t>(width) * 4, 0xFF);
    std::vector<unsigned char> png = KWImageIO::encodePNG(bitmap);
    // The 12 bytes are the new chunk's own frame: 4 for the length, 4 for the type and 4 for the
    // checksum. If the encoded picture takes 300 bytes and total is 4000, the padding is 3688, and
    // 300 + 12 + 3688 gives 4000 again.
    const std::size_t padding = total - png.size() - 12;
    std::vector<unsigned char> chunk;
    // The length goes first, highest byte first, and counts the data alone, without type or
    // checksum. A padding of 3688 (0x0E68) is written as 00 00 0E 68.
    for (int i = 3; i >= 0; --i)
        chunk.push_back(static_cast<unsigned char>((padding >> (8 * i)) & 0xFF));
    // The case of the letters carries meaning in PNG: a small first letter marks the chunk as
    // ancillary, a small second one as private, and the third must be a capital. Decoders skip an
    // ancillary chunk they don't know, so the pixels read back as if it were absent.
    const char type[4] = {'p', 'l', 'X', 'a'};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), padding, 0);
    // The checksum covers type and data but not the length, hence the start at byte 4 and a size 4
    // shorter.
    const std::uint32_t crc = txspCrc(chunk.data() + 4, chunk.size() - 4);
    for (int i = 3; i >= 0; --i)
        chunk.push_back(static_cast<unsigned char>((crc >> (8 * i)) & 0xFF));
    // Before the last chunk (IEND, 12 bytes).
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

// Errors are not reported here; the callers see them when they measure or read the file. The
// stream closes when the function returns, so the file is complete by then. The folder must exist
// already, since an output stream creates files but no folders.
void txspWrite(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Width and height are pixels, and scale tells how many of them make a point: 80 × 40 at scale 2
// is an image of 40 × 20 points. The value fills all three colour channels, with full alpha.
ui::Image txspImage(int width, int height, double scale, unsigned char value)
{
    ui::Image image(width, height, scale);
    image.fill(value, value, value, 255);
    return image;
}

// Each test runs against process-wide state: the main loop, the log sink, the library's root
// paths, the library module and the shared preview cache. The constructor points all of it at a
// folder of the test's own, and the destructor takes it down in an order that lets pending renders
// and posted work finish while the document still exists.
class TXStylePreviewTest : public txtest::TextLayerFixture {
protected:
    TXStylePreviewTest()
    {
        _app.noUI = true;
        // Work posted to the main loop now waits until a test calls loop.runUntilIdle(). The tests
        // use this to look at the state between the posting of an answer and its arrival, and to
        // close a row in that gap.
        rt::MainLoop::install(&loop);
        // setSink hands back the sink that was installed before; it is kept for the destructor.
        // Until then log messages are dropped.
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        TXRegisterTextInspectorComponents();
        // Process id and test name together keep tests that run at the same time in separate
        // folders. The folder is emptied first, because an earlier process with the same id may
        // have left files in it.
        home = std::filesystem::temp_directory_path() /
               ("txstylepreview-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        // The user's root is the one the tests save into. The other three point at folders that
        // aren't created here, so the library lists nothing but what a test puts there itself; the
        // separator test fills the machine-wide one by hand. The roots are joined as strings,
        // hence the closing slash.
        QVLibraryEntry::kUserRootPath = (home / "library").string() + "/";
        QVLibraryEntry::kPreTollanUserRootPath = (home / "none-legacy").string() + "/";
        QVLibraryEntry::kGlobalRootPath = (home / "none-global").string() + "/";
        QVLibraryEntry::kAppBundleRootPath = (home / "none-bundle").string() + "/";
        // Both calls come after the roots are changed, so that neither presets listed earlier nor
        // a preview cache read earlier in this process carries over into the test.
        QVLibraryModule::cleanup();
        TXLibraryPresetsCell::resetSharedCache();
    }
    ~TXStylePreviewTest() override
    {
        // The enqueue function goes first: the tests install lambdas that capture their local
        // variables by reference, and those variables are gone by the time this destructor runs.
        TXStylePreviewController::setDefaultEnqueueFunction(nullptr);
        // Render jobs are waited for before the loop is run, since a job's answer is delivered
        // through the loop. In the opposite order an answer could arrive after the last run and be
        // left over. Both steps need the project, which is still open here.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        // The undo actions are dropped while the document they were recorded on exists, and the
        // application forgets the document before the project is destroyed, so that it isn't left
        // with a dangling current document.
        if (project)
            project->getDocument()->getUndoManager()->removeAllActions();
        _app.setCurrentDoc(nullptr);
        project.reset();
        // Anything that closing the project posts to the main loop is run now, while the loop is
        // still installed.
        loop.runUntilIdle();
        QVLibraryModule::cleanup();
        TXLibraryPresetsCell::resetSharedCache();
        std::filesystem::remove_all(home);
        rt::Log::setSink(sink);
        // Uninstalled last, because the steps above still use the loop. The loop itself is a
        // member and is destroyed right after this body, so the process must not keep pointing at
        // it.
        rt::MainLoop::install(nullptr);
    }

    /// The styles sample, opened as a project with an undo manager.
    std::vector<TXTextInput*> openStyles()
    {
        // The layers are returned as plain pointers into the document, which project keeps open
        // until the destructor. A failed read is only an EXPECT, because a function that returns a
        // value can't use ASSERT; that is why each caller goes on with
        // ASSERT_FALSE(layers.empty()).
        project = std::make_unique<QVObjCDocument>();
        std::string why;
        EXPECT_TRUE(project->readFromURL(txspSample("styles.plxn"), kQVProjectTypeIdentifier, &why)) << why;
        _app.setCurrentDoc(project->getDocument());
        return textLayers(*project->getDocument());
    }

    // The style is shared with the layer, not copied, so a change made through it is an edit of
    // the document. The list must not be empty. After a preset has been applied the tests ask
    // again instead of reusing an earlier pointer, as the layer may by then hold other style
    // objects.
    static std::shared_ptr<TXTextStyle> firstStyle(TXTextLayout& layer) { return layer.getStyleList().front(); }
    // Only the direct children of the style's root are searched, by channel ID. The result is null
    // when none matches, and it belongs to the style.
    static QVChannelBase* previewChannel(TXTextStyle& style)
    {
        for (QVChannelBase* child : style.getRootChannel()->getChildren())
            if (child->getID() == TXTextStyle::kStylePreviewID)
                return child;
        return nullptr;
    }

    // Declared before project and so destroyed after it, as members go in reverse order.
    rt::ManualLoop loop;
    rt::Log::Sink sink;
    plexatest::LibraryRoots roots;
    std::filesystem::path home;
    std::unique_ptr<QVObjCDocument> project;
};

} // namespace

// The two pictures can only agree while both sides render with the same size, scale, quality and
// antialiasing. A change to how the preview is rendered has to be repeated in the reference built
// here, or the comparison fails.
TEST_F(TXStylePreviewTest, TheAgPreviewFitsIn512PixelsAndIsTheExportRenderOfTheSameLayer)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    const std::shared_ptr<TXTextStyle> style = firstStyle(*layers.front());

    // At resolution 8 the 96-point "Ag" would pass 512 pixels: the renderer
    // lowers the resolution so that its larger side is 512.
    auto copy = std::make_shared<TXTextStyle>(*style, nullptr, 2);
    std::shared_ptr<KWBitmap> preview = TXLibraryPresetsSavePanel::getPreviewBitmap(KWString("Ag"), 8.0, copy, nullptr);
    ASSERT_TRUE(preview);
    EXPECT_LE(preview->getWidth(), 512);
    EXPECT_LE(preview->getHeight(), 512);
    // A larger side of exactly 512 shows that the limit set the resolution. The two checks before
    // it would also pass for a picture of a few pixels.
    EXPECT_EQ(std::max(preview->getWidth(), preview->getHeight()), 512);

    // The reference: the same layer in a document of this test's own,
    // through the export's parameters at the same resolution.
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    scene.setRenderManager(new QVRenderManager(&scene));
    TXTextInput* layer = TXTextInput::create(KWString(""), QVChannelBase::nextID());
    layer->setText(kCMTimeZero, KWString("Ag"));
    layer->didFinishInitializing(true);
    scene.addNode(layer, KWString(""), 0, false, nullptr);
    // The reference gets a copy of its own, so nothing the preview renderer did to the copy it was
    // given can leak into it.
    auto same = std::make_shared<TXTextStyle>(*style, nullptr, 2);
    same->getSizeChannel().setValue(kCMTimeZero, 96.0);
    same->setPreviewStyle(true);
    same->setCopyFlags(TXTextStyle::kCopyAll);
    // The sample's style may carry a scale; both axes are put to 1 so that the size of 96 alone
    // decides how large the letters are. This happens before the bounds are measured, which depend
    // on it.
    same->getScaleChannel().getX().setValue(kCMTimeZero, 1.0);
    same->getScaleChannel().getY().setValue(kCMTimeZero, 1.0);
    layer->setStyle(same);
    // The rectangle starts with negative sides, meaning empty. If getImageBounds left it
    // untouched, the assertion on the width would stop the test before the divisions below.
    KWRect<double> bounds(0, 0, -1, -1);
    layer->getImageBounds(&bounds, QVRenderState());
    ASSERT_GT(bounds.width, 0);
    // The smaller of the two ratios is the largest scale at which both sides stay within 512.
    // Bounds of 128 × 100 give min(4, 5.12) = 4 and so a picture of 512 × 400 pixels.
    const double r = std::min(512.0 / bounds.width, 512.0 / bounds.height);
    QVRenderParams params;
    VxRenderingTechnology technology;
    technology.setSharpText(false);
    QVFillExportRenderParams(document, kCMTimeZero, -1, false, static_cast<float>(r), static_cast<float>(r), 1,
                             KWColorSpaceCache::sRGB(), scene.getWorkingColorSpace(),
                             KWImageAttributes::kImageTypeBitmap, technology, 0, params);
    // These settings follow the call that fills the parameters from the document; made before it,
    // they could be overwritten by it.
    params.setCamera(KWPtr<VxCamera>());
    params.setBackgroundMode(0);
    params.setMotionBlur(false);
    params.setTextRenderQuality(6);
    params.setDoHighQualityResampling(true);
    params.setDo3DIntersectionAntialiasing(false);
    // Framed as the command frames one object: by its bounds.
    params.state.useNodeBounds = true;
    // Width and height are in the layer's units, while the region of interest is in pixels and so
    // includes the resolution. Both are rounded up, so that a fractional edge isn't cut off.
    // Bounds of 128 × 100.25 at resolution 4 give 128 × 101 here and a region of 512 × 401.
    params.setWidth(static_cast<int>(std::ceil(bounds.width)));
    params.setHeight(static_cast<int>(std::ceil(bounds.height)));
    params.setROI(KWRect<int>(0, 0, static_cast<int>(std::ceil(bounds.width * r)),
                              static_cast<int>(std::ceil(bounds.height * r))));
    GLRenderer renderer;
    ASSERT_EQ(renderer.render(layer, params), GLRenderer::kSucceeded);
    std::shared_ptr<KWBitmap> rendered = params.getRenderedImage() ? params.getRenderedImage()->toBitmap() : nullptr;
    ASSERT_TRUE(rendered);
    KWBitmap reference(rendered->getWidth(), rendered->getHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                       true);
    // The renderer chooses the format and colour space of its result. It is brought to sRGB with
    // four bytes per pixel first, as the comparison goes channel by channel.
    copyWithColorSpaceConversion(*rendered, reference);
    // The export path hands the bottom row first (the command writes its
    // files so); previews are images, top row first.
    reference.flip();
    ASSERT_EQ(reference.getWidth(), preview->getWidth());
    ASSERT_EQ(reference.getHeight(), preview->getHeight());
    // One channel of one pixel beyond the tolerance is enough to fail, and the message names its
    // place. The sizes are asserted before this, because pictures of different sizes can't be
    // compared pixel by pixel.
    const plexa::test::ImageDifference difference = plexa::test::imageDifference(*preview, reference);
    EXPECT_LE(difference.worst, plexa::test::kGoldenWorstChannel)
        << "at " << difference.worstX << ", " << difference.worstY;
    // Something was drawn, inside the picture.
    int inked = 0;
    // Two blank pictures would match each other perfectly, so the preview must also have more than
    // a twentieth of its pixels with some alpha. For 512 × 400 pixels that is more than 10240.
    for (int y = 0; y < preview->getHeight(); ++y)
        for (int x = 0; x < preview->getWidth(); ++x)
            inked += preview->getRowAddress(y)[4 * x + 3] > 0 ? 1 : 0;
    EXPECT_GT(inked, preview->getWidth() * preview->getHeight() / 20);
    // PLEXA_TEST_SHOTS=<folder> keeps the preview and the reference to look
    // at, over grey.
    if (const char* out = std::getenv("PLEXA_TEST_SHOTS"))
        for (const auto& [picture, name] : {std::pair<const KWBitmap*, const char*>{preview.get(), "preview"},
                                            std::pair<const KWBitmap*, const char*>{&reference, "reference"}}) {
            KWBitmap grey(picture->getWidth(), picture->getHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                          false);
            for (int y = 0; y < grey.getHeight(); ++y)
                for (int x = 0; x < grey.getWidth(); ++x) {
                    // Colour already multiplied by alpha is laid over a grey of 64. A transparent
                    // pixel gives 64 and an opaque one keeps its colour; with colour 128 and alpha
                    // 128 the result is 128 + 64 * 127 / 255 = 159. The sum fits a byte because
                    // such a colour is not larger than its alpha.
                    const unsigned char* p = picture->getRowAddress(y) + 4 * x;
                    unsigned char* q = grey.getRowAddress(y) + 4 * x;
                    for (int c = 0; c < 3; ++c)
                        q[c] = static_cast<unsigned char>(p[c] + 64 * (255 - p[3]) / 255);
                    q[3] = 255;
                }
            KWImageIO::writePNG(grey, KWURL(KWString(std::string(out) + "/style-" + name + "-Ag.png")));
        }
    // An empty text has no bounds: nothing, and no division by zero.
    auto empty = std::make_shared<TXTextStyle>(*style, nullptr, 2);
    EXPECT_FALSE(TXLibraryPresetsSavePanel::getPreviewBitmap(KWString(""), 0.5, empty, nullptr));
    // Both start at 7, so the zeros expected below show that the call wrote them even though it
    // returned no image.
    unsigned w = 7, h = 7;
    EXPECT_TRUE(TXLibraryPresetsSavePanel::getPreviewImage(KWString(""), 0.5, &w, &h, empty, nullptr).isNull());
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    auto measured = std::make_shared<TXTextStyle>(*style, nullptr, 2);
    EXPECT_EQ(TXLibraryPresetsSavePanel::getResolution(KWString(""), measured), 0.0);
    const double fits = TXLibraryPresetsSavePanel::getResolution(KWString("Ag"), measured);
    EXPECT_GT(fits, 0.0);
    EXPECT_LE(fits, 1.0);
}

TEST_F(TXStylePreviewTest, TypedNamesAreMadeSafeBeforeTheMenuPreviewIsWritten)
{
    struct Case {
        const char* typed;
        const char* safe; // null: refused
    };
    // A slash, colon or tab inside a name turns into a space. A leading dot is not repaired but
    // refused, which covers "..", "../x" and ".hidden", and so is a name with nothing in it but
    // separators, such as "//".
    for (const Case& c : {Case{"Title", "Title"}, Case{"a/b", "a b"}, Case{"a:b", "a b"}, Case{"../x", nullptr},
                          Case{"..", nullptr}, Case{".", nullptr}, Case{".hidden", nullptr}, Case{"", nullptr},
                          Case{"//", nullptr}, Case{"Tab\tName", "Tab Name"}}) {
        // A refused name comes back as no value. Where a safe name is expected, value_or puts "-"
        // in its place, so that a wrong refusal shows as a failed comparison instead of an
        // exception.
        const std::optional<std::string> safe = TXLibraryPresetsSavePanel::safePresetName(c.typed);
        if (c.safe)
            EXPECT_EQ(safe.value_or("-"), c.safe) << c.typed;
        else
            EXPECT_FALSE(safe.has_value()) << c.typed;
    }

    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    const std::shared_ptr<TXTextStyle> style = firstStyle(*layers.front());
    ASSERT_TRUE(QVLibraryModule::canSavePreset(QVLibraryModule::kTextStyleType, "Title"));
    const std::string folder = QVLibraryModule::getUserPathForPresetType(QVLibraryModule::kTextStyleType).value_or("");
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(TXLibraryPresetsSavePanel::saveStylePreview(std::make_shared<TXTextStyle>(*style, nullptr, 2), "Title",
                                                            0.5, nullptr));
    const std::string menu = folder + "/Title_menu.png";
    ASSERT_TRUE(std::filesystem::exists(menu));
    std::shared_ptr<KWBitmap> written = KWImageIO::readPNG(KWURL(KWString(menu)));
    ASSERT_TRUE(written);
    EXPECT_GT(written->getWidth(), 0);
    EXPECT_LE(written->getWidth(), 512);
    // The image writer puts "png" in place of a path's extension.
    struct Path {
        const char* given;
        const char* written;
    };
    // What follows the last dot counts as the extension, unless that dot begins the name.
    // "v1.2_menu" therefore loses ".2_menu" and becomes "v1.png", while ".dotted" has no extension
    // and gets one added. A caller whose name contains a dot must add ".png" itself to keep the
    // whole name.
    for (const Path& p : {Path{"Copy_menu.png", "Copy_menu.png"}, Path{"Shot.jpg", "Shot.png"}, Path{"Plain", "Plain.png"},
                          Path{"v1.2_menu", "v1.png"}, Path{".dotted", ".dotted.png"}}) {
        EXPECT_TRUE(TXLibraryPresetsSavePanel::saveCGImage(*written, folder + "/" + p.given)) << p.given;
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + p.written)) << p.given;
        // The writer may leave no ".part" file beside the finished picture.
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + p.written + ".part")) << p.given;
    }
    // A missing folder makes the write fail; the writer doesn't create it.
    EXPECT_FALSE(TXLibraryPresetsSavePanel::saveCGImage(*written, folder + "/missing-folder/x.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing-folder"));
    // Crafted names write nothing, inside the folder or outside it.
    for (const char* crafted : {"../Escaped", "sub/../../Escaped", ".Escaped", ".."})
        EXPECT_FALSE(TXLibraryPresetsSavePanel::saveStylePreview(std::make_shared<TXTextStyle>(*style, nullptr, 2),
                                                                 crafted, 0.5, nullptr))
            << crafted;
    // Both "../Escaped" and "sub/../../Escaped" lead to this folder, one level above the presets,
    // so a single check covers the two spellings.
    const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    EXPECT_FALSE(std::filesystem::exists(parent / "Escaped_menu.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/.Escaped_menu.png"));

    // The panel refuses a crafted name as typed and offers a safe one.
    TXLibraryPresetsSavePanel::openWithFactoryBase(style.get(), QVLibraryModule::kTextStyleType);
    // saveNotify saves the item given to openWithFactoryBase, so the panel must be opened first. A
    // refusal leaves the panel open with its item: the second save below works without opening it
    // again. Only the successful save clears saveItem().
    const TXLibraryPresetsSavePanel::SaveOutcome refused = TXLibraryPresetsSavePanel::shared().saveNotify("../x");
    EXPECT_TRUE(refused.refused);
    EXPECT_FALSE(refused.saved);
    // The proposal has to pass the same check as a typed name, or accepting it would lead to
    // another refusal.
    EXPECT_TRUE(!refused.proposedName.empty() && TXLibraryPresetsSavePanel::safePresetName(refused.proposedName))
        << refused.proposedName;
    EXPECT_FALSE(std::filesystem::exists(parent / "x.plxn"));

    // A name as typed saves the preset, its icon size and its menu preview.
    const TXLibraryPresetsSavePanel::SaveOutcome saved = TXLibraryPresetsSavePanel::shared().saveNotify("Saved Style");
    EXPECT_TRUE(saved.saved);
    EXPECT_TRUE(saved.menuPreviewWritten);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Saved Style_menu.png"));
    // The panel was given the layer's own style and not a copy, so the measured preview size can
    // be read back from it. It is in points, while the icon file has two pixels for each.
    EXPECT_GT(style->getPreviewWidth(), 0u);
    EXPECT_GT(style->getPreviewHeight(), 0u);
    // The icon beside the preset: a square as wide as the preview's larger
    // side (in pixels at scale 2), the preview at its bottom.
    std::shared_ptr<KWBitmap> icon = KWImageIO::readPNG(KWURL(KWString(folder + "/Saved Style.png")));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->getWidth(), icon->getHeight());
    const unsigned larger = std::max(style->getPreviewWidth(), style->getPreviewHeight());
    // A preview of 100 × 40 points gives an icon of 200 × 200 pixels, in which the picture takes
    // the lower 80 rows and the upper 120 stay empty. One pixel of tolerance allows for rounding.
    EXPECT_NEAR(icon->getWidth(), 2.0 * larger, 1.0);
    const auto alphaAt = [&](int x, int y) { return icon->getRowAddress(y)[4 * x + 3]; };
    // Only the longer side fills the square, so the empty edge depends on the shape: the top row
    // for a wide preview, the last column for a tall one. A preview that is itself square has no
    // empty edge, and neither branch looks at it.
    if (style->getPreviewHeight() < style->getPreviewWidth()) {
        int inked = 0;
        for (int x = 0; x < icon->getWidth(); ++x)
            inked += alphaAt(x, 0) != 0;
        EXPECT_EQ(inked, 0) << "the square's top row lies above the preview";
    } else if (style->getPreviewWidth() < style->getPreviewHeight()) {
        int inked = 0;
        for (int y = 0; y < icon->getHeight(); ++y)
            inked += alphaAt(icon->getWidth() - 1, y) != 0;
        EXPECT_EQ(inked, 0) << "the square's last column lies right of the preview";
    }
    EXPECT_EQ(TXLibraryPresetsSavePanel::shared().saveItem(), nullptr) << "the panel closed";
}

TEST_F(TXStylePreviewTest, TheCacheReadsBackWhatItWritesAndRefusesOlderOrDamagedFiles)
{
    TXStylePreviewCache cache;
    // cacheAtPath applies the version gate while reading. 1.2.3 lies on the accepted side, which
    // the round trip needs; 0.9.9 is used further down for the refused side.
    cache.version = "1.2.3";
    cache.images["Basic.plxn"] = {40, 20, txspImage(80, 40, 2.0, 200)};
    cache.images["Title.plxn"] = {30, 10, txspImage(60, 20, 2.0, 90)};
    const std::string path = (home / "cache" / TXLibraryPresetsCell::kCacheFileName).string();
    // The "cache" folder doesn't exist yet, as the fixture makes only its parent. writeCache has
    // to create it.
    ASSERT_TRUE(TXLibraryPresetsCell::writeCache(cache, path));
    std::optional<TXStylePreviewCache> read = TXLibraryPresetsCell::cacheAtPath(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, "1.2.3");
    ASSERT_EQ(read->images.size(), 2u);
    for (const auto& [name, entry] : cache.images) {
        const auto& back = read->images.at(name);
        EXPECT_EQ(back.width, entry.width) << name;
        EXPECT_EQ(back.height, entry.height) << name;
        EXPECT_EQ(back.image.pixelWidth(), entry.image.pixelWidth()) << name;
        // The size in points must survive as well as the pixels: 80 pixels that came back at scale
        // 1 would be 80 points wide, not 40. The pixel compared after this tells the two entries
        // apart, since one is filled with 200 and the other with 90.
        EXPECT_EQ(back.image.size().width, entry.width) << name;
        EXPECT_EQ(back.image.pixel(3, 3), entry.image.pixel(3, 3)) << name;
    }

    // The version gate: three components, missing ones 0.
    const int minimum[3] = {3, 4, 5};
    struct Gate {
        const char* version;
        bool accepted;
    };
    // Components are compared as numbers, from left to right. "3.5" counts as 3.5.0 and passes
    // 3.4.5 at the second component, "3.4" counts as 3.4.0 and fails at the third, and "10.0.0"
    // passes although it would sort before "3.4.5" as text. Letters don't pass.
    for (const Gate& g : {Gate{"3.4.4", false}, Gate{"3.4.5", true}, Gate{"4.0.0", true}, Gate{"3.5", true},
                          Gate{"3.4", false}, Gate{"3", false}, Gate{"", false}, Gate{"10.0.0", true},
                          Gate{"x.y.z", false}})
        EXPECT_EQ(TXLibraryPresetsCell::isAcceptedVersion(g.version, minimum), g.accepted) << g.version;
    TXStylePreviewCache old = cache;
    old.version = "0.9.9";
    // The same path is written over with an archive that is intact apart from its version, so a
    // refusal can only come from the gate.
    ASSERT_TRUE(TXLibraryPresetsCell::writeCache(old, path));
    EXPECT_FALSE(TXLibraryPresetsCell::cacheAtPath(path));

    // Damaged archives are refused whole: every cut, a wrong magic.
    const std::string bytes = TXLibraryPresetsCell::archive(cache);
    // The cuts are taken at every seventh length, beginning with the empty string. Each one is
    // shorter than the archive, so at least its last byte is missing.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_FALSE(TXLibraryPresetsCell::unarchive(bytes.substr(0, cut))) << cut;
    std::string wrong = bytes;
    wrong[0] = 'Q';
    EXPECT_FALSE(TXLibraryPresetsCell::unarchive(wrong));
    // One byte too many is refused like one too few: reading must end exactly where the archive
    // does.
    std::string longer = bytes + "x";
    EXPECT_FALSE(TXLibraryPresetsCell::unarchive(longer));
    // The untouched bytes still load, which shows that the refusals above were caused by the
    // damage.
    EXPECT_TRUE(TXLibraryPresetsCell::unarchive(bytes));

    // The process's cache: the user's file when it passes the gate, else an
    // empty one.
    TXLibraryPresetsCell::resetSharedCache();
    // Which side holds depends on the file at userCachePath(), so the check is an implication: a
    // shared cache that has images requires a file there that reads and passes the gate.
    EXPECT_TRUE(TXLibraryPresetsCell::sharedCache().images.empty() ||
                TXLibraryPresetsCell::cacheAtPath(TXLibraryPresetsCell::userCachePath()));
}

TEST_F(TXStylePreviewTest, MenuIconFilesAreReadUpTo999999BytesAndShownAtHalfSizeAtMost96PointsHigh)
{
    const std::string exact = (home / "Exact_menu.png").string();
    // The pixels are the same on both sides of the limit and only the padding differs, so the
    // file's size alone decides: 999999 bytes are read, 1000000 are refused.
    txspWrite(exact, txspPaddedPNG(40, 400, 999999));
    ASSERT_EQ(std::filesystem::file_size(exact), 999999u);
    std::optional<TXStylePreviewCache::Entry> icon = TXLibraryPresetsCell::readMenuIcon(exact);
    ASSERT_TRUE(icon);
    EXPECT_DOUBLE_EQ(icon->height, 96.0) << "400 pixels: 200 points at half size, then 96";
    // Half of 40 × 400 pixels is 20 × 200 points. Bringing 200 down to 96 is a factor of 0.48, and
    // the width follows it from 20 to 9.6.
    EXPECT_DOUBLE_EQ(icon->width, 40.0 * 96.0 / 400.0);
    const std::string over = (home / "Over_menu.png").string();
    txspWrite(over, txspPaddedPNG(40, 400, 1000000));
    EXPECT_FALSE(TXLibraryPresetsCell::readMenuIcon(over));
    const std::string small = (home / "Small_menu.png").string();
    txspWrite(small, txspPaddedPNG(60, 20, 4000));
    icon = TXLibraryPresetsCell::readMenuIcon(small);
    ASSERT_TRUE(icon);
    // 60 × 20 pixels become 30 × 10 points. That is below 96, and a small icon isn't enlarged to
    // reach it.
    EXPECT_DOUBLE_EQ(icon->width, 30.0);
    EXPECT_DOUBLE_EQ(icon->height, 10.0);
    const std::string junk = (home / "Junk_menu.png").string();
    // A hundred equal bytes are well within the size limit but are no PNG, so this refusal comes
    // from decoding.
    txspWrite(junk, std::vector<unsigned char>(100, 0x41));
    EXPECT_FALSE(TXLibraryPresetsCell::readMenuIcon(junk));
    // "_menu.png" replaces the preset's own extension; the dot in the folder's name is left alone.
    EXPECT_EQ(TXLibraryPresetsCell::menuIconPath("/p/Text Styles.localized/Title.plxn"),
              "/p/Text Styles.localized/Title_menu.png");
}

TEST_F(TXStylePreviewTest, PreviewJobsAreGatedByTheStateHashAndAnsweredOnlyToALiveRow)
{
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    const std::shared_ptr<TXTextStyle> style = firstStyle(*layers.front());
    std::vector<NBRef<QVNBBuilderJob>> held;
    TXStylePreviewController::setDefaultEnqueueFunction([&](QVNBBuilderJob& job) {
        // The reference keeps the job alive after the enqueue call has returned. Nothing renders
        // it, so it stays unanswered until the test answers or cancels it.
        held.emplace_back(&job);
        return 0;
    });
    auto row = std::make_unique<TXStylePreviewController>(previewChannel(*style), nullptr, false);
    ASSERT_EQ(held.size(), 1u) << "the row renders when it is made";
    ASSERT_NE(row->renderJobID(), 0u);
    {
        const QVRenderParams& params = held.back()->getParams();
        EXPECT_EQ(params.getImageAttr().bitsPerChannel, 8);
        EXPECT_EQ(params.getImageAttr().channelOrder, KWPixelFormat::kRGBA8);
        EXPECT_LE(params.getResolution().x, 0.5);
        EXPECT_LE(params.getWidth(), 512);
        EXPECT_LE(params.getHeight(), 512);
    }
    // The hash was cleared at the end of construction: the next update
    // renders again; one more without a change does not.
    row->update();
    ASSERT_EQ(held.size(), 2u);
    row->update();
    EXPECT_EQ(held.size(), 2u);
    // A new size changes the style's state hash, and that is what lets the third job through where
    // the update before it made none.
    style->getSizeChannel().setValue(kCMTimeZero, style->getSizeChannel().getValueAsDouble(kCMTimeZero) + 5.0);
    row->update();
    EXPECT_EQ(held.size(), 3u);

    // A live row: the answer is fitted and shown, the job forgotten.
    auto answer = [&](QVNBBuilderJob& job, TXStylePreviewController* controller, int width, int height) {
        // The lambda builds what a finished render delivers: a picture with the job's userData.
        // The row isn't touched; its client is returned beside the result so that the test decides
        // when the answer arrives.
        auto result = std::make_shared<QVRenderResult>();
        auto bitmap = KWCreateBitmap(width, height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
        for (int y = 0; y < height; ++y)
            std::fill_n(bitmap->getRowAddress(y), static_cast<std::size_t>(width) * 4, 0x80);
        result->image = bitmap;
        result->userData = job.userData;
        // userData moves from the job to the result and may be answered once. Clearing it in the
        // job is what makes the loop at the end of the test pass over jobs that were already
        // answered.
        job.userData = nullptr;
        // The client is held by a counted pointer of its own, so the answer can still be delivered
        // after the row has been destroyed.
        KWPtr<QVRenderClient> client = controller ? controller->renderClient() : KWPtr<QVRenderClient>();
        return std::make_pair(result, client);
    };
    auto [result, client] = answer(*held.back(), row.get(), 200, 60);
    held.pop_back();
    client->renderNodeFinished(nullptr, &result);
    // The answer is shown on the main loop and not inside renderNodeFinished, so the loop must run
    // before the cell is looked at.
    loop.runUntilIdle();
    TXLibraryPresetsCell& cell = row->presetsButton()->presetsCell();
    ASSERT_FALSE(cell.previewImage().isNull());
    EXPECT_DOUBLE_EQ(cell.imageSize().width, 100.0) << "scale 2: points are half the pixels";
    EXPECT_DOUBLE_EQ(cell.imageSize().height, 30.0);
    EXPECT_EQ(row->renderJobID(), 0u);

    // A row gone while its job runs: the job completes later into nothing;
    // its document is let go on the main loop. The jobs cancelled by newer
    // renders answer the same way.
    style->getSizeChannel().setValue(kCMTimeZero, style->getSizeChannel().getValueAsDouble(kCMTimeZero) + 5.0);
    row->update();
    // Two unanswered jobs are left from the earlier updates, as the third was answered and
    // removed; the new one makes three again.
    ASSERT_EQ(held.size(), 3u);
    // Taken before the row goes, because afterwards nobody could hand out the client that the
    // remaining jobs need for their cancellation.
    KWPtr<QVRenderClient> kept = row->renderClient();
    auto [late, lateClient] = answer(*held.back(), row.get(), 20, 20);
    row.reset();
    lateClient->renderNodeFinished(nullptr, &late);
    loop.runUntilIdle();
    for (NBRef<QVNBBuilderJob>& job : held)
        if (void* data = job->userData) {
            // Each completion has to reach the client once, finished or cancelled, because it
            // holds the document made for the preview and lets it go only when answered. The
            // pointer is cleared before the call, so that the job no longer refers to a completion
            // that has been handed over.
            job->userData = nullptr;
            kept->renderNodeCancelled(nullptr, data);
        }
    held.clear();
    loop.runUntilIdle();
    // Reaching this point is the result: the late answer and the cancellations found no row, and
    // nothing crashed.
    SUCCEED();
}

TEST_F(TXStylePreviewTest, APresetChangesEveryAssociatedLayerWithOneUndoStepEachAndResetTurnsTheExtrasOff)
{
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    // Two more layers beside the sample's, one edited with it.
    QVScene& scene = *project->getDocument()->getScene();
    for (const char* text : {"Second", "Preset"}) {
        TXTextInput* added = TXTextInput::create(KWString(text), 0);
        added->setText(kCMTimeZero, KWString(text));
        scene.addRootNode(added);
        layers.push_back(added);
    }
    // The source layer gets a face colour of its own, so finding that colour in the other two
    // layers later shows that the preset carried it there.
    firstStyle(*layers[2])->getColorChannel(TXTextStyle::kFace)->setColor(kCMTimeZero, KWColor(0.9f, 0.2f, 0.1f, KWColorSpaceCache::sRGB()));
    TXStylePreviewController::setDefaultEnqueueFunction([](QVNBBuilderJob&) { return 1; });
    const std::shared_ptr<TXTextStyle> own = firstStyle(*layers[0]);
    const std::shared_ptr<TXTextStyle> other = firstStyle(*layers[1]);
    const std::shared_ptr<TXTextStyle> preset = firstStyle(*layers[2]);
    auto row = std::make_unique<TXStylePreviewController>(previewChannel(*own), nullptr, false);
    // The row is made for the first layer's style and the second layer's is tied to it. A preset
    // loaded into the row is then applied to both.
    row->addOrResetAssociatedChannel(previewChannel(*other), true, true);
    layers[0]->setSelection(1, 3);

    // A preset saved with every attribute ("Save All").
    auto presetStyle = std::make_shared<TXTextStyle>(*preset, nullptr, 2);
    presetStyle->setCopyFlags(TXTextStyle::kCopyAll);
    QVPasteList list;
    list.append(new QVPasteEntry(presetStyle.get(), presetStyle->getSerializer(), nullptr, KWString(), KWString(), 0));
    rt::UndoManager& undo = *project->getDocument()->getUndoManager();
    // Preparing the layers may have recorded steps of its own. With the stack empty, the count and
    // the action name below speak of the preset alone.
    undo.removeAllActions();
    const std::size_t before = undo.undoCount();
    // No material selected in the own style: the preset's load selects its
    // facet selection's material again.
    ASSERT_FALSE(own->getMaterials().empty());
    // With every material deselected beforehand, a selected one after the load can only be the
    // load's doing.
    for (std::uint32_t i = 0; i < own->getMaterials().size(); ++i)
        own->deselectMaterialAtIndex(i);
    ASSERT_TRUE(own->selectedMaterials().empty());
    row->loadPreset(list, 1);
    // No user event ends inside a test, so the group that collects the event's undo steps is
    // closed by hand before they are counted.
    undo.closeEventGroup();
    // The styles left without a selected material select their front's.
    EXPECT_FALSE(firstStyle(*layers[0])->selectedMaterials().empty());
    EXPECT_EQ(undo.undoCount(), before + 2) << "one step per layer";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString(KWString("Undo Load Preset")).toUTF8());
    EXPECT_EQ(layers[0]->getSelectionRange(), (TXSelectionRange{1, 3})) << "the own layer's selection is kept";
    const int face = TXTextStyle::kFace;
    // The own layer's selected characters and the other layer's typing
    // style take the preset (a preset dropped on a layer without a
    // selection sets the style new text is typed in).
    auto styleAt = [](TXTextLayout& layer, std::uint32_t offset) {
        // The range is one character long, so the answer is the style at that offset. Null stands
        // for no style there, and the loop below asserts on it before reading the colour.
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        layer.getStylesInRange(styles, KWRange{offset, 1});
        return styles.empty() ? nullptr : styles.front();
    };
    for (const std::shared_ptr<TXTextStyle>& now : {styleAt(*layers[0], 1), layers[1]->getCurrentStyleForInsertion()}) {
        ASSERT_TRUE(now);
        const KWColor got = now->getColorChannel(face)->getColor(kCMTimeZero);
        const KWColor want = presetStyle->getColorChannel(face)->getColor(kCMTimeZero);
        EXPECT_NEAR(got.getRed(), want.getRed(), 1e-6);
        EXPECT_NEAR(got.getGreen(), want.getGreen(), 1e-6);
        EXPECT_NEAR(got.getBlue(), want.getBlue(), 1e-6);
    }
    // Reset: outline, glow and drop shadow off, the face on, the preview
    // name kept.
    const KWString name = firstStyle(*layers[0])->getPresetName();
    // The three extras are switched on first. If they were off already, the checks after the reset
    // would pass without it having done anything.
    for (int index : {TXTextStyle::kOutline, TXTextStyle::kGlow, TXTextStyle::kDropShadow})
        firstStyle(*layers[0])->getAttributeFolder(index)->enable(true, false);
    row->resetChannel(nullptr);
    for (int index : {TXTextStyle::kOutline, TXTextStyle::kGlow, TXTextStyle::kDropShadow})
        EXPECT_FALSE(firstStyle(*layers[0])->getAttributeFolder(index)->isEnabled()) << index;
    EXPECT_TRUE(firstStyle(*layers[0])->getAttributeFolder(face)->isEnabled());
    EXPECT_EQ(firstStyle(*layers[0])->getPresetName(), name);
    EXPECT_EQ(QVControllerClasses::classNameForChannel(previewChannel(*own)), "TXStylePreviewController");

    // Asking the inspector to build its material rows anew: one material-list
    // notification, without an object.
    std::vector<void*> told;
    // The observer writes into told by reference, so it is removed as soon as the call under test
    // has returned.
    const rt::NotificationCenter::ObserverToken token = rt::NotificationCenter::defaultCenter().addObserver(
        QVMaterialAddRemoveNotification, nullptr, [&](const rt::Notification& n) { told.push_back(n.object); });
    row->notifyPlexaInspectorToRebuild();
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    // The expected vector has one element, which is null; it is not empty. It stands for exactly
    // one notification that named no object.
    EXPECT_EQ(told, std::vector<void*>{nullptr});
}

// Making the preview's copy of the style disturbs neither the user's renders
// nor the scene's locking: both switches are off for the copy and put back
// as they were after it; the preview's own scene computes no locking.
TEST_F(TXStylePreviewTest, ThePreviewCopyLeavesTheUsersRenderAndLockingSwitchesAsTheyWere)
{
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    const std::shared_ptr<TXTextStyle> style = firstStyle(*layers.front());
    std::vector<NBRef<QVNBBuilderJob>> held;
    QVDocument& document = *project->getDocument();
    QVScene& scene = *document.getScene();
    std::vector<std::pair<bool, bool>> seenWhileEnqueued;
    // The enqueue function serves as a probe. It is called from within update(), after the
    // switches were changed and before they are put back, so it sees the values in force while the
    // preview is prepared.
    TXStylePreviewController::setDefaultEnqueueFunction([&](QVNBBuilderJob& job) {
        held.emplace_back(&job);
        seenWhileEnqueued.emplace_back(document.getRendersUndisturbed(), scene.getLockDependenciesEnabled());
        return 0;
    });
    auto row = std::make_unique<TXStylePreviewController>(previewChannel(*style), nullptr, false);
    struct Case {
        bool undisturbed;
        bool locking;
    };
    // The starting values differ from case to case because the old values must return, not fixed
    // ones. Code that reset the switches to false and true would pass the first case and fail the
    // other two.
    for (const Case& c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        document.setRendersUndisturbed(c.undisturbed);
        scene.setLockDependenciesEnabled(c.locking);
        // The row already rendered once when it was made, and the probe noted that too. Clearing
        // the list lets the assertion below count this update alone.
        seenWhileEnqueued.clear();
        style->getSizeChannel().setValue(kCMTimeZero, style->getSizeChannel().getValueAsDouble(kCMTimeZero) + 1.0);
        row->update();
        ASSERT_EQ(seenWhileEnqueued.size(), 1u);
        EXPECT_EQ(seenWhileEnqueued.front(), std::make_pair(true, false)) << "off while the copy is made";
        EXPECT_EQ(document.getRendersUndisturbed(), c.undisturbed);
        EXPECT_EQ(scene.getLockDependenciesEnabled(), c.locking);
        // userData has no type of its own, so the cast relies on the controller attaching a
        // TXStylePreviewCompletion to each of its jobs. The job is still unanswered, so the
        // completion and its document are alive here.
        auto* completion = static_cast<TXStylePreviewCompletion*>(held.back()->userData);
        ASSERT_NE(completion, nullptr);
        ASSERT_NE(completion->document(), nullptr);
        EXPECT_FALSE(completion->document()->getScene()->getLockDependenciesEnabled());
    }
    document.setRendersUndisturbed(false);
    scene.setLockDependenciesEnabled(true);
    KWPtr<QVRenderClient> kept = row->renderClient();
    row.reset();
    // Four jobs are waiting by now, one from making the row and one for each case. None was
    // answered, so all are cancelled through the kept client to release their documents.
    for (NBRef<QVNBBuilderJob>& job : held)
        if (void* data = job->userData) {
            job->userData = nullptr;
            kept->renderNodeCancelled(nullptr, data);
        }
    held.clear();
    loop.runUntilIdle();
}

// The presets of the user's own library folder come last in their level,
// after a separator; a level of user presets alone starts with one (after
// the separator that ends the save items).
TEST_F(TXStylePreviewTest, ThePresetsOfTheUsersFolderComeLastAfterASeparator)
{
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    const std::shared_ptr<TXTextStyle> style = firstStyle(*layers.front());
    TXStylePreviewController::setDefaultEnqueueFunction([](QVNBBuilderJob&) { return 1; });
    TXLibraryPresetsSavePanel::openWithFactoryBase(style.get(), QVLibraryModule::kTextStyleType);
    ASSERT_TRUE(TXLibraryPresetsSavePanel::shared().saveNotify("Mine").saved);
    auto row = std::make_unique<TXStylePreviewController>(previewChannel(*style), nullptr, false);
    TXLibraryPresetsCell& cell = row->presetsButton()->presetsCell();
    const auto tail = [&](std::size_t n) {
        // The menu is written down as words: "-" for a separator, the preset's file name looked up
        // through its tag, and "command" for the rest. "?" would mean a preset item whose tag
        // leads to no name. Only the last n are returned, or all of them when the menu is shorter.
        std::vector<std::string> kinds;
        for (const auto& item : cell.menu()->items())
            kinds.push_back(item->isSeparator()             ? "-"
                            : item->command() == "preset" ? cell.nameForTag(item->tag()).value_or("?")
                                                          : "command");
        return kinds.size() < n ? kinds : std::vector<std::string>(kinds.end() - static_cast<long>(n), kinds.end());
    };
    // The menu is built at this call and is read only afterwards. tail asks the cell for its menu
    // each time, so it also follows the second build further down.
    cell.menuWillPopUp();
    ASSERT_NE(cell.menu(), nullptr);
    EXPECT_EQ(tail(4), (std::vector<std::string>{"command", "-", "-", "Mine.plxl"}));

    // A preset of the machine-wide folder stands before the separator.
    const std::string user = QVLibraryModule::getUserPathForPresetType(QVLibraryModule::kTextStyleType).value_or("");
    ASSERT_FALSE(user.empty());
    const std::filesystem::path global = std::filesystem::path(QVLibraryEntry::kGlobalRootPath) / "Text Styles.localized";
    std::filesystem::create_directories(global);
    // A copy of a preset that was really saved is used, under another name, so the library finds a
    // valid file in the machine-wide folder.
    std::filesystem::copy_file(user + "/Mine.plxl", global / "Shipped.plxl");
    // The file was put there behind the library's back. Its listing is dropped so that the next
    // menu reads the folders again.
    QVLibraryModule::cleanup();
    cell.menuWillPopUp();
    ASSERT_NE(cell.menu(), nullptr);
    EXPECT_EQ(tail(5), (std::vector<std::string>{"command", "-", "Shipped.plxl", "-", "Mine.plxl"}));
    row.reset();
    loop.runUntilIdle();
}

// A preset chosen from the row's menu is applied once the menu's pass is
// over (at once inside the host); a row gone by then applies nothing.
TEST_F(TXStylePreviewTest, APresetChosenFromTheMenuIsAppliedOnTheNextPassOfTheMainLoop)
{
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    const std::shared_ptr<TXTextStyle> style = firstStyle(*layers.front());
    TXStylePreviewController::setDefaultEnqueueFunction([](QVNBBuilderJob&) { return 1; });
    TXLibraryPresetsSavePanel::openWithFactoryBase(style.get(), QVLibraryModule::kTextStyleType);
    ASSERT_TRUE(TXLibraryPresetsSavePanel::shared().saveNotify("Chosen").saved);
    // The channel's value takes the tag of the preset that was applied. Comparing the two is how
    // the cases below tell whether the choice has taken effect.
    auto* preview = dynamic_cast<QVChannel*>(previewChannel(*style));
    ASSERT_NE(preview, nullptr);
    // Inside the host the preset goes through the effect showing the layer.
    auto host = std::make_shared<HostBridgeFake>();
    // The fake host and its effect stay in place for the whole test. What the cases vary is
    // _app.hosted, which is turned on only around the choice itself.
    host->setHosted(true);
    host->setPlexaEffect(std::make_shared<RBPlexaEffectFake>());
    HostBridge::Scope scope(host);
    RBBackgroundTaskQueue queue;
    QFBackgroundRenderPreviewManager::sharedInstance().setTaskQueue(&queue);
    struct Case {
        bool hosted;
        bool rowGoesFirst;
        bool appliedAtOnce;
        bool appliedAfterThePass;
    };
    for (const Case& c : {Case{false, false, false, true}, Case{true, false, true, true}, Case{false, true, false, false}}) {
        // Back to 0, so that the tag left by the case before can't be mistaken for this one's.
        // This relies on the saved preset's tag not being 0.
        preview->setValue(kCMTimeZero, 0.0);
        auto row = std::make_unique<TXStylePreviewController>(previewChannel(*style), nullptr, false);
        TXLibraryPresetsCell& cell = row->presetsButton()->presetsCell();
        cell.menuWillPopUp();
        ASSERT_NE(cell.menu(), nullptr);
        const ui::MenuItem* chosen = nullptr;
        for (const auto& item : cell.menu()->items())
            if (item->command() == "preset")
                chosen = item.get();
        ASSERT_NE(chosen, nullptr) << "the saved preset is listed";
        // The item goes with the row's menu.
        const double tag = double(chosen->tag());
        // Preview renders read the flag: none is under way while it changes.
        queue.waitUntilAllTasksAreFinished();
        _app.hosted = c.hosted;
        cell.chooseItem(*chosen);
        queue.waitUntilAllTasksAreFinished();
        _app.hosted = false;
        EXPECT_EQ(preview->getValueAsDouble(kCMTimeZero) == tag, c.appliedAtOnce) << c.hosted;
        // The row is destroyed between the choice and the pass of the loop that would apply it, so
        // the value must still be 0 after the loop has run.
        if (c.rowGoesFirst)
            row.reset();
        loop.runUntilIdle();
        EXPECT_EQ(preview->getValueAsDouble(kCMTimeZero) == tag, c.appliedAfterThePass)
            << c.hosted << c.rowGoesFirst;
        row.reset();
        queue.waitUntilAllTasksAreFinished();
        loop.runUntilIdle();
    }
    // The shared manager was given a pointer to the queue in this function. It is released here,
    // before the queue goes out of scope.
    TXStylePreviewController::willTerminate();
}

// The face: the background of the button's state, and the preview at its
// own size when it fits (7 points from the left, centred), else scaled in
// single precision to clear the arrow's 20 points.
TEST(TXLibraryPresetsButtonTest, ThePreviewSitsClearOfTheArrowAndTheBackgroundFollowsTheState)
{
    struct State {
        int state;
        const char* image;
    };
    for (const State& c : {State{0, "M_HUD_TextStylePopupMenuButton_Normal"},
                           State{4, "M_HUD_TextStylePopupMenuButton_Disabled"},
                           State{2, "M_HUD_TextStylePopupMenuButton_Pressed"}, State{1, ""}, State{3, ""}})
        EXPECT_STREQ(TXLibraryPresetsButton::backgroundImageName(c.state), c.image) << c.state;
    struct Case {
        ui::Size image;
        ui::Rect placed;
    };
    const ui::Rect bounds(0, 0, 200, 40);
    // The height may use 40 - 6 = 34 points, the width 200 - 27 = 173 (7 on the left, 20 for the
    // arrow); the smaller ratio wins. For 400 × 30 it is 173 / 400 = 0.4325, which gives about 173
    // × 12.975; for 100 × 68 it is 34 / 68 = 0.5, which gives 50 × 34. The ratios are floats
    // because the results are compared for equality with single-precision scaling.
    const float wide = std::min((40.0f - 6.0f) / 30.0f, (200.0f - 27.0f) / 400.0f);
    const float tall = std::min((40.0f - 6.0f) / 68.0f, (200.0f - 27.0f) / 100.0f);
    // 100 × 20 fits and is centred at (40 - 20) / 2 = 10. The last case is exactly 34 high: the
    // limit is inclusive, so it keeps its size and sits at 3.
    for (const Case& c : {Case{{100, 20}, ui::Rect(7, 10, 100, 20)},
                          Case{{400, 30}, ui::Rect(7, (40 - 30 * double(wide)) / 2, 400 * double(wide), 30 * double(wide))},
                          Case{{100, 68}, ui::Rect(7, (40 - 68 * double(tall)) / 2, 100 * double(tall), 68 * double(tall))},
                          Case{{100, 34}, ui::Rect(7, 3, 100, 34)}}) {
        const ui::Rect got = TXLibraryPresetsButton::previewRect(bounds, c.image);
        EXPECT_DOUBLE_EQ(got.minX(), c.placed.minX()) << c.image.width << "x" << c.image.height;
        EXPECT_DOUBLE_EQ(got.minY(), c.placed.minY()) << c.image.width << "x" << c.image.height;
        EXPECT_DOUBLE_EQ(got.width(), c.placed.width()) << c.image.width << "x" << c.image.height;
        EXPECT_DOUBLE_EQ(got.height(), c.placed.height()) << c.image.width << "x" << c.image.height;
    }
    TXLibraryPresetsButton button(bounds);
    EXPECT_FALSE(button.pullsDown());
}

// At namespace scope, so that the import hook can count without capturing anything and stays valid
// for as long as it is installed.
int gTxspVRAMWarnings = 0;

// A preset inside the host: through the effect showing the layers (one
// undo group over both text objects, the change announced, the 3D count
// taken anew, the host told what it shows changed); hosted without such an
// effect nothing changes; outside the host no effect is asked. A 3D own
// layer warns about graphics memory.
TEST_F(TXStylePreviewTest, InsideTheHostAPresetIsOneUndoGroupOfTheEffectAndWithoutOneNothing)
{
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    TXTextInput* added = TXTextInput::create(KWString("Second"), 0);
    added->setText(kCMTimeZero, KWString("Second"));
    project->getDocument()->getScene()->addRootNode(added);
    layers.push_back(added);
    TXStylePreviewController::setDefaultEnqueueFunction([](QVNBBuilderJob&) { return 1; });
    const std::shared_ptr<TXTextStyle> own = firstStyle(*layers[0]);
    const std::shared_ptr<TXTextStyle> other = firstStyle(*layers[1]);
    auto row = std::make_unique<TXStylePreviewController>(previewChannel(*own), nullptr, false);
    row->addOrResetAssociatedChannel(previewChannel(*other), true, true);
    // The own layer must be 3D for the warning to be due. The scene's count is raised by hand
    // together with the switch, because the checks below compare it with the number of 3D layers.
    if (!layers[0]->is3D()) {
        layers[0]->didToggleIs3D(true, true);
        project->getDocument()->getScene()->incNum3DTextObjects();
    }
    QVDocumentImportHooks hooks;
    hooks.show3DTextVRAMWarning = [] { ++gTxspVRAMWarnings; };
    QVDocument::setImportHooks(hooks);
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    auto effect = std::make_shared<RBPlexaEffectFake>();
    HostBridge::Scope scope(host);
    // The row refreshes its preview while hosted: a background request, run
    // here and finished before the case ends.
    RBBackgroundTaskQueue queue;
    QFBackgroundRenderPreviewManager::sharedInstance().setTaskQueue(&queue);
    std::vector<std::string> posted;
    const rt::NotificationCenter::ObserverToken displayed = RBNotificationCenter().addObserver(
        QVKBSHostObservations::kEffectsDisplayedChannelsChanged, nullptr,
        [&](const rt::Notification& n) { posted.push_back(n.name); });
    const rt::NotificationCenter::ObserverToken materials = RBNotificationCenter().addObserver(
        QVKBSHostObservations::kTextMaterialsChanged, nullptr, [&](const rt::Notification& n) { posted.push_back(n.name); });
    QVScene& scene = *project->getDocument()->getScene();
    // Counts the 3D layers among the two the row changes; other layers don't matter here.
    auto threeD = [&] { return int(layers[0]->is3D()) + int(layers[1]->is3D()); };

    // The effect must receive one group that names both layers by instance ID, the row's own first
    // and the tied one second.
    const std::string group = "beginUndoGroupWithObjects " + std::to_string(layers[0]->getInstanceID()) + "," +
                              std::to_string(layers[1]->getInstanceID()) + " " +
                              QVLocalizedString(KWString("Undo Style Change")).toUTF8();
    struct Case {
        bool hosted;
        bool withEffect;
        bool applied;
        std::vector<std::string> calls;
        std::size_t posts;
    };
    // The calls are compared as a sequence, so their order counts: the group is opened first and
    // closed last, and the 3D count is taken between the announcement of the change and its end.
    // The two posts are the displayed channels and the text materials.
    const std::vector<Case> cases = {
        {true, false, false, {}, 0},
        {false, true, true, {}, 0},
        {true, true, true, {group, "willSetObject", "resyncCountOf3DObjects", "didSetObject", "endUndoGroup"}, 2},
    };
    long tag = 10;
    for (const Case& c : cases) {
        host->setPlexaEffect(c.withEffect ? effect : nullptr);
        effect->clearCalls();
        posted.clear();
        gTxspVRAMWarnings = 0;
        own->setPresetName(KWString("before"));
        auto presetStyle = std::make_shared<TXTextStyle>(*other, nullptr, 2);
        presetStyle->setCopyFlags(TXTextStyle::kCopyAll);
        QVPasteList list;
        list.append(new QVPasteEntry(presetStyle.get(), presetStyle->getSerializer(), nullptr, KWString(), KWString(), 0));
        const std::int32_t countBefore = scene.num3DTextObjects();
        const int threeDBefore = threeD();
        // Preview renders read the flag: none is under way while it changes.
        queue.waitUntilAllTasksAreFinished();
        _app.hosted = c.hosted;
        // The tag goes up with each case, to 11, 12 and 13. A value left by an earlier case can't
        // be taken for the current one, which matters when nothing should be applied.
        row->loadPreset(list, ++tag);
        queue.waitUntilAllTasksAreFinished();
        _app.hosted = false;
        // The style is asked for again, since applying a preset may have given the layer another
        // style object than the one in own.
        auto* previewValue = dynamic_cast<QVChannel*>(previewChannel(*firstStyle(*layers[0])));
        ASSERT_NE(previewValue, nullptr);
        EXPECT_EQ(previewValue->getValueAsDouble(kCMTimeZero) == double(tag), c.applied) << c.hosted << c.withEffect;
        EXPECT_EQ(effect->calls(), c.calls) << c.hosted << c.withEffect;
        EXPECT_EQ(posted.size(), c.posts) << c.hosted << c.withEffect;
        EXPECT_EQ(gTxspVRAMWarnings, c.applied && layers[0]->is3D() ? 1 : 0) << c.hosted << c.withEffect;
        // Only the two layers' share of the count may change. If the scene counted 3 with one of
        // them 3D, and neither is afterwards, 3 - 1 + 0 = 2 is expected; whatever other layers add
        // stays as it was.
        EXPECT_EQ(scene.num3DTextObjects(), countBefore - threeDBefore + threeD()) << "the count follows the layers";
    }
    // Both observers write into the local list of names, so they must be gone before it is.
    RBNotificationCenter().removeObserver(displayed);
    RBNotificationCenter().removeObserver(materials);
    row.reset();
    // First the tasks, then what they posted to the main loop, and only then the manager: after
    // that nothing refers to the local queue any more.
    queue.waitUntilAllTasksAreFinished();
    loop.runUntilIdle();
    TXStylePreviewController::willTerminate();
}

TEST_F(TXStylePreviewTest, PreviewsCompletingWhileTheStyleIsEditedAndTheRowClosedLeaveNothingBehind)
{
    // Real render-queue jobs: they run on the queue's threads while this
    // thread edits the style and then closes the row; nothing here depends
    // on which finishes first (the thread sanitizer's case).
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    const std::shared_ptr<TXTextStyle> style = firstStyle(*layers.front());
    for (int round = 0; round < 2; ++round) {
        auto row = std::make_unique<TXStylePreviewController>(previewChannel(*style), nullptr, true);
        for (int edit = 0; edit < 3; ++edit) {
            // The sizes are 40, 44, 48 in the first round and 41, 45, 49 in the second. No two
            // neighbours are equal, so each update sees a changed style and asks for a new render.
            style->getSizeChannel().setValue(kCMTimeZero, 40.0 + 4 * edit + round);
            row->update();
            loop.runUntilIdle();
        }
        // Jobs may still be running or waiting at this moment. The loop is run once without
        // waiting for the queue, so answers can come before the row closes, during it or
        // afterwards.
        row.reset();
        loop.runUntilIdle();
    }
    // The queue is drained before the loop runs: jobs that finish on the queue's threads leave
    // their answers for the main loop. The other way round, the last answers would stay
    // undelivered.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    // A row that stays receives its preview.
    auto row = std::make_unique<TXStylePreviewController>(previewChannel(*style), nullptr, false);
    // The row forgets its state hash when it is made, so this update renders although the style
    // hasn't changed since.
    row->update();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    EXPECT_FALSE(row->presetsButton()->presetsCell().previewImage().isNull());
    EXPECT_EQ(row->renderJobID(), 0u);
}

// Inside the host application the preview is a request to the shared
// preview manager, run as a background task of its group: of two quick
// style changes only the second request's image is shown, the first is
// marked cancelled, and no render job is queued.
TEST_F(TXStylePreviewTest, HostedPreviewsAreBackgroundRequestsAndOnlyTheLastOnesImageIsShown)
{
    std::vector<TXTextInput*> layers = openStyles();
    ASSERT_FALSE(layers.empty());
    const std::shared_ptr<TXTextStyle> style = firstStyle(*layers.front());
    std::size_t jobs = 0;
    TXStylePreviewController::setDefaultEnqueueFunction([&](QVNBBuilderJob&) {
        ++jobs;
        return 0;
    });
    RBBackgroundTaskQueue queue;
    QFBackgroundRenderPreviewManager::sharedInstance().setTaskQueue(&queue);
    // Set before the row is made, because the row asks for its first preview while it is being
    // constructed.
    _app.hosted = true;
    auto row = std::make_unique<TXStylePreviewController>(previewChannel(*style), nullptr, false);
    // Inside the host a chosen preset is applied at once, so the row doesn't wait for the next
    // pass of the loop.
    EXPECT_FALSE(row->shouldApplyPresetOnNextRunLoop());
    // Held by a shared pointer, so the request can still be asked whether it was cancelled after
    // the row has moved on to the next one.
    std::shared_ptr<QFBackgroundLoadStylePreviewRequest> first = row->lastRequest();
    ASSERT_NE(first, nullptr) << "the row asks for its preview when it is made";
    EXPECT_FALSE(first->name().empty());
    EXPECT_NE(first->style(), style) << "the request renders a copy";
    style->getSizeChannel().setValue(kCMTimeZero, style->getSizeChannel().getValueAsDouble(kCMTimeZero) + 5.0);
    row->update();
    std::shared_ptr<QFBackgroundLoadStylePreviewRequest> second = row->lastRequest();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->isCanceled());
    EXPECT_FALSE(second->isCanceled());
    // The tasks finish first and their completions are then delivered by the loop; the cell has no
    // picture before both have happened.
    queue.waitUntilAllTasksAreFinished();
    loop.runUntilIdle();
    EXPECT_EQ(jobs, 0u) << "no render-queue job while hosted";
    ASSERT_FALSE(second->previewImage().isNull()) << "the request rendered its text";
    const ui::Image shown = row->presetsButton()->presetsCell().previewImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelWidth(), second->previewImage().pixelWidth());
    EXPECT_EQ(shown.pixelHeight(), second->previewImage().pixelHeight());
    EXPECT_EQ(row->lastRequest(), nullptr) << "the completed request is forgotten";
    // A completed request is marked cancelled as well. isCanceled() therefore doesn't mean that no
    // picture was delivered, only that the row expects nothing more from it.
    EXPECT_TRUE(second->isCanceled());
    // A stale completion is ignored.
    row->presetsButton()->presetsCell().setPreviewImage(ui::Image(), ui::Size());
    // The cell was emptied just before, so a picture appearing now would show that the row
    // accepted a request it is no longer waiting for.
    row->backgroundRequestCompleted(second);
    EXPECT_TRUE(row->presetsButton()->presetsCell().previewImage().isNull());

    // A row gone while its request is queued: the answer reaches nothing.
    style->getSizeChannel().setValue(kCMTimeZero, style->getSizeChannel().getValueAsDouble(kCMTimeZero) + 5.0);
    row->update();
    std::shared_ptr<QFBackgroundLoadStylePreviewRequest> orphan = row->lastRequest();
    ASSERT_NE(orphan, nullptr);
    row.reset();
    // Destroying the row cancels its open request at once, before the queue is waited for.
    EXPECT_TRUE(orphan->isCanceled());
    queue.waitUntilAllTasksAreFinished();
    loop.runUntilIdle();
    // The flag is turned off only when no task is left that could read it.
    _app.hosted = false;
    TXStylePreviewController::willTerminate();
    EXPECT_FALSE(QFBackgroundRenderPreviewManager::hasSharedInstance());
}

// The manager's tasks: named for the progress window, in their own group.
TEST(QFBackgroundRenderPreviewManagerTest, ItsTasksRunInTheirGroupAndACancelledRequestNeverRuns)
{
    struct Counting : RBBackgroundLoadRequest {
        // Requests run as background tasks while this thread holds the same object, so the counter
        // is atomic. It is read only after the queue has finished.
        std::atomic<int> runs{0};
        void executeRequestOnTask(RBBackgroundTask&) override { ++runs; }
    };
    RBBackgroundTaskQueue queue;
    QFBackgroundRenderPreviewManager& manager = QFBackgroundRenderPreviewManager::sharedInstance();
    manager.setTaskQueue(&queue);
    EXPECT_EQ(manager.taskSerializationGroup(), "previewBackgroundRendering");
    // This task is only looked at and not queued, so its empty body doesn't run.
    std::shared_ptr<RBBackgroundTask> task = manager.newBackgroundTask([](RBBackgroundTask&) {});
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->serializationGroup(), "previewBackgroundRendering");
    EXPECT_EQ(task->type(), RBBackgroundTask::kTypeAnalysis);
    EXPECT_EQ(task->priority(), 0);
    EXPECT_EQ(task->displayName(), QVLocalizedString(KWString("Preview Rendering")).toUTF8());
    EXPECT_TRUE(task->isProgressIndeterminate()) << "a preview cannot say how far it is";
    EXPECT_EQ(task->actionOptions(), 3);
    auto ran = std::make_shared<Counting>();
    auto dropped = std::make_shared<Counting>();
    // Cancelled before it is queued, so the outcome doesn't depend on how fast the queue starts
    // its tasks.
    dropped->setCanceled(true);
    manager.enqueueRequest(dropped);
    manager.enqueueRequest(ran);
    // A null request is accepted and ignored; the one queued before it still runs.
    manager.enqueueRequest(nullptr);
    queue.waitUntilAllTasksAreFinished();
    EXPECT_EQ(ran->runs.load(), 1);
    EXPECT_EQ(dropped->runs.load(), 0);
    // The manager holds a pointer to the local queue and is shared by the process, so it is
    // released before the queue is destroyed.
    QFBackgroundRenderPreviewManager::releaseSharedInstance();
    EXPECT_FALSE(QFBackgroundRenderPreviewManager::hasSharedInstance());
}

// The "Normal" item: the default style's preview as its image.
TEST_F(TXStylePreviewTest, TheNormalPresetItemShowsTheDefaultStylesPreview)
{
    std::shared_ptr<ui::MenuItem> item = TXLibraryPresetsCell::normalPresetItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->state(), ui::ControlState::off);
    // The picture stands in for the words: the title is a single space. It is rendered when the
    // item is made, so this test needs a working GL context.
    ASSERT_NE(item->image(), nullptr) << "rendered on this machine's GL";
    EXPECT_EQ(item->title(), " ");
    EXPECT_GT(item->image()->pixelWidth(), 0);
}
