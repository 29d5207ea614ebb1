// The render-settings tab of a share without its views: the dictionary, the
// colour spaces the chosen settings allow, the colour-space pop-up's
// fallback and the camera list; and the settings the framework ships.

#include "ShareTestSupport.h"

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/Transcode/QVShareController.h>
#include <Talvex/UI/state/QVColorSpaceKeys.h>

#include <gtest/gtest.h>

#include <set>

namespace qvsharecontroller_test {
using namespace sharetest;

namespace {

using Specs = std::set<QVShareColorSpec>;

QVShareSetting withSpaces(std::vector<QVShareColorSpace> spaces)
{
    QVShareSetting setting = movieSetting("custom", "ap4h");
    setting.supportedColorSpaces = std::move(spaces);
    return setting;
}

class QVShareControllerTest : public ShareTest {};

TEST_F(QVShareControllerTest, DictionaryHoldsTheExportedKeysAndNoOthers)
{
    QVShareController controller(window.get());
    QVExportSettings& s = scene->getExportSettingsRef();
    s.setResolutionMode(1);
    s.setColorSpace(2);
    s.setRenderQuality(kQVExportQualityCustom);
    s.setTextRenderQuality(4);
    s.setCamera(12345);
    const rt::PropertyList::Dictionary d = controller.userInfoAndDescription();
    rt::PropertyList::Dictionary colourKeys;
    QVAddOutputColorSpaceKeys(colourKeys, 2, scene->getSanitizedViewGamut());
    QVAddWorkingColorSpaceKeys(colourKeys, scene->getWorkingGamut());
    std::set<std::string> expected = {
        "QVResolutionMode", "QVColorMode",     "QVColorSpace",       "QVRenderQualityMode",
        "QVTextRenderQuality", "QVHighQualityResampling", "QVShapeAntialiasing", "QV3DIntersectionAntialiasing",
        "QVFieldsMode",     "QVMotionBlurMode", "QVFrameBlendingMode", "QVCameraMode",
        "QVLightingMode",   "QVShadowsMode",   "QVReflectionMode",   "QVDepthOfFieldMode"};
    for (const auto& [key, value] : colourKeys) {
        expected.insert(key);
        EXPECT_EQ(d.at(key), value) << key;
    }
    std::set<std::string> keys;
    for (const auto& [key, value] : d)
        keys.insert(key);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(d.count(QVLocationModeKey) + d.count(QVPremultiplyAlphaKey) + d.count(QVSharpScalingKey), 0u);
    EXPECT_EQ(d.at(QVResolutionModeKey).integerValue(), 1);
    EXPECT_EQ(d.at(QVRenderQualityModeKey).integerValue(), kQVExportQualityCustom);
    EXPECT_EQ(d.at(QVTextRenderQualityKey).integerValue(), 4);
    EXPECT_EQ(d.at(QVCameraModeKey).integerValue(), 12345);
    EXPECT_TRUE(d.at(QVShapeAntialiasingKey).isBool());
    // Without a scene there are no settings and no dictionary.
    EXPECT_TRUE(QVShareController(nullptr).userInfoAndDescription().empty());
}

TEST_F(QVShareControllerTest, ValidColourSpacesOfOneSetting)
{
    struct Case {
        const char* what;
        QVShareSetting setting;
        bool allowWide;
        Specs specs;
    };
    QVShareSetting allSource = movieSetting("all", "jpeg");
    allSource.usesAllSourceProperties = true;
    const Case cases[] = {
        {"avc1 without encoder settings", movieSetting("h", "avc1"), true, {3, 6}},
        {"a ProRes code", movieSetting("p", "apcn"), true, {3, 6}},
        {"2vuy", movieSetting("y", "2vuy"), true, {3, 6}},
        {"v210", movieSetting("v", "v210"), true, {3, 6}},
        {"another codec", movieSetting("j", "jpeg"), true, {3}},
        {"no codec", movieSetting("n", ""), true, {3}},
        {"all source properties", allSource, true, {3, 6}},
        {"listed, the unusable skipped",
         withSpaces({{0, false}, {1, false}, {2, false}, {-1000, false}, {-100, false}, {3, false}, {7, false}}), true,
         {3, 7}},
        {"wide gamut allowed", withSpaces({{3, false}, {6, true}}), true, {3, 6}},
        {"wide gamut refused", withSpaces({{3, false}, {6, true}}), false, {3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVShareController::getValidColorSpecs(&c.setting, c.allowWide), c.specs) << c.what;
    EXPECT_TRUE(QVShareController::getValidColorSpecs(nullptr, true).empty());
}

TEST_F(QVShareControllerTest, PanelColourSpacesIntersectAndOfferTheProjectsSpace)
{
    QVShareSetting group = movieSetting("group", "");
    group.stompSettings = {withSpaces({{3, false}, {6, true}, {7, false}}), withSpaces({{3, false}, {6, true}}),
                           withSpaces({{7, false}})};
    group.enabledStompSettingIndexes = {0, 1}; // the third is not enabled
    scene->setViewGamut(0);
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(group, true, scene), (Specs{-100, 3, 6}));
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(group, false, scene), (Specs{-100, 3}));
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(group, true, nullptr), (Specs{3, 6}));
    group.enabledStompSettingIndexes = {0, 2};
    // From the first enabled index to the last: all three, nothing in common.
    EXPECT_TRUE(QVShareController::getSelectedColorSpecs(group, true, scene).empty());

    // A wide view gamut offers the project's space where Rec. 2020 is allowed.
    scene->setViewGamut(3);
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(movieSetting("h", "avc1"), true, scene), (Specs{-100, 3, 6}));
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(movieSetting("j", "jpeg"), true, scene), (Specs{3}));

    // The batch must hold exactly one job with one target.
    QVShareController controller(window.get());
    QVShareBatch batch;
    EXPECT_TRUE(controller.getSelectedColorSpecs(batch).empty());
    batch.jobs.resize(1);
    batch.jobs[0].targets.resize(1);
    batch.jobs[0].targets[0].setting = movieSetting("h", "avc1");
    EXPECT_EQ(controller.getSelectedColorSpecs(batch), (Specs{-100, 3, 6}));
    batch.jobs[0].targets[0].setting = withSpaces({{3, false}, {6, true}});
    EXPECT_EQ(controller.getSelectedColorSpecs(batch), (Specs{-100, 3, 6}));
    controller.disallowWideGamut(); // a video site's tab
    EXPECT_EQ(controller.getSelectedColorSpecs(batch), (Specs{3}));
}

TEST_F(QVShareControllerTest, ColourSpacePopUpFallsBackAndKeepsTheUserSetting)
{
    QVShareController controller(window.get());
    QVExportSettings& s = scene->getExportSettingsRef();
    s.setColorSpaceUserSetting(2);
    struct Case {
        const char* what;
        Specs specs;
        std::vector<bool> enabled; // items 0 to 3
        std::int32_t selected;
    };
    const Case cases[] = {
        {"nothing allowed: every item", {}, {true, true, true, true}, 2},
        {"only 709, the project's space offered", {-100, 3}, {true, false, false, true}, 3},
        {"only 709", {3}, {true, false, false, false}, 0},
        {"only 2020", {6}, {false, true, false, false}, 1},
        {"the user's choice allowed", {3, 7}, {true, false, true, false}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<QVShareController::Item> items = controller.setUpColorSpacePopup(c.specs);
        ASSERT_EQ(items.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(items[i].tag, std::int32_t(i));
            EXPECT_EQ(items[i].enabled, c.enabled[i]) << i;
        }
        EXPECT_EQ(controller.selectedColorSpaceTag(), c.selected);
        EXPECT_EQ(s.getColorSpace(), std::uint32_t(c.selected));
        EXPECT_EQ(s.getColorSpaceUserSetting(), 2u);
    }
}

TEST_F(QVShareControllerTest, CameraListNamesTheScenesCamerasAndThe360Camera)
{
    constexpr KWUUID kCameraClass{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};
    auto* camera = dynamic_cast<QVCamera*>(theApp->createSceneNode(kCameraClass, KWString("Close-up"), 0));
    ASSERT_NE(camera, nullptr);
    scene->addRootNodeBefore(camera, nullptr);
    QVShareController controller(window.get());
    std::vector<QVShareController::Item> items = controller.buildCameraList();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Close-up");
    EXPECT_EQ(items[0].tag, std::int32_t(camera->getInstanceID()));
    EXPECT_TRUE(controller.cameraPopUpEnabled());

    scene->getSettings().project360Mode = 1;
    items = controller.buildCameraList();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].tag, 9);
    EXPECT_FALSE(controller.cameraPopUpEnabled());
    EXPECT_EQ(scene->getExportSettingsRef().getCamera(), 9u);
}

TEST_F(QVShareControllerTest, TheFrameworkShipsTheExportSettings)
{
    struct Case {
        const char* name;
        QVShareSetting::Kind kind;
        const char* codec;
        const char* extension;
        bool audio;
    };
    const Case cases[] = {
        {"ProRes 4444", QVShareSetting::Kind::movie, "ap4h", "mov", true},
        {"ProRes 422 HQ", QVShareSetting::Kind::movie, "apch", "mov", true},
        {"H.264", QVShareSetting::Kind::movie, "avc1", "mp4", true},
        {"PNG Sequence", QVShareSetting::Kind::imageSequence, "png ", "png", false},
        {"OpenEXR Sequence", QVShareSetting::Kind::imageSequence, "exr ", "exr", false},
        {"TIFF Sequence", QVShareSetting::Kind::imageSequence, "tiff", "tif", false},
        {"WAV", QVShareSetting::Kind::audio, "", "wav", true},
    };
    EXPECT_EQ(QVShareSettings::all().size(), std::size(cases));
    for (const Case& c : cases) {
        const QVShareSetting* setting = QVShareSettings::named(c.name);
        ASSERT_NE(setting, nullptr) << c.name;
        EXPECT_EQ(setting->kind, c.kind) << c.name;
        EXPECT_EQ(setting->videoCodecType, c.codec) << c.name;
        EXPECT_EQ(setting->extension, c.extension) << c.name;
        EXPECT_EQ(setting->supportsAudio, c.audio) << c.name;
        EXPECT_TRUE(setting->supportedColorSpaces) << c.name;
    }
    EXPECT_TRUE(QVShareManager::isEncodraKitLoaded());
    EXPECT_EQ(QVShareSettings::named("Nope"), nullptr);
}

TEST_F(QVShareControllerTest, SettingsFilesAreCheckedWhenRead)
{
    struct Case {
        const char* json;
        bool ok;
    };
    const Case cases[] = {
        {R"({"name": "a", "kind": "movie", "codec": "ap4h", "extension": "mov"})", true},
        {R"({"name": "a", "kind": "film", "extension": "mov"})", false},
        {R"({"kind": "movie", "extension": "mov"})", false},
        {R"({"name": "a", "kind": "movie", "codec": "toolong", "extension": "mov"})", false},
        {R"({"name": "a", "kind": "movie", "extension": "../../etc/x"})", false},
        {R"({"name": "a", "kind": "movie", "extension": "mov", "colorSpaces": [{"spec": "x"}]})", false},
        {R"([1, 2])", false},
    };
    for (const Case& c : cases) {
        rt::Json json;
        std::string why;
        ASSERT_TRUE(rt::Json::parse(c.json, json, why)) << c.json;
        EXPECT_EQ(QVShareSetting::fromJson(json, &why).has_value(), c.ok) << c.json << ": " << why;
    }
}

TEST_F(QVShareControllerTest, TargetsNameTheirFiles)
{
    QVShareTarget movie;
    movie.setting = movieSetting("m", "ap4h");
    movie.explicitDestinationURL = "/out/shot";
    EXPECT_EQ(movie.outputURL(), "/out/shot.mov");
    movie.explicitDestinationURL = "/out/shot.mov";
    EXPECT_EQ(movie.outputURL(), "/out/shot.mov");
    QVShareTarget frames;
    frames.setting = sequenceSetting();
    frames.explicitDestinationURL = "/out/shot.png";
    EXPECT_EQ(frames.frameFile(7), "/out/shot.0007.png");
    EXPECT_EQ(frames.frameFile(12345), "/out/shot.12345.png");
    frames.explicitDestinationURL = "/out/shot";
    EXPECT_EQ(frames.frameFile(0), "/out/shot.0000.png");
}

} // namespace

} // namespace qvsharecontroller_test
