// The render-settings tab of a share: the dictionary, the colour spaces the
// chosen settings allow, the colour-space pop-up's fallback, the camera list,
// the controls on the offscreen back-end and the panel it follows; and the
// settings the framework ships.

#include "ShareTestSupport.h"

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/Transcode/QVShareController.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/UI/state/QVColorSpaceKeys.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace qvsharecontroller_test {
using namespace sharetest;

namespace {

using Specs = std::set<QVShareColorSpec>;

// A setting that lists its colour spaces itself. Each entry is a spec number and whether it counts
// as wide gamut. The list decides and the ProRes code does not: a list of 3 and 7 yields no 6,
// though the codec alone would allow it.
QVShareSetting withSpaces(std::vector<QVShareColorSpace> spaces)
{
    QVShareSetting setting = movieSetting("custom", "ap4h");
    setting.supportedColorSpaces = std::move(spaces);
    return setting;
}

class QVShareControllerTest : public ShareTest {};

/// A panel whose batch the test sets.
struct TestPanel : QVSharePanel {
    // Changing this tells nobody; the tab reads it once settingDidChange() or a new summary text
    // reaches it.
    QVShareBatch answer;
    // Shows nothing and never calls the completion function, so the tests drive the panel by its
    // other methods.
    void beginSheetModalForWindow(const void*, std::function<void(int)>) override {}
    QVShareBatch batch() const override { return answer; }
};

// One job with one target is the only shape of batch from which the controller takes a setting;
// see getWJSetting().
QVShareBatch batchOf(const QVShareSetting& setting)
{
    QVShareBatch batch;
    QVShareJob job;
    QVShareTarget target;
    target.setting = setting;
    job.targets.push_back(target);
    batch.jobs.push_back(job);
    return batch;
}

// Gives -1 when there is no item at the selected index.
long selectedTag(const WGPopUpButton& popUp)
{
    const ui::MenuItem* item = popUp.itemAtIndex(popUp.indexOfSelectedItem());
    return item ? item->tag() : -1;
}

// Acts as a user's choice would: selecting alone only moves the pop-up, and sending the action is
// what lets the controller write the setting.
void chooseIndex(WGPopUpButton& popUp, int index)
{
    popUp.selectItemAtIndex(index);
    popUp.sendAction();
}

// Chooses the first item with this tag. When there is none it records a failure and leaves the
// selection as it was, and the test goes on.
void chooseTag(WGPopUpButton& popUp, long tag)
{
    for (int i = 0; i < popUp.numberOfItems(); ++i)
        if (popUp.itemAtIndex(i)->tag() == tag) {
            chooseIndex(popUp, i);
            return;
        }
    ADD_FAILURE() << "no item tagged " << tag;
}

TEST_F(QVShareControllerTest, TheTabShowsTheSettingsAndEachControlWritesItsOwn)
{
    // A reference to the scene's own settings, not a copy, so what the controls write later can be
    // read back through it.
    QVExportSettings& s = scene->getExportSettingsRef();
    // The values differ from one control to the next, so a pop-up that shows its neighbour's
    // setting is noticed. They are set before the controller exists, which must pick them up by
    // itself.
    s.setResolutionMode(1);
    s.setColorMode(1);
    s.setColorSpaceUserSetting(2);
    s.setPremultiplyAlpha(false);
    s.setFieldRenderingMode(0);
    s.setMotionBlurMode(1);
    s.setFrameBlendingMode(0);
    s.setLightingMode(1);
    s.setShadowsMode(0);
    s.setReflectionsMode(1);
    s.setDepthOfFieldMode(0);
    QVShareController controller(window.get());
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_EQ(selectedTag(*controller._resolutionPopUp), 1);
    // The colour pop-up stores the index of its item, while resolution, colour space, quality and
    // camera go by the item's tag.
    EXPECT_EQ(controller._colorPopUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(selectedTag(*controller._colorSpacePopUp), 2);
    EXPECT_EQ(controller._premultiplyAlphaButton->state(), WGButton::kOffState);
    EXPECT_EQ(selectedTag(*controller._renderQualityPopUp), kQVExportQualityBest);
    EXPECT_EQ(selectedTag(*controller._cameraPopUp), 0);
    const std::pair<WGPopUpButton*, int> shown[] = {
        {controller._fieldsPopUp.get(), 0},    {controller._motionBlurPopUp.get(), 1},
        {controller._frameBlendingPopUp.get(), 0}, {controller._lightingPopUp.get(), 1},
        {controller._shadowsPopUp.get(), 0},   {controller._reflectionsPopUp.get(), 1},
        {controller._depthOfFieldPopUp.get(), 0}};
    for (const auto& [popUp, index] : shown)
        EXPECT_EQ(popUp->indexOfSelectedItem(), index);
    // Depth of field can be chosen here because the project is not a 360 one.
    EXPECT_TRUE(controller._depthOfFieldPopUp->cell().isEnabled());

    // Each control writes its setting into the scene's own settings.
    struct Case {
        const char* what;
        WGPopUpButton* popUp;
        int index;
        std::uint32_t (QVExportSettings::*get)() const;
        std::uint32_t expected;
    };
    // Every index differs from the one showing at that moment, so a control that writes nothing
    // fails. The colour space is chosen twice, to 1 and then to 0, to see both the space in use
    // and the remembered user setting change.
    const Case cases[] = {
        {"resolution by tag", controller._resolutionPopUp.get(), 3, &QVExportSettings::getResolutionMode, 3},
        {"colour by index", controller._colorPopUp.get(), 2, &QVExportSettings::getColorMode, 2},
        {"colour space", controller._colorSpacePopUp.get(), 1, &QVExportSettings::getColorSpace, 1},
        {"colour space user setting", controller._colorSpacePopUp.get(), 0, &QVExportSettings::getColorSpaceUserSetting, 0},
        {"fields", controller._fieldsPopUp.get(), 2, &QVExportSettings::getFieldRenderingMode, 2},
        {"motion blur", controller._motionBlurPopUp.get(), 0, &QVExportSettings::getMotionBlurMode, 0},
        {"frame blending", controller._frameBlendingPopUp.get(), 1, &QVExportSettings::getFrameBlendingMode, 1},
        {"lighting", controller._lightingPopUp.get(), 2, &QVExportSettings::getLightingMode, 2},
        {"shadows", controller._shadowsPopUp.get(), 1, &QVExportSettings::getShadowsMode, 1},
        {"reflections", controller._reflectionsPopUp.get(), 0, &QVExportSettings::getReflectionsMode, 0},
        {"depth of field", controller._depthOfFieldPopUp.get(), 1, &QVExportSettings::getDepthOfFieldMode, 1},
    };
    for (const Case& c : cases) {
        chooseIndex(*c.popUp, c.index);
        // The table holds a pointer to the getter, so one loop can read a different setting in
        // each case.
        EXPECT_EQ((s.*c.get)(), c.expected) << c.what;
    }
    // The button starts off, so a single click must turn on both the button and the setting.
    controller._premultiplyAlphaButton->performClick();
    EXPECT_EQ(controller._premultiplyAlphaButton->state(), WGButton::kOnState);
    EXPECT_TRUE(s.getPremultiplyAlpha());
    // One quality item sets several switches together: level 2 also lowers the text quality to 2
    // and turns high-quality resampling off.
    chooseTag(*controller._renderQualityPopUp, 2);
    EXPECT_EQ(s.getRenderQuality(), 2);
    EXPECT_EQ(s.getTextRenderQuality(), 2);
    EXPECT_FALSE(s.getUseHighQualityResampling());
    // Custom opens the quality dialog (none can be shown here) and then shows
    // what the settings amount to.
    chooseTag(*controller._renderQualityPopUp, kQVExportQualityCustom);
    EXPECT_EQ(selectedTag(*controller._renderQualityPopUp), 2);
    EXPECT_EQ(s.getRenderQuality(), 2);
}

TEST_F(QVShareControllerTest, TheTabDrawsEveryControlInsideItsView)
{
    // The application is built on the loop and the back-end, so both are declared first and
    // outlive it.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVShareController controller(window.get());
    ui::View* view = controller.view();
    ASSERT_NE(view, nullptr);
    ui::Window tab(application, ui::Rect(0, 0, view->frame().width(), view->frame().height()), ui::kTitledWindowMask);
    tab.setContentView(controller._view);
    for (const auto& control : view->subviews()) {
        // Vertical positions are held against the view's bounds, so a row added to the tab must
        // also make the view taller.
        EXPECT_GE(control->frame().minX(), 0.0);
        EXPECT_LE(control->frame().maxY(), view->bounds().height()) << "every control fits";
    }
    const ui::Image image = ui::offscreen::renderToImage(tab);
    // The image has one pixel for each unit of the view's width.
    EXPECT_EQ(image.pixelWidth(), int(view->frame().width()));
    // For looking at: the labels and pop-ups in two columns.
    ui::offscreen::writePNG(image, (std::filesystem::temp_directory_path() / "share-render-tab.png").string());
}

// The pop-up does not simply repeat the stored quality: it compares the separate switches with the
// known levels and shows the level they match, or 8 when none does.
TEST_F(QVShareControllerTest, TheRenderQualityItemIsTheLevelTheSwitchesAmountTo)
{
    struct Case {
        const char* what;
        std::int32_t quality, text;
        bool resampling, shapes, intersections;
        long item;
    };
    // Normal is 2, 2, off, on, off. Turning resampling on breaks the match, so item 8 shows. Best
    // and high share all switches and the text quality 6, and only the stored 10 or 6 tells them
    // apart.
    const Case cases[] = {
        {"best as stored", 10, 6, true, true, true, 10},
        {"normal", 2, 2, false, true, false, 2},
        {"normal with resampling", 8, 2, true, true, false, 8},
        {"draft", 0, 0, false, false, false, 0},
        {"draft with shapes", 8, 0, false, true, false, 8},
        {"high", 6, 6, true, true, true, 6},
        {"a level no item lists", 8, 4, false, true, false, 8},
    };
    // The settings stay in the scene from one case to the next, so each case sets all five, and a
    // new controller reads them afresh.
    for (const Case& c : cases) {
        QVExportSettings& s = scene->getExportSettingsRef();
        s.setRenderQuality(c.quality);
        s.setTextRenderQuality(c.text);
        s.setUseHighQualityResampling(c.resampling);
        s.setUseShapeAntialiasing(c.shapes);
        s.setUse3DIntersectionAntialiasing(c.intersections);
        QVShareController controller(window.get());
        ASSERT_NE(controller.view(), nullptr);
        EXPECT_EQ(selectedTag(*controller._renderQualityPopUp), c.item) << c.what;
    }
}

// In a 360 project the camera is forced: the pop-up shows tag 9, cannot be changed, and 9 is also
// written into the export settings.
TEST_F(QVShareControllerTest, AThreeSixtyProjectShowsItsCameraAndNoDepthOfField)
{
    // The node is created by its class id, and the cast below confirms that the id really names a
    // camera.
    constexpr KWUUID kCameraClass{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};
    auto* camera = dynamic_cast<QVCamera*>(theApp->createSceneNode(kCameraClass, KWString("Wide"), 0));
    ASSERT_NE(camera, nullptr);
    scene->addRootNodeBefore(camera, nullptr);
    // Set before the controller is built, so its controls are right from the start and no later
    // change has to reach them.
    scene->getSettings().project360Mode = 1;
    QVShareController controller(window.get());
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_EQ(selectedTag(*controller._cameraPopUp), 9);
    EXPECT_FALSE(controller._cameraPopUp->cell().isEnabled());
    EXPECT_EQ(scene->getExportSettingsRef().getCamera(), 9u);
    // The pop-up is held at index 1 and disabled, whatever the scene's settings would otherwise
    // allow.
    EXPECT_EQ(controller._depthOfFieldPopUp->indexOfSelectedItem(), 1);
    EXPECT_FALSE(controller._depthOfFieldPopUp->cell().isEnabled());
    // A second build replaces the cameras of the first.
    controller.buildCameraList();
    int wide = 0;
    // Counts the items that carry the camera's instance id as their tag. If the second build only
    // appended, this would come to 2.
    for (int i = 0; i < controller._cameraPopUp->numberOfItems(); ++i)
        wide += controller._cameraPopUp->itemAtIndex(i)->tag() == long(camera->getInstanceID());
    EXPECT_EQ(wide, 1);
    EXPECT_EQ(controller._cameraPopUp->itemAtIndex(0)->tag(), 0) << "the fixed items stay";
}

// Follows a panel through two settings. The user's wish for Rec. 2020 is impossible with the first
// and returns with the second, because the fallback never overwrites it.
TEST_F(QVShareControllerTest, TheTabFollowsThePanelsSettingAndSummary)
{
    makeManager();
    TestPanel panel;
    panel.setDelegate(manager.get());
    panel.answer = batchOf(movieSetting("jpeg", "jpeg"));
    // 1 is Rec. 2020, which the jpeg setting does not allow.
    scene->getExportSettingsRef().setColorSpaceUserSetting(1);
    {
        // The inner block ends the controller's life before the panel's, so the number of
        // observations left can be checked afterwards.
        QVShareController controller(window.get());
        ASSERT_NE(controller.view(), nullptr);
        controller.setBaseExportPanel(&panel);
        EXPECT_EQ(panel.observationCount(), 2u);
        // Reads the items anew at each call, since the tab changes them whenever the panel's
        // setting or summary does.
        auto enabled = [&] {
            std::vector<bool> out;
            for (int i = 0; i < controller._colorSpacePopUp->numberOfItems(); ++i)
                out.push_back(controller._colorSpacePopUp->itemAtIndex(i)->isEnabled());
            return out;
        };
        // A new setting: only Rec. 709 (and the project's space, Rec. 709 too).
        panel.settingDidChange();
        EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, true}));
        // The wanted item 1 is disabled, so the pop-up falls back to item 3, the project's space.
        // The user setting checked next stays 1.
        EXPECT_EQ(selectedTag(*controller._colorSpacePopUp), 3);
        EXPECT_EQ(scene->getExportSettingsRef().getColorSpaceUserSetting(), 1u);

        // A summary that changes asks for a new preview; the same text does not.
        panel.answer = batchOf(movieSetting("h264", "avc1"));
        // Puts a known time in place, so that its fall to -1, the sign that a new preview is
        // wanted, can be seen.
        ASSERT_TRUE(manager->setPreviewTime(0.5));
        panel.setSummary("H.264");
        EXPECT_EQ(manager->previewTime(), -1.0);
        EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, true}));
        // avc1 allows Rec. 2020, so item 1 is enabled again and the remembered choice comes back
        // without any action by the user.
        EXPECT_EQ(selectedTag(*controller._colorSpacePopUp), 1);
        ASSERT_TRUE(manager->setPreviewTime(0.5));
        panel.setSummary("H.264");
        EXPECT_EQ(manager->previewTime(), 0.5);
        // Choosing a colour space redraws too.
        chooseIndex(*controller._colorSpacePopUp, 0);
        EXPECT_EQ(manager->previewTime(), -1.0);
    }
    EXPECT_EQ(panel.observationCount(), 0u) << "the tab stops observing when it goes";
}

// Compares the full set of keys, so both a missing key and an additional one are caught.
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
    // The colour keys come from the same helpers with the same inputs: output space 2, as set
    // above, and the scene's gamuts. The test therefore follows those helpers when their keys
    // change.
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
    // These three settings exist but are deliberately checked to be absent: location,
    // premultiplied alpha and sharp scaling.
    EXPECT_EQ(d.count(QVLocationModeKey) + d.count(QVPremultiplyAlphaKey) + d.count(QVSharpScalingKey), 0u);
    EXPECT_EQ(d.at(QVResolutionModeKey).integerValue(), 1);
    // Custom is passed on as it stands and is not turned into the level the switches amount to,
    // unlike in the pop-up.
    EXPECT_EQ(d.at(QVRenderQualityModeKey).integerValue(), kQVExportQualityCustom);
    EXPECT_EQ(d.at(QVTextRenderQualityKey).integerValue(), 4);
    EXPECT_EQ(d.at(QVCameraModeKey).integerValue(), 12345);
    // The switches go out as booleans, the modes as integers, and a reader of the dictionary can
    // tell them apart.
    EXPECT_TRUE(d.at(QVShapeAntialiasingKey).isBool());
    // Without a scene there are no settings and no dictionary.
    EXPECT_TRUE(QVShareController(nullptr).userInfoAndDescription().empty());
}

// Spec numbers are 3 for Rec. 709, 6 for Rec. 2020 and 7 for the pop-up's third item. A setting
// with a list is judged by it; one without is judged by its codec, where 3 is the least it gets.
TEST_F(QVShareControllerTest, ValidColourSpacesOfOneSetting)
{
    struct Case {
        const char* what;
        QVShareSetting setting;
        bool allowWide;
        Specs specs;
    };
    // jpeg alone would give only 3, so the 6 expected below can come only from the flag.
    QVShareSetting allSource = movieSetting("all", "jpeg");
    allSource.usesAllSourceProperties = true;
    // From the long list only 3 and 7 remain; 0, 1, 2, -1000 and -100 are dropped. Entries marked
    // as wide gamut, like 6 here, also go when wide gamut is refused.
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
    // No setting means no spaces, not the Rec. 709 that an unknown codec gets.
    EXPECT_TRUE(QVShareController::getValidColorSpecs(nullptr, true).empty());
}

// Several enabled settings may share only what they have in common. The number -100 stands for the
// project's own space and is added afterwards, when the remaining spaces can carry it.
TEST_F(QVShareControllerTest, PanelColourSpacesIntersectAndOfferTheProjectsSpace)
{
    // The group's own codec is empty; its result comes from the settings inside it.
    QVShareSetting group = movieSetting("group", "");
    group.stompSettings = {withSpaces({{3, false}, {6, true}, {7, false}}), withSpaces({{3, false}, {6, true}}),
                           withSpaces({{7, false}})};
    // {3, 6, 7} and {3, 6} share 3 and 6. The third setting has only 7 and would leave nothing if
    // it were counted.
    group.enabledStompSettingIndexes = {0, 1}; // the third is not enabled
    scene->setViewGamut(0);
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(group, true, scene), (Specs{-100, 3, 6}));
    // Refusing wide gamut removes 6, but with view gamut 0 the project's space needs only 3, so
    // -100 stays.
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(group, false, scene), (Specs{-100, 3}));
    // Without a scene there is no project space to offer.
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(group, true, nullptr), (Specs{3, 6}));
    // Indexes 0 and 2 alone would share 7, but setting 1 lies between them and is counted too, so
    // the result is empty. An empty result does not get -100 either.
    group.enabledStompSettingIndexes = {0, 2};
    // From the first enabled index to the last: all three, nothing in common.
    EXPECT_TRUE(QVShareController::getSelectedColorSpecs(group, true, scene).empty());

    // A wide view gamut offers the project's space where Rec. 2020 is allowed.
    scene->setViewGamut(3);
    EXPECT_EQ(QVShareController::getSelectedColorSpecs(movieSetting("h", "avc1"), true, scene), (Specs{-100, 3, 6}));
    // jpeg offers only 3, which cannot carry the wide view gamut, so -100 is left out, unlike for
    // avc1 above.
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
    // With 6 refused only Rec. 709 remains, and since the view gamut is still the wide one, the
    // project's space goes as well.
    EXPECT_EQ(controller.getSelectedColorSpecs(batch), (Specs{3}));
}

TEST_F(QVShareControllerTest, ThePanelsSettingIsThatOfItsBatchsOnlyTarget)
{
    struct Case {
        // One number per job: {1, 0} is a batch of two jobs, the second without targets.
        std::vector<std::size_t> targetsPerJob;
        bool found;
    };
    // Only {1} gives a setting. {1, 0} does not, though it holds just one target in all: the
    // number of jobs counts as well.
    const Case cases[] = {
        {{}, false}, {{0}, false}, {{1}, true}, {{2}, false}, {{1, 1}, false}, {{1, 0}, false},
    };
    for (const Case& c : cases) {
        QVShareBatch batch;
        for (std::size_t n : c.targetsPerJob) {
            QVShareJob job;
            for (std::size_t i = 0; i < n; ++i) {
                QVShareTarget target;
                target.setting = movieSetting(i == 0 ? "first" : "second", "avc1");
                job.targets.push_back(target);
            }
            batch.jobs.push_back(job);
        }
        const QVShareSetting* setting = QVShareController::getWJSetting(batch);
        EXPECT_EQ(setting != nullptr, c.found) << c.targetsPerJob.size();
        if (setting) {
            // The pointer leads into the batch itself and not to a copy, so it is valid only while
            // the batch lives and its jobs and targets are not moved.
            EXPECT_EQ(setting, &batch.jobs[0].targets[0].setting);
        }
    }
}

// Two settings are kept apart: the user's choice, which stays 2 throughout, and the colour space
// in use, which follows whatever the pop-up had to select.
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
    // An empty set means no restriction, so every item is enabled and the user's 2 stands. When 2
    // is not allowed, the project's space is preferred if offered, as {-100, 3} selects item 3 and
    // {3} selects item 0.
    const Case cases[] = {
        {"nothing allowed: every item", {}, {true, true, true, true}, 2},
        {"only 709, the project's space offered", {-100, 3}, {true, false, false, true}, 3},
        {"only 709", {3}, {true, false, false, false}, 0},
        {"only 2020", {6}, {false, true, false, false}, 1},
        {"the user's choice allowed", {3, 7}, {true, false, true, false}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One controller runs through all cases, so the last one also shows that the user's choice
        // returns after three fallbacks.
        const std::vector<QVShareController::Item> items = controller.setUpColorSpacePopup(c.specs);
        ASSERT_EQ(items.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(items[i].tag, std::int32_t(i));
            EXPECT_EQ(items[i].enabled, c.enabled[i]) << i;
        }
        EXPECT_EQ(controller.selectedColorSpaceTag(), c.selected);
        // The selection is written to the settings at once, without an action from the pop-up.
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
    // The returned list holds the scene's cameras only; the fixed items of the pop-up are not part
    // of it.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Close-up");
    // A camera is identified by its instance id, so cameras with equal names stay distinct.
    EXPECT_EQ(items[0].tag, std::int32_t(camera->getInstanceID()));
    EXPECT_TRUE(controller.cameraPopUpEnabled());

    scene->getSettings().project360Mode = 1;
    items = controller.buildCameraList();
    // The 360 camera comes after the scene's own cameras, which stay in the list although the
    // pop-up is now disabled.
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
    // Codec codes have four characters, so "png " and "exr " carry a trailing space that has to be
    // kept. The audio setting has no video codec, and the image sequences take no sound.
    const Case cases[] = {
        {"ProRes 4444", QVShareSetting::Kind::movie, "ap4h", "mov", true},
        {"ProRes 422 HQ", QVShareSetting::Kind::movie, "apch", "mov", true},
        {"H.264", QVShareSetting::Kind::movie, "avc1", "mp4", true},
        {"PNG Sequence", QVShareSetting::Kind::imageSequence, "png ", "png", false},
        {"OpenEXR Sequence", QVShareSetting::Kind::imageSequence, "exr ", "exr", false},
        {"TIFF Sequence", QVShareSetting::Kind::imageSequence, "tiff", "tif", false},
        {"WAV", QVShareSetting::Kind::audio, "", "wav", true},
    };
    // Checked against the table's size, so a setting added to the framework needs a row here too.
    EXPECT_EQ(QVShareSettings::all().size(), std::size(cases));
    for (const Case& c : cases) {
        const QVShareSetting* setting = QVShareSettings::named(c.name);
        ASSERT_NE(setting, nullptr) << c.name;
        EXPECT_EQ(setting->kind, c.kind) << c.name;
        EXPECT_EQ(setting->videoCodecType, c.codec) << c.name;
        EXPECT_EQ(setting->extension, c.extension) << c.name;
        EXPECT_EQ(setting->supportsAudio, c.audio) << c.name;
        // Each shipped setting states its colour spaces, even the audio one, so the choice by
        // codec is not used for them.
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
    // Only the first is accepted, which also shows that the colour spaces may be left out. The
    // others fail on an unknown kind, a missing name, a codec longer than four characters, an
    // extension containing a path, a spec that is not a number, and a top level that is not an
    // object.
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
        // Every text is well-formed JSON, so a refusal below comes from the setting's own checks
        // and not from the parser.
        ASSERT_TRUE(rt::Json::parse(c.json, json, why)) << c.json;
        EXPECT_EQ(QVShareSetting::fromJson(json, &why).has_value(), c.ok) << c.json << ": " << why;
    }
}

// The destination may be given with or without its extension, and both forms lead to the same
// file.
TEST_F(QVShareControllerTest, TargetsNameTheirFiles)
{
    QVShareTarget movie;
    movie.setting = movieSetting("m", "ap4h");
    movie.explicitDestinationURL = "/out/shot";
    EXPECT_EQ(movie.outputURL(), "/out/shot.mov");
    // The extension is already there and is not added a second time.
    movie.explicitDestinationURL = "/out/shot.mov";
    EXPECT_EQ(movie.outputURL(), "/out/shot.mov");
    QVShareTarget frames;
    frames.setting = sequenceSetting();
    frames.explicitDestinationURL = "/out/shot.png";
    // The frame number goes before the extension, padded to four digits. Longer numbers are
    // written in full, so 12345 keeps its five digits.
    EXPECT_EQ(frames.frameFile(7), "/out/shot.0007.png");
    EXPECT_EQ(frames.frameFile(12345), "/out/shot.12345.png");
    frames.explicitDestinationURL = "/out/shot";
    EXPECT_EQ(frames.frameFile(0), "/out/shot.0000.png");
}

} // namespace

} // namespace qvsharecontroller_test
