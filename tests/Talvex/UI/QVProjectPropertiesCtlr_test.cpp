// The project pane and the project HUD on samples/hello: rows by document
// kind, the duration limit and the play range it trims (with the cases the
// trimming used to get wrong), the render settings' conversions and limits,
// the 360 mode, the gamut confirmation, presets, and the HUD's colour well.

#include "../../platform/runtime/fixtures/ScopedEnvironment.h"
#include "../../platform/runtime/fixtures/TempFolder.h"

#include "support/GoldenImage.h"
#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/QVProjectHUDCtlr.h>
#include <Talvex/UI/QVProjectObjectCtlr.h>
#include <Talvex/UI/QVProjectPublishingCtlr.h>
#include <Talvex/UI/QVRigAspectRatioListCtlr.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVProjectPropertiesCtlr.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <widgetry/WGSegmentedControl.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVFactories.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorGamut.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>
#include <runtime/UndoManager.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGScrubber.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvprojectpanetest {

// Answers every alert at once, with no dialog and no loop run, and counts them. The default answer
// is the second button, which the gamut test uses as Cancel, so a question a test did not expect
// counts as declined. Tests that want a yes set the first button before they act.
class AnsweringInteraction : public rt::Interaction {
public:
    int runAlert(const rt::Alert&) override
    {
        ++alerts;
        return answer;
    }
    int answer = rt::kAlertSecondButton;
    int alerts = 0;
};

// Opens samples/hello in a real document, with the loop, the interaction and the application
// installed for the process, and finds the scene's project node. Tests build the pane on that
// node, change settings through the pane and read the result from the scene, the undo manager and
// the pending notification flags.
class ProjectPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop, the interaction and the application are in place before the document is read,
        // so that nothing posted or asked while reading meets the process's own.
        rt::MainLoop::install(&loop);
        rt::Interaction::install(&interaction);
        plexatest::installApp(app, previousApp);
        // The log is silenced for the test; setSink hands back the sink that was in use, which
        // TearDown restores.
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        app.setCurrentDoc(document->getDocument());
        // Walks the scene's nodes for the project node. The ASSERT after it stops SetUp, and with
        // it the test, when there is none, so the tests use the pointer unchecked.
        for (QVSceneNode* node : scene())
            if (auto* p = dynamic_cast<QVProjectNode*>(node))
                project = p;
        ASSERT_NE(project, nullptr);
    }
    void TearDown() override
    {
        // The order matters. The pane goes first, since it works on the document's nodes; the
        // application lets go of the document before it is destroyed; and the loop is emptied
        // while it is still installed. Then what SetUp replaced in the process is put back.
        pane.reset();
        app.setCurrentDoc(nullptr);
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(nullptr);
    }
    QVScene& scene() { return *document->getDocument()->getScene(); }
    QVDocument& doc() { return *document->getDocument(); }
    QVSceneSettings& settings() { return scene().getSettings(); }
    rt::UndoManager& undo() { return *document->undoManager(); }
    QVProjectPropertiesCtlr& build()
    {
        // The new pane is made before the assignment destroys the old one. The reference returned
        // is good until the next build or until the pane is reset.
        pane = QVAutoInspectorController::makeWithSceneNodes<QVProjectPropertiesCtlr>({project});
        EXPECT_NE(pane, nullptr);
        return *pane;
    }
    // Turns a count of frames into a time at the scene's own frame duration, so that the tests do
    // not depend on the sample's frame rate.
    CMTime frames(int n) { return CMTimeMultiply(settings().getFrameDuration(), n); }
    // The way back from a time to frames. The quotient of two floating-point seconds can fall just
    // beside a whole number, so it is rounded before it is compared.
    double inFrames(const CMTime& t) { return std::round(CMTimeGetSeconds(t) / CMTimeGetSeconds(settings().getFrameDuration())); }
    /// Flags posted since the last call.
    bool pending(std::uint32_t flags) { return doc().isNotificationPending(flags); }

    // The application is built from the backend and the loop, so both are declared before it.
    rt::ManualLoop loop;
    AnsweringInteraction interaction;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    QVProjectNode* project = nullptr;
    std::unique_ptr<QVProjectPropertiesCtlr> pane;
};

TEST_F(ProjectPaneTest, TheDocumentKindDecidesTheHostAndTemplateRows)
{
    struct Case {
        QVDocumentType kind;
        bool host, templates;
    };
    // The transition alone shows the host duration row; every kind here but the composition shows
    // the template rows.
    const Case cases[] = {{kQVDocumentTypeComposition, false, false},
                          {kQVDocumentTypeGenerator, false, true},
                          {kQVDocumentTypeTransition, true, true},
                          {kQVDocumentTypeEffect, false, true},
                          {kQVDocumentTypeTitle, false, true}};
    for (const Case& c : cases) {
        doc().setDocumentType(c.kind);
        // A new pane for each kind, built after the kind is set.
        QVProjectPropertiesCtlr& p = build();
        EXPECT_EQ(p.showsHostDurationRow(), c.host) << c.kind;
        // The nib holds every row; those of another kind are hidden and the
        // General section shorter by their height.
        const auto shown = [](const std::shared_ptr<WGButton>& check) { return !check->superview()->isHidden(); };
        EXPECT_EQ(shown(p._pOverrideRLDurCheck), c.host) << c.kind;
        EXPECT_EQ(shown(p._pIsDesignedFor4kCheck), c.templates) << c.kind;
        EXPECT_EQ(shown(p._pOverrideRLTColorSpaceCheck), c.templates) << c.kind;
        // Adds up the heights of the rows that are shown. The sum must equal the section's height
        // and each row must end inside it, so a hidden row that left a gap, or a section kept at
        // full height, fails here.
        double rows = 0;
        for (const auto& row : p._pGeneralView->subviews())
            if (!row->isHidden()) {
                EXPECT_LE(row->frame().maxY(), p._pGeneralView->frame().height()) << c.kind;
                rows += row->frame().height();
            }
        EXPECT_DOUBLE_EQ(rows, p._pGeneralView->frame().height()) << c.kind;
        EXPECT_DOUBLE_EQ(p.contentWidth(), QVProjectPropertiesCtlr::kInspectorWidth);
    }
}

// The controls' measures against the content width, in rows as wide as the
// inspector's (or the HUD's) rows, and the rows' separators.
TEST_F(ProjectPaneTest, TheControlsTakeTheirMeasuresInsideTheirRowsAndRowsAreSetOff)
{
    struct Case {
        bool hud;
        double W, valueOffset, controlOffset, alignment, rowWidth;
    };
    // W is the content width, and the offsets are what the controls leave free of it. A pop-up is
    // 237 - 44 + 3 = 196 wide in the inspector and 198 - 8 + 0 = 190 in the HUD; a slider is 237 -
    // 40 - 57 = 140 and 198 - 4 - 57 = 137.
    const Case cases[] = {{false, 237, 44, 40, 3, 280}, {true, 198, 8, 4, 0, 276}};
    for (const Case& c : cases) {
        YNBuildContext context(c.hud, "com.plexa.tests");
        pane = QVAutoInspectorController::makeWithSceneNodes<QVProjectPropertiesCtlr>({project}, nullptr, &context);
        ASSERT_NE(pane, nullptr);
        QVProjectPropertiesCtlr& p = *pane;
        EXPECT_DOUBLE_EQ(p.contentWidth(), c.W) << c.hud;
        EXPECT_DOUBLE_EQ(QVProjectPropertiesCtlr::rowWidth(c.hud), c.rowWidth);
        // Climbs from a control to the nearest flipped view, which is its row, past any holder in
        // between. The control's right edge is then converted into the row's coordinates, because
        // a frame inside a holder says nothing about the row. A failed ASSERT leaves this lambda
        // but not the test.
        const auto inRow = [&](const ui::View& v) {
            const ui::View* row = v.superview();
            while (row && row->superview() && !dynamic_cast<const QVFlippedView*>(row))
                row = row->superview();
            ASSERT_NE(row, nullptr);
            EXPECT_DOUBLE_EQ(row->frame().width(), c.rowWidth) << c.hud;
            EXPECT_LE(v.convertTo(ui::Point{v.bounds().maxX(), v.bounds().minY()}, row).x, c.rowWidth) << c.hud;
        };
        // The left edge is the same in the inspector and the HUD; the width alone follows the
        // content width.
        for (WGPopUpButton* popUp : {p._pSelectPresetPopUp.get(), p._pFieldDominancePopUp.get(),
                                     p._pSelectThemePopUp.get(), p._pGamutPopUp.get(), p._pRenderBackgroundPopUp.get(),
                                     p._pSharperScalingPopUp.get(), p._pProjectionModePopUp.get()}) {
            EXPECT_DOUBLE_EQ(popUp->frame().minX(), 61) << c.hud;
            EXPECT_DOUBLE_EQ(popUp->frame().width(), c.W - c.valueOffset + c.alignment) << c.hud;
            inRow(*popUp);
        }
        for (WGSlider* slider : {p._pMotionBlurSamplesSlider.get(), p._pMotionBlurDurationSlider.get(),
                                 p._pReflectionRecursionLimitSlider.get()}) {
            EXPECT_DOUBLE_EQ(slider->frame().minX(), 138) << c.hud;
            EXPECT_DOUBLE_EQ(slider->frame().width(), c.W - c.controlOffset - 57) << c.hud;
            inRow(*slider);
        }
        // The left edge depends on the check's own width as well: one 18 wide would start at 18 +
        // 237 - 78 = 177 in the inspector.
        for (WGButton* check : {p._pOverrideRLDurCheck.get(), p._pIsDesignedFor4kCheck.get(),
                                p._pOverrideRLTColorSpaceCheck.get()})
            EXPECT_DOUBLE_EQ(check->frame().minX(), check->frame().width() + c.W - 78) << c.hud;
        // The five scrubbers fill their holders as the context says, then
        // take the revealed look: 14 high, centred.
        for (WGScrubber* scrubber : {p._pWidthScrubber.get(), p._pHeightScrubber.get(),
                                     p._pMotionBlurSamplesScrubber.get(), p._pMotionBlurDurationScrubber.get(),
                                     p._pReflectionRecursionLimitScrubber.get()}) {
            const ui::Rect holder = scrubber->superview()->frame();
            // The pane must agree with the context it was built with, so the expected frame is
            // asked from that same context.
            const ui::Rect given = context.scrubberFrameInSuperframe(holder);
            EXPECT_DOUBLE_EQ(scrubber->frame().minX(), given.minX()) << c.hud;
            EXPECT_DOUBLE_EQ(scrubber->frame().width(), given.width()) << c.hud;
            EXPECT_DOUBLE_EQ(scrubber->frame().height(), 14) << c.hud;
            // For a holder's frame 20 high the scrubber starts (20 - 14) / 2 + 1 = 4 below its
            // top; an odd difference is rounded up before the 1 is added.
            EXPECT_DOUBLE_EQ(scrubber->frame().minY(), given.minY() + std::ceil((given.height() - 14) / 2) + 1);
            inRow(*scrubber);
        }
        // Separators: every row but the first of General, Reflections and
        // Sharper Scaling; every row of Motion Blur.
        const auto separated = [](const std::shared_ptr<ui::View>& section) {
            // One flag for each row in order. A row that is no flipped view counts as having no
            // separator, so a row of the wrong type fails the comparison instead of being passed
            // over.
            std::vector<bool> on;
            for (const auto& row : section->subviews()) {
                auto* flipped = dynamic_cast<QVFlippedView*>(row.get());
                on.push_back(flipped && flipped->isSecondarySeparatorEnabled());
            }
            return on;
        };
        std::vector<bool> general(p._pGeneralView->subviews().size(), true);
        general.front() = false;
        EXPECT_EQ(separated(p._pGeneralView), general) << c.hud;
        EXPECT_EQ(separated(p._pMotionBlurView), std::vector<bool>(2, true)) << c.hud;
        EXPECT_EQ(separated(p._pReflectionView), std::vector<bool>{false}) << c.hud;
        EXPECT_EQ(separated(p._pSharperScalingView), std::vector<bool>{false}) << c.hud;
        // The context lives for one round of the loop and the pane was given its address, so the
        // pane is released here, before the context goes.
        pane.reset();
    }
}

TEST_F(ProjectPaneTest, ADurationPastTheLimitIsClampedAndTrimsThePlayRange)
{
    QVProjectPropertiesCtlr& p = build();
    // Both ranges are set outright, so that the numbers below do not depend on the sample: a
    // project of 300 frames that plays from frame 10 to its end.
    scene().setTimeRange(KWTimeRange(kCMTimeZero, frames(300)));
    scene().setPlayRange(KWTimeRange(frames(10), frames(290)));
    loop.runUntilIdle();
    // Closes the group the setup was recorded in, so that the edit that follows is an undo step of
    // its own.
    undo().closeEventGroup();
    // The 500000 typed is cut to 432000 frames, and the field shows the clamped number as well as
    // the scene.
    ASSERT_TRUE(p._pDurationTF->typeText("500000"));
    undo().closeEventGroup();
    EXPECT_EQ(inFrames(scene().getTimeRange().duration), 432000);
    EXPECT_EQ(p._pDurationTF->doubleValue(), 432000);
    EXPECT_TRUE(pending(0x1000));
    // Shortened to 100 frames: the play range ends on frame 99.
    p.setProjectDuration(100);
    EXPECT_EQ(inFrames(scene().getPlayRange().start), 10);
    EXPECT_EQ(inFrames(scene().getPlayRange().duration), 90);
    EXPECT_TRUE(pending(0x3));
    undo().closeEventGroup();
    // The group was closed between the two edits, so one undo takes back the change to 100 frames
    // and leaves the clamped 432000.
    undo().undo();
    EXPECT_EQ(inFrames(scene().getTimeRange().duration), 432000) << "one range undo per edit";
    p.setProjectDuration(-5);
    EXPECT_EQ(inFrames(scene().getTimeRange().duration), 432000) << "a negative duration changes nothing";
}

TEST_F(ProjectPaneTest, APlayRangeOutsideTheNewProjectRangeBecomesTheWholeRange)
{
    QVProjectPropertiesCtlr& p = build();
    struct Case {
        int projectStart, playStart, playFrames, newFrames;
        int wantStart, wantFrames;
    };
    // In the second case the play range covers frames 0 to 50 and the project 100 to 400: they do
    // not meet, so the whole range is taken. In the third, 50 to 200 is cut at the project's start
    // to 100 to 200, which leaves 100 frames.
    const Case cases[] = {
        {0, 200, 100, 100, 0, 100},  // it began after the new end: not −100 frames
        {100, 0, 50, 300, 100, 300}, // it ended before the project begins
        {100, 50, 150, 300, 100, 100}, // it began before the project: starts with it
    };
    for (const Case& c : cases) {
        // The ranges are set on the scene directly and the new duration through the pane, so the
        // trimming tested is the pane's.
        scene().setTimeRange(KWTimeRange(frames(c.projectStart), frames(300)));
        scene().setPlayRange(KWTimeRange(frames(c.playStart), frames(c.playFrames)));
        p.setProjectDuration(c.newFrames);
        EXPECT_EQ(inFrames(scene().getPlayRange().start), c.wantStart) << c.playStart;
        EXPECT_EQ(inFrames(scene().getPlayRange().duration), c.wantFrames) << c.playStart;
        EXPECT_GT(inFrames(scene().getPlayRange().duration), 0);
    }
}

TEST_F(ProjectPaneTest, RenderSettingsAreConvertedAndKeptInTheirLimits)
{
    QVProjectPropertiesCtlr& p = build();
    // Lets the flags posted by the setup go out, so that those seen below belong to the edit.
    loop.runUntilIdle();
    // The pane takes the blur duration as an angle and the settings hold it as a share of a full
    // turn: 180 / 360 = 0.5.
    p.setMotionBlurDuration(180, false);
    EXPECT_DOUBLE_EQ(settings().motionBlurDuration, 0.5);
    EXPECT_TRUE(pending(0x8));
    loop.runUntilIdle();
    // Between the start and the end of a slider action each change posts 0x4, and 0x8 is held back
    // until the end. The same edit outside a drag, as above, posts 0x8 at once.
    p.startSliderAction(p._pMotionBlurDurationSlider.get());
    p.setMotionBlurDuration(90, true);
    EXPECT_TRUE(pending(0x4));
    EXPECT_FALSE(pending(0x8)) << "4 while dragging";
    p.endSliderAction(p._pMotionBlurDurationSlider.get());
    EXPECT_TRUE(pending(0x8)) << "8 at the end";
    EXPECT_DOUBLE_EQ(p._pMotionBlurDurationScrubber->doubleValue(), 90);
    // The limits are 0 and 8: 12 is stored as 8, -3 as 0, and 5 as it is. The slider must show the
    // stored number and not the typed one.
    for (const auto& [typed, stored] : {std::pair{12, 8}, {-3, 0}, {5, 5}}) {
        p.setReflectionRecursionLimit(typed, false);
        EXPECT_EQ(settings().reflectionRecursionLimit, stored) << typed;
        EXPECT_EQ(p._pReflectionRecursionLimitSlider->doubleValue(), stored);
    }
    const double ratio = settings().pixelAspectRatio;
    // Unlike the recursion limit, a ratio out of range is dropped and not moved to the nearest
    // limit, so the old one stays.
    p.setPixelARFromTF(0.005);
    EXPECT_DOUBLE_EQ(settings().pixelAspectRatio, ratio) << "outside 0.01 .. 5: ignored";
    p.setPixelARFromTF(2);
    EXPECT_DOUBLE_EQ(settings().pixelAspectRatio, 2);
    // A drag's undo comes from its start.
    undo().closeEventGroup();
    const int width = settings().width;
    p.startSegmentedScrubberAction(p._pWidthScrubber.get());
    // An offset from the present width makes this a real change whatever width the sample has.
    p.setProjectWidth(width + 64);
    undo().closeEventGroup();
    EXPECT_EQ(settings().width, width + 64);
    undo().undo();
    EXPECT_EQ(settings().width, width);
}

TEST_F(ProjectPaneTest, The360ModeForcesSquarePixelsAndNoFieldsAndLeavingItIsAnnounced)
{
    QVProjectPropertiesCtlr& p = build();
    // Without a second item there is no 360 mode to enter, and the rest of the test would say
    // nothing.
    if (p._pProjectionModePopUp->numberOfItems() < 2)
        FAIL() << "the projection pop-up has no 360 item";
    // An aspect of 2 and a field order of 1 are set first, so that the forced 1 and 0 are visible
    // changes.
    p.setPixelARFromTF(2);
    p.setFieldDominance(1);
    p.setProjectionMode(1);
    EXPECT_DOUBLE_EQ(settings().pixelAspectRatio, 1);
    EXPECT_EQ(settings().fieldRenderingMode, 0);
    EXPECT_FALSE(p._pPixelARScrubber->isEnabled());
    EXPECT_FALSE(p._pFieldDominancePopUp->cell().isEnabled());
    int announced = 0;
    // Registered after the 360 mode was entered, so the one notification counted is that of
    // leaving it.
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        "QVGLViewer::ProjectionModeToNormal", nullptr, [&](const rt::Notification& n) {
            ++announced;
            EXPECT_EQ(n.object, nullptr);
        });
    p.setProjectionMode(0);
    // The observer holds references to this test's locals, so it is removed before they go out of
    // scope.
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(p._pPixelARScrubber->isEnabled());
}

TEST_F(ProjectPaneTest, AGamutChangeAsksUnlessTheProjectIsEmptyAndGrey)
{
    QVProjectPropertiesCtlr& p = build();
    const int before = scene().getWorkingGamut();
    // Whichever of 0 and 1 is not in use, so that the call is a change of gamut and not a choice
    // of the present one.
    const int other = before == 0 ? 1 : 0;
    interaction.answer = rt::kAlertSecondButton;
    p.setWorkingGamut(other);
    EXPECT_EQ(interaction.alerts, 1) << "the project has layers";
    EXPECT_EQ(scene().getWorkingGamut(), before) << "Cancel keeps the gamut";
    // Cancel has to put the pop-up back too. The item is compared by its tag, which carries the
    // gamut, and not by its position in the menu.
    EXPECT_EQ(p._pGamutPopUp->itemAtIndex(p._pGamutPopUp->indexOfSelectedItem())->tag(), before);
    // The first button confirms, so the same call now goes through.
    interaction.answer = rt::kAlertFirstButton;
    p.setWorkingGamut(other);
    EXPECT_EQ(scene().getWorkingGamut(), other);
    EXPECT_EQ(p.lastSelectedGamut(), other);

    // An empty project with a grey background changes silently.
    QVObjCDocument empty;
    QVScene& s = *empty.getDocument()->getScene();
    // The grey is given in the colour space of the document's working gamut, so its three
    // components are equal where the pane compares them.
    s.getSettings().setBGColor(KWColor(0.5f, 0.5f, 0.5f, 1.0f, KWGetUIColorSpace(s.getWorkingGamut())));
    QVProjectNode* node = nullptr;
    for (QVSceneNode* n : s)
        if (auto* pn = dynamic_cast<QVProjectNode*>(n))
            node = pn;
    ASSERT_NE(node, nullptr);
    // A pane for the empty document's own project node. It is declared after the document, so it
    // is destroyed before it.
    auto quiet = QVAutoInspectorController::makeWithSceneNodes<QVProjectPropertiesCtlr>({node});
    // The alerts already counted are kept, because silence means that the count does not move.
    const int alerts = interaction.alerts;
    quiet->setWorkingGamut(s.getWorkingGamut() == 0 ? 1 : 0);
    EXPECT_EQ(interaction.alerts, alerts);
    EXPECT_NE(s.getWorkingGamut(), before == 0 ? 0 : 1);
    // A difference of 0.0005 between components still counts as grey and one of 0.002 does not.
    EXPECT_TRUE(QVProjectPropertiesCtlr::colorIsGrayscale(0.2, 0.2005, 0.2));
    EXPECT_FALSE(QVProjectPropertiesCtlr::colorIsGrayscale(0.2, 0.202, 0.2));
}

std::string presetXML(int width, int height, double rate, int field)
{
    // Writes a project preset as an XML property list, the form in which the manager reads preset
    // files. The tests vary size, rate and field order; pixel aspect and projection stay at square
    // and none.
    rt::PropertyList::Dictionary d;
    d["Width"] = rt::PropertyList(width);
    d["Height"] = rt::PropertyList(height);
    d["FrameRate"] = rt::PropertyList(rate);
    d["PixelAspect"] = rt::PropertyList(1.0);
    d["FieldDominance"] = rt::PropertyList(field);
    d["Projection"] = rt::PropertyList(0);
    std::string xml;
    rt::PropertyList::writeXML(rt::PropertyList(d), xml);
    return xml;
}

TEST_F(ProjectPaneTest, APresetKeepsTheFrameRateAndAnUnmatchedWidthShowsCustom)
{
    // Two user presets of a folder of the test's own.
    rt::test::TempFolder root;
    rt::test::ScopedEnvironment env;
    // The folders are named and the files written before the manager is made, so that it finds
    // these presets and no others.
    env.set("XDG_DATA_HOME", root / "data");
    env.set("XDG_DATA_DIRS", root / "shared");
    root.write("data/plexa/Presets/Project/Wide.preset", presetXML(1280, 720, 60, 0));
    root.write("data/plexa/Presets/Project/Square.preset", presetXML(800, 800, 24, 2));
    rt::UserDefaults store(root / "store");
    // Shared before the pane is built, since the pane takes its list of presets from the shared
    // manager.
    auto previous = QVProjectPresetManager::replaceSharedInstance(std::make_shared<QVProjectPresetManager>(&store));
    QVProjectPresetManager& presets = QVProjectPresetManager::sharedInstance();
    // Exactly two shows that no preset from outside the test's folder has come in, so the indices
    // below can be relied on.
    ASSERT_EQ(presets.numPresets(), 2u);
    QVProjectPropertiesCtlr& p = build();
    const double rate = settings().frameRate;
    // Which of the two files comes first is left open: the pane's size is compared with whatever
    // preset has index 0.
    const auto preset = presets.projectPresetAtIndex(0);
    // Applies the preset's size but not its rate: the settings keep the rate they had, whatever
    // the file says.
    p.selectPreset(0);
    EXPECT_EQ(settings().width, preset->width());
    EXPECT_EQ(settings().height, preset->height());
    EXPECT_DOUBLE_EQ(settings().frameRate, rate);
    // The presets have the indices 0 and 1 and Custom has 2 + 1 = 3, the number the pop-up item
    // also carries as its tag.
    p.selectPreset(static_cast<int>(presets.numPresets()) + 1); // Custom: nothing
    EXPECT_EQ(settings().width, preset->width());
    // A width of 1234 is that of neither preset (1280 and 800), so the pop-up has to fall back to
    // Custom.
    p.setProjectWidth(1234);
    ui::MenuItem* shown = p._pSelectPresetPopUp->itemAtIndex(p._pSelectPresetPopUp->indexOfSelectedItem());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->tag(), static_cast<long>(presets.numPresets()) + 1) << "Custom";
    // The pane is a member and would live until TearDown, while the store is a local of this test.
    // It is released here, before the manager it was built with is replaced.
    pane.reset();
    QVProjectPresetManager::replaceSharedInstance(previous);
}

TEST_F(ProjectPaneTest, RowsByLabelReadAndSetTheSettings)
{
    QVProjectPropertiesCtlr& p = build();
    // A row set by its label goes through the same limits as the field: 500000 is taken and reads
    // back as 432000.
    EXPECT_TRUE(p.setRowValue("Duration", "500000"));
    bool found = false;
    for (const auto& row : p.rows())
        if (row.label == "Duration") {
            found = true;
            EXPECT_EQ(row.value, "432000");
        }
    EXPECT_TRUE(found);
    // Text that is no number and a label that no row has are both refused with false.
    EXPECT_FALSE(p.setRowValue("Duration", "many"));
    EXPECT_FALSE(p.setRowValue("No Such Row", "1"));
    // The row takes the angle, as the slider does, and the settings hold 180 / 360 = 0.5.
    EXPECT_TRUE(p.setRowValue("Motion Blur Duration", "180"));
    EXPECT_DOUBLE_EQ(settings().motionBlurDuration, 0.5);
}

TEST_F(ProjectPaneTest, TheHUDsWellChangesTheBackgroundWithUndo)
{
    auto hud = QVHUDController::make<QVProjectHUDCtlr>({project});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    EXPECT_DOUBLE_EQ(hud->view()->frame().width(), 300 - 2 * QVProjectHUDCtlr::kHUDHorizontalMargin - 4);
    EXPECT_DOUBLE_EQ(hud->view()->frame().height(), 26);
    ASSERT_NE(hud->colorWell(), nullptr);
    EXPECT_FALSE(hud->colorWell()->showsAlpha());
    const KWColor before = settings().backgroundColor;
    // The flags and the undo group of the setup are done with before the colour changes, so that
    // the flag and the undo step seen below are the well's.
    loop.runUntilIdle();
    undo().closeEventGroup();
    hud->colorWell()->takeColor(ui::Color{1, 0, 0, 1});
    undo().closeEventGroup();
    float r = 0, g = 0, b = 0;
    // Read back in sRGB, the space the expected numbers are meant in; the stored components may
    // belong to another space.
    settings().backgroundColor.getRGB(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), r, g, b);
    EXPECT_NEAR(r, 1, 1e-3);
    EXPECT_NEAR(g, 0, 1e-3);
    EXPECT_TRUE(pending(0x1000));
    // One undo restores the colour in the settings. The well is brought up to date separately, by
    // the notification passed to the HUD below.
    undo().undo();
    EXPECT_NEAR(settings().backgroundColor.getRed(), before.getRed(), 1e-6);
    hud->notify(0x1000);
    EXPECT_NEAR(hud->colorWell()->color().red, before.getRed(), 1e-3) << "the well shows it again";
}

// Clicked, the HUD's well opens the shared colour panel on the background;
// a drag in the panel over several passes of the main loop is one undo
// step named for the background, a colour typed into it another.
TEST_F(ProjectPaneTest, TheHUDsWellTakesThePanelsColoursOneUndoStepPerDrag)
{
    auto hud = QVHUDController::make<QVProjectHUDCtlr>({project});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    QVColorWell* well = hud->colorWell();
    ASSERT_NE(well, nullptr);
    const KWColor before = settings().backgroundColor;
    loop.runUntilIdle();
    undo().closeEventGroup();
    // Steps are counted from here, so that whatever the setup left on the undo stack does not
    // matter.
    const std::size_t steps = undo().undoCount();
    // A single left press made by hand, which is what the well needs to open the shared panel and
    // become its owner.
    ui::Event click;
    click.type = ui::EventType::leftMouseDown;
    click.clickCount = 1;
    well->mouseDown(click);
    ASSERT_EQ(interaction.colorPanelOwner(), well);
    // The panel opens on the project's present colour and not on the one it showed last.
    EXPECT_NEAR(interaction.colorPanel().color[0], before.getRed(), 1e-3);
    interaction.colorPanelWillBeginChanges();
    // The loop runs idle after each colour, as it does during a slow drag. The group opened at the
    // start of the changes has to hold across these passes; if it did not, the three colours would
    // become several undo steps.
    for (double red : {0.25, 0.5, 1.0}) {
        interaction.colorPanelDidChangeColor({red, 0, 0, 1});
        loop.runUntilIdle();
    }
    interaction.colorPanelDidEndChanges();
    loop.runUntilIdle();
    undo().closeEventGroup();
    EXPECT_NEAR(settings().backgroundColor.getRed(), 1, 1e-3);
    EXPECT_EQ(undo().undoCount(), steps + 1) << "the drag is one step";
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo Change Project Background Color").toUTF8());
    // Sent without a begin and an end around it, this change forms a step of its own, and the
    // count rises to two.
    interaction.colorPanelDidChangeColor({0, 1, 0, 1}); // typed
    loop.runUntilIdle();
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 2);
    undo().undo();
    EXPECT_NEAR(settings().backgroundColor.getRed(), 1, 1e-3);
    // The second undo goes back past 0.5 and 0.25 to the colour from before the drag, since the
    // three changes are one step.
    undo().undo();
    EXPECT_NEAR(settings().backgroundColor.getRed(), before.getRed(), 1e-6);
    EXPECT_NEAR(settings().backgroundColor.getBlue(), before.getBlue(), 1e-6);

    // Closed in the middle of a drag, the HUD ends the drag's step and
    // leaves the panel without a target.
    ASSERT_TRUE(well->isActive()) << "the well stays the panel's";
    // Starts a second drag and leaves it unfinished, so that the HUD is destroyed while its undo
    // group is open.
    interaction.colorPanelWillBeginChanges();
    interaction.colorPanelDidChangeColor({0, 0, 1, 1});
    hud.reset();
    EXPECT_EQ(interaction.colorPanelOwner(), nullptr);
    // A group left open by the HUD would show as a level of 2, and later edits would be taken into
    // the drag's step.
    EXPECT_EQ(undo().groupingLevel(), 1) << "only the event group is left open";
    // The panel goes on sending to no one: blue stays at 1 below, so this yellow has not reached
    // the project.
    interaction.colorPanelDidChangeColor({1, 1, 0, 1});
    interaction.colorPanelDidEndChanges();
    undo().closeEventGroup();
    EXPECT_NEAR(settings().backgroundColor.getBlue(), 1, 1e-3);
    // The unfinished drag is still a whole step: one undo brings back the colour from before it.
    undo().undo();
    EXPECT_NEAR(settings().backgroundColor.getRed(), before.getRed(), 1e-6);
}

// Closed while its well is the one being edited, the HUD leaves the well
// inactive, so no colour chosen later reaches the gone HUD.
TEST_F(ProjectPaneTest, ClosingTheHUDWhileItsWellIsActiveDeactivatesTheWell)
{
    auto hud = QVHUDController::make<QVProjectHUDCtlr>({project});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    // Holding the row keeps the view and the well in it alive after the HUD is gone; without it
    // the plain pointer below would dangle when it is asked for its state.
    const std::shared_ptr<ui::View> row = hud->view(); // outlives the HUD
    QVColorWell* well = hud->colorWell();
    ASSERT_NE(well, nullptr);
    well->activate();
    ASSERT_TRUE(well->isActive());
    hud.reset();
    EXPECT_FALSE(well->isActive());
}

// A duration being typed is taken before the duration's form changes and
// before a preset is applied (which keeps the duration).
TEST_F(ProjectPaneTest, ADurationBeingTypedIsTakenBeforeTheFormChangesOrAPresetIsChosen)
{
    // The form in which times are shown is a preference of the whole process, so it is kept here
    // and put back at the end.
    const unsigned mode = QVPreferenceManager::Instance()->getTimeDisplayMode();
    rt::test::TempFolder root;
    rt::test::ScopedEnvironment env;
    env.set("XDG_DATA_HOME", root / "data");
    env.set("XDG_DATA_DIRS", root / "shared");
    root.write("data/plexa/Presets/Project/Wide.preset", presetXML(1280, 720, 60, 0));
    rt::UserDefaults store(root / "store");
    auto previous = QVProjectPresetManager::replaceSharedInstance(std::make_shared<QVProjectPresetManager>(&store));
    ASSERT_EQ(QVProjectPresetManager::sharedInstance().numPresets(), 1u);
    QVProjectPropertiesCtlr& p = build();
    ASSERT_NE(p.sharedView(), nullptr);
    // The field takes key events as the first responder of a window, so the pane is put into one.
    ui::Window window(application, ui::Rect(0, 0, p.sharedView()->frame().width(), 600));
    window.setContentView(p.sharedView());
    auto type = [&](const std::string& digits) {
        // Types as a user does, one key event for each digit, and stops before Return. The field
        // is left in the middle of an edit, with the number not yet taken, which is the state the
        // cases start from. A failed ASSERT in here leaves the lambda and not the test.
        ASSERT_TRUE(window.makeFirstResponder(p._pDurationTF.get()));
        for (char c : digits) {
            ui::Event key;
            key.type = ui::EventType::keyDown;
            key.characters = std::string(1, c);
            key.charactersIgnoringModifiers = key.characters;
            p._pDurationTF->keyDown(key);
        }
        ASSERT_TRUE(p._pDurationTF->isEditing());
    };
    // The number of frames expected in each case is the number typed. Choosing the timecode form
    // comes last: 180 must be read as frames before the form changes, and the form stays changed
    // afterwards.
    const struct {
        const char* what;
        std::string digits;
        std::function<void()> choose;
        int frames;
    } cases[] = {
        {"the frames form again", "150", [&] { p.setDurationFormat(0); }, 150},
        {"a preset", "240", [&] { p.selectPreset(0); }, 240},
        {"the timecode form (taken as frames first)", "180", [&] { p.setDurationFormat(1); }, 180},
    };
    // Starts in the frames form, so that the digits of the first case are read as frames.
    p.setDurationFormat(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        type(c.digits);
        c.choose();
        // The choice must have ended the edit and not merely copied the number; an edit left open
        // could be taken a second time later.
        EXPECT_FALSE(p._pDurationTF->isEditing());
        EXPECT_EQ(inFrames(scene().getTimeRange().duration), c.frames);
    }
    // Taking the duration must not swallow the choice that caused it: the preset's width has
    // arrived as well.
    EXPECT_EQ(settings().width, 1280) << "and the preset was applied";
    QVPreferenceManager::Instance()->setTimeDisplayMode(mode);
    // The pane is released before the shared manager is put back and before the local store goes
    // out of scope.
    pane.reset();
    QVProjectPresetManager::replaceSharedInstance(previous);
}

TEST_F(ProjectPaneTest, ThePaneInAWindowIsTheGoldensAndItsWellShowsTheBackground)
{
    // The golden shows the duration in the default timecode form: the
    // preference is the process's, and tests run before this one in the
    // same process may have left another form chosen.
    struct TimeDisplayMode {
        // Read while the member is initialised, before the constructor's body sets the new form.
        // The destructor puts it back, so an ASSERT that leaves the test early restores it too.
        const unsigned saved = QVPreferenceManager::Instance()->getTimeDisplayMode();
        TimeDisplayMode() { QVPreferenceManager::Instance()->setTimeDisplayMode(2); }
        ~TimeDisplayMode() { QVPreferenceManager::Instance()->setTimeDisplayMode(saved); }
    } timecode;
    QVProjectPropertiesCtlr& p = build();
    ASSERT_NE(p.sharedView(), nullptr);
    // The pane as the inspector shows it: its scroll view with the bricks.
    const double height = std::ceil(p.keyView()->frame().height()) + 16;
    ui::Window window(application, ui::Rect(0, 0, p.sharedView()->frame().width(), height));
    window.setBackgroundColor(ui::Color::white(0.18));
    p.sharedView()->setFrame(ui::Rect(0, 0, p.sharedView()->frame().width(), height));
    window.setContentView(p.sharedView());
    const ui::Image shown = ui::offscreen::renderToImage(window);
    // The golden comparison takes a bitmap, so the window's picture is copied into one of the same
    // size in sRGB.
    auto bitmap = std::make_shared<KWBitmap>(shown.pixelWidth(), shown.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    // Copied row by row through each side's own row address, so that padding at the end of a row
    // does no harm; a pixel is 4 bytes.
    for (int y = 0; y < shown.pixelHeight(); ++y)
        std::copy_n(shown.row(y), 4 * shown.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/UI/project-pane.png",
                                   "the project pane of samples/hello");
    // Independently of the golden: the middle of the colour well is the
    // project's background colour (0.1, 0.15, 0.3 in sRGB).
    const ui::Rect well = p._pBackgroundColorWell->convertRectToWindow(p._pBackgroundColorWell->bounds());
    // Positions in the window are used directly as pixel indices, so the picture must have one
    // pixel to a point. The offset along the row is counted in bytes, 4 to a pixel.
    const std::uint8_t* px = shown.row(static_cast<int>(well.minY() + well.height() / 2)) + 4 * static_cast<int>(well.minX() + well.width() / 2);
    // The three numbers are the background's components times 255: 25.5, 38.25 and 76.5, with room
    // for rounding.
    EXPECT_NEAR(px[0], 26, 3);
    EXPECT_NEAR(px[1], 38, 3);
    EXPECT_NEAR(px[2], 77, 3);
    // The second General row's separator: its top line in the separator's
    // grey, the line under it the ground's.
    const ui::View& second = *p._pGeneralView->subviews()[1];
    const ui::Rect top = second.convertRectToWindow(second.bounds());
    const int grey = static_cast<int>(std::lround(QVFlippedView::secondarySeparatorColor().red * 255));
    EXPECT_NEAR(shown.row(static_cast<int>(top.minY()))[4 * static_cast<int>(top.minX() + 2)], grey, 2);
    // The ground is the window's white of 0.18, and 0.18 x 255 is 46. A separator two lines thick
    // would fail here.
    EXPECT_NEAR(shown.row(static_cast<int>(top.minY()) + 1)[4 * static_cast<int>(top.minX() + 2)], 46, 2);
}


// --- The project's object tab: published parameters and snapshots ----------------------------

/// The labels of every channel row below controller, depth first.
void collectLabels(QVViewController& controller, std::vector<std::string>& out)
{
    for (const auto& child : controller.controllers()) {
        // A label controller is a leaf for this search: it gives its text when it has both a label
        // and a channel, and nothing below it is looked at. The text is asked for by channel, so a
        // name supplied by a delegate is what is collected.
        if (auto* label = dynamic_cast<QVChanLabelController*>(child.get())) {
            if (label->labelText() && label->associatedChannel())
                out.push_back(label->labelTextForChannel(label->associatedChannel()).toUTF8());
            continue;
        }
        collectLabels(*child, out);
    }
}

// Publishes the opacity of the scene's first element as "Logo Fade". Two channels are then in
// play: the target, which is the element's own opacity, and the proxy in the publish settings,
// which carries the published name. The tests check which of the two the pane reads, renames or
// resets.
class ProjectObjectPaneTest : public ProjectPaneTest {
protected:
    void SetUp() override
    {
        ProjectPaneTest::SetUp();
        // Stops taking elements after the first, so the target stays the same however many the
        // scene holds.
        for (QVSceneNode* node : scene())
            if (auto* e = dynamic_cast<QVElement*>(node); e && !element)
                element = e;
        ASSERT_NE(element, nullptr);
        QVPublishSettings& ps = *scene().getPublishSettings();
        // Publishing returns the proxy and not the target. The name is then set on the proxy, so
        // the element keeps its own channel name.
        proxy = ps.addChannel(&element->getOpacityChannel(), false, nullptr);
        ASSERT_NE(proxy, nullptr);
        proxy->setName(KWString("Logo Fade"));
    }
    QVElement* element = nullptr;
    QVChannelBase* proxy = nullptr;
};

TEST_F(ProjectObjectPaneTest, PublishedTargetsShowUnderTheirPublishedNames)
{
    std::unique_ptr<QVProjectObjectCtlr> pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(pane, nullptr);
    QVProjectPublishingCtlr* published = pane->publishingController();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(pane->currentController(), published);
    EXPECT_TRUE(published->isInPlexa());
    // The control is found under the target channel: the row edits the element itself, and the
    // proxy lends the name.
    ASSERT_NE(published->getControllerForChan(&element->getOpacityChannel()), nullptr)
        << "the target's own control";
    std::vector<std::string> labels;
    collectLabels(*published, labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Logo Fade"), labels.end()) << "through the delegate";

    // Renaming through the label renames the proxy, never the target.
    QVProjCtlrDelegate& d = *published->projDelegate();
    QVViewController* row = published->getControllerForChan(&element->getOpacityChannel());
    // The target's name is kept before the rename, to show below that it has not changed.
    const KWString targetName = element->getOpacityChannel().getName();
    d.controllerSetName(row, KWString("Fade"));
    EXPECT_EQ(proxy->getName(), KWString("Fade"));
    EXPECT_EQ(element->getOpacityChannel().getName(), targetName);

    // A published channel that is not selected offers no drag; selecting
    // only marks the channel.
    EXPECT_EQ(d.controllerDraggingSourceOperationMask(row, &element->getOpacityChannel(), true), 0u);
    // Selecting sets a flag on the channel, and with it the drag is allowed. The properties folder
    // has no proxy, so a drag of it is refused.
    d.select(true, &element->getOpacityChannel());
    EXPECT_TRUE(element->getOpacityChannel().testFlag(0x1));
    EXPECT_TRUE(d.controllerShouldDragChannel(row, &element->getOpacityChannel()));
    EXPECT_FALSE(d.controllerShouldDragChannel(row, &element->getPropertiesFolder()))
        << "nothing unpublished";
    QVYtViewCtlrDelegate::DropInfo info;
    // The call returns true in both cases, so its result does not tell whether a drop is possible.
    // That is read from the info: the proxy is filled in for a published channel, and the scene
    // stays null for one that is not.
    ASSERT_TRUE(d.setupDropInfo(info, QVDraggingInfo{}, &element->getOpacityChannel(), 1));
    EXPECT_EQ(info.channel, proxy) << "a drop goes to the proxy";
    ASSERT_TRUE(d.setupDropInfo(info, QVDraggingInfo{}, &element->getPropertiesFolder(), 1));
    EXPECT_EQ(info.scene, nullptr) << "no proxy: no drop";

    // Channels added or removed rebuild the pane in place.
    d.select(false, &element->getOpacityChannel());
    // The channel is removed by its target. The pane learns of it through the 0x10 notification,
    // after which its row is gone; the publishing controller itself stays, so the pointer to it is
    // used again below.
    scene().getPublishSettings()->removeChannel(&element->getOpacityChannel(), false);
    pane->notify(0x10);
    EXPECT_EQ(published->getControllerForChan(&element->getOpacityChannel()), nullptr);
    scene().getPublishSettings()->addChannel(&element->getOpacityChannel(), false, nullptr);
    pane->notify(0x10);
    EXPECT_NE(published->getControllerForChan(&element->getOpacityChannel()), nullptr);
}

// The pane's key view is as tall as the rows it holds, after the first
// build and after each rebuild, so that the inspector shows them all.
TEST_F(ProjectObjectPaneTest, ThePaneIsAsTallAsItsRows)
{
    std::unique_ptr<QVProjectObjectCtlr> pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(pane, nullptr);
    QVProjectPublishingCtlr* published = pane->publishingController();
    ASSERT_NE(published, nullptr);
    // The lower edge of the lowest row. Views that do not sit directly in the key view are left
    // out, since their frames are in other coordinates.
    const auto rowsHeight = [&] {
        double height = 0;
        for (const auto& child : published->controllers())
            if (child->view() && child->view()->superview() == published->keyView())
                height = std::max(height, child->view()->frame().maxY());
        return height;
    };
    const double first = rowsHeight();
    EXPECT_GT(first, 0);
    ASSERT_NE(published->keyView(), nullptr);
    EXPECT_EQ(published->keyView()->frame().height(), first);

    // Another published parameter: one row more, and the pane grows with it.
    scene().getPublishSettings()->addChannel(&element->getPropertiesFolder(), false, nullptr);
    pane->notify(0x10);
    const double more = rowsHeight();
    EXPECT_GT(more, first);
    EXPECT_EQ(published->keyView()->frame().height(), more);
    // And shrinks when it goes.
    scene().getPublishSettings()->removeChannel(&element->getPropertiesFolder(), false);
    pane->notify(0x10);
    const double fewer = rowsHeight();
    EXPECT_LT(fewer, more);
    // Compared with the rows now shown, so a key view left at its tallest fails.
    EXPECT_EQ(published->keyView()->frame().height(), fewer);
}

// Placed 400 points wide (as the inspector places its tabs): the segmented
// control stays centred, the box and the published parameters take the
// width, and the rows span it inside the brick margins; narrower again, they
// follow.
TEST_F(ProjectObjectPaneTest, ThePaneAndItsRowsTakeTheWidthTheyArePlacedIn)
{
    std::unique_ptr<QVProjectObjectCtlr> pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(pane, nullptr);
    QVProjectPublishingCtlr* published = pane->publishingController();
    ASSERT_NE(published, nullptr);
    // The row is looked up once and used for both widths: a change of width moves the rows and
    // does not rebuild them.
    QVViewController* row = published->getControllerForChan(&element->getOpacityChannel());
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->view(), nullptr);
    const double margins = YNBuildContext::BrickHorizontalMarginLeft() + YNBuildContext::BrickHorizontalMarginRight();
    // Wide first and narrower after, because rows that can grow may still fail to shrink.
    for (double width : {400.0, 300.0}) {
        SCOPED_TRACE(width);
        // The main view alone is given a frame; everything checked below has to follow from that.
        pane->mainView()->setFrame(ui::Rect(0, 0, width, 500));
        // The box begins 34 from the origin and takes the rest of the height: 500 - 34 = 466.
        EXPECT_EQ(pane->_pBox->frame(), ui::Rect(0, 34, width, 466));
        // The control is 180 wide, so it starts at (400 - 180) / 2 = 110 and then at (300 - 180) /
        // 2 = 60.
        EXPECT_EQ(pane->_pSegmentedControl->frame().minX(), std::floor((width - 180) / 2)) << "centred";
        ASSERT_NE(published->mainView(), nullptr);
        EXPECT_EQ(published->mainView()->frame(), ui::Rect(0, 0, width, 466));
        ASSERT_NE(published->keyView(), nullptr);
        EXPECT_EQ(published->keyView()->frame().width(), width - margins);
        EXPECT_EQ(row->view()->frame().width(), width - margins) << "the published row spans the pane";
    }
}

/// The brick headings among controller's subcontrollers, depth first.
void collectBrickHeadings(QVViewController& controller, std::vector<QVProjectPaneHeadingRow*>& out)
{
    for (const auto& child : controller.controllers()) {
        // Rows that are headings but head no brick are passed over. The search goes on below every
        // child, a match included, so headings inside other bricks are found too.
        if (auto* heading = dynamic_cast<QVProjectPaneHeadingRow*>(child.get()); heading && heading->isBrick())
            out.push_back(heading);
        collectBrickHeadings(*child, out);
    }
}

// The published parameters' and the snapshots' bricks are headed by a folder
// label in bold that takes the whole row: the heading's text is whole, not
// cut to the label column. The properties pane's sections keep their row
// labels in the label column, in the labels' weight.
TEST_F(ProjectObjectPaneTest, TheBricksAreHeadedByABoldFolderLabelAcrossTheRow)
{
    // The font a plain label has, used as the measure: the brick's heading may differ from it in
    // weight and in nothing else.
    const ui::Font rowFont = QVLabelText().font();
    std::unique_ptr<QVProjectObjectCtlr> pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(pane, nullptr);
    pane->mainView()->setFrame(ui::Rect(0, 0, 300, 500));
    const struct {
        int segment;
        const char* key;
    } cases[] = {{QVProjectObjectCtlr::kSnapshotsPane, "Inspector DAR Snapshots Brick"},
                 {0, "Inspector Published Parameters Heading"}};
    // The sub-pane chosen is the process's: the published one is chosen
    // last, as new panes open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        WGSegmentedControl& segments = *pane->_pSegmentedControl;
        // Sets every segment, selecting the one whose tag is wanted and clearing the others, so
        // that one segment is selected when switchPane reads the control.
        for (int i = 0; i < segments.segmentCount(); ++i)
            segments.setSelected(segments.segment(i).tag == c.segment, i);
        pane->switchPane(&segments);
        ASSERT_NE(pane->currentController(), nullptr);
        std::vector<QVProjectPaneHeadingRow*> headings;
        collectBrickHeadings(*pane->currentController(), headings);
        ASSERT_EQ(headings.size(), 1u) << "one brick";
        QVProjectPaneHeadingRow& heading = *headings.front();
        EXPECT_EQ(heading.labelController(), nullptr) << "no row label";
        QVFolderLabelController* folder = heading.folderLabel();
        ASSERT_NE(folder, nullptr);
        // Two children show that a brick's heading is not put together like a parameter row, with
        // its value and its animation control.
        ASSERT_EQ(heading.controllers().size(), 2u)
            << "the label and the root's parameter controller: no value, no animation control";
        EXPECT_EQ(dynamic_cast<QVFolderLabelController*>(heading.controllers().front().get()), folder);
        EXPECT_EQ(heading.controllers().back().get(), heading.paramController());
        EXPECT_EQ(folder->disclosureButton(), nullptr);
        EXPECT_EQ(folder->enableButton(), nullptr);
        ASSERT_NE(folder->labelText(), nullptr);
        const QVLabelText& text = *folder->labelText();
        EXPECT_EQ(text.font().weight, 700) << "bold";
        EXPECT_EQ(text.font().size, rowFont.size);
        EXPECT_EQ(text.font().family, rowFont.family);
        const std::string whole = QVLocalizedString(KWString(c.key)).toUTF8();
        EXPECT_EQ(text.stringValue(), whole);
        // Across the row: the label spans the heading, and its text has the
        // room its bold name needs, beyond the label column.
        ASSERT_NE(heading.view(), nullptr);
        // The reset takes room from the label when it is shown and none when it is hidden, so the
        // expected width is worked out for each brick.
        const double reset = heading.isResetButtonHidden() ? 0 : YNParamPulldownCtlr::defaultWidth();
        EXPECT_EQ(folder->view()->frame().width(), heading.view()->frame().width() - reset)
            << "up to the shown reset at the right end";
        // Measured with a limit of 1e9, so the text is in effect on one line at full length. Were
        // the name short enough for the label column, the check that it is shown whole would prove
        // nothing. The next line allows half a point for rounding.
        EXPECT_GT(text.fittingSize(1e9).width, YNBuildContext::kLabelWidth - 22) << "a name the label column would cut";
        EXPECT_GE(text.frame().width() + 0.5, text.fittingSize(1e9).width) << "shown whole";
        EXPECT_TRUE(text.toolTip().empty()) << "not cut";
        // It stays so when the brick updates.
        pane->currentController()->update();
        EXPECT_EQ(text.stringValue(), whole);
    }

    // The properties pane's section headings are row labels.
    QVProjectPropertiesCtlr& properties = build();
    std::vector<QVProjectPaneHeadingRow*> sections;
    collectBrickHeadings(properties, sections);
    // The five sections of the properties pane are found by the same search; what tells them from
    // the other bricks is a label controller in place of a folder label.
    ASSERT_EQ(sections.size(), 5u);
    for (QVProjectPaneHeadingRow* section : sections) {
        EXPECT_EQ(section->folderLabel(), nullptr);
        ASSERT_NE(section->labelController(), nullptr);
        ASSERT_NE(section->labelController()->labelText(), nullptr);
        EXPECT_EQ(section->labelController()->labelText()->font().weight, rowFont.weight);
    }
}

// Each brick's heading row is the bold folder label and the parameter
// controller of the project node's root channel, at the row's right end,
// whose Reset is the folder label's. The published parameters' brick shows
// it; the snapshots' brick keeps it hidden.
TEST_F(ProjectObjectPaneTest, TheBrickHeadingsHoldTheRootsParameterControllerShownInThePublishedBrickOnly)
{
    std::unique_ptr<QVProjectObjectCtlr> pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(pane, nullptr);
    pane->mainView()->setFrame(ui::Rect(0, 0, 300, 500));
    // The brick of the snapshots has the parameter controller as well, but hidden; so it is looked
    // for in both cases and its visibility alone differs.
    const struct {
        int segment;
        bool shown;
    } cases[] = {{QVProjectObjectCtlr::kSnapshotsPane, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        WGSegmentedControl& segments = *pane->_pSegmentedControl;
        for (int i = 0; i < segments.segmentCount(); ++i)
            segments.setSelected(segments.segment(i).tag == c.segment, i);
        pane->switchPane(&segments);
        ASSERT_NE(pane->currentController(), nullptr);
        std::vector<QVProjectPaneHeadingRow*> headings;
        collectBrickHeadings(*pane->currentController(), headings);
        ASSERT_EQ(headings.size(), 1u);
        QVProjectPaneHeadingRow& heading = *headings.front();
        // Both bricks stand for the project's root channel, so the channel does not tell what a
        // Reset will touch. That is left to the folder label, which is the reset delegate.
        EXPECT_EQ(heading.channel(), project->getRootChannel()) << "the heading is the root channel's";
        YNParamPulldownCtlr* param = heading.paramController();
        ASSERT_NE(param, nullptr) << "the row holds the root's parameter controller";
        EXPECT_EQ(param->parentController(), &heading);
        EXPECT_EQ(param->channel(), project->getRootChannel());
        EXPECT_EQ(param->resetDelegate(), heading.folderLabel()) << "its Reset is the folder label's";
        ASSERT_NE(param->view(), nullptr);
        // In the row itself, so its right edge can be compared with the row's width without a
        // conversion.
        EXPECT_EQ(param->view()->superview(), heading.view());
        EXPECT_EQ(param->view()->frame().maxX(), heading.view()->frame().width()) << "at the right end";
        EXPECT_EQ(heading.isResetButtonHidden(), !c.shown);
        EXPECT_EQ(param->view()->isHidden(), !c.shown);
        // A rebuilt pane keeps it so.
        pane->notify(0x10);
        headings.clear();
        collectBrickHeadings(*pane->currentController(), headings);
        ASSERT_EQ(headings.size(), 1u);
        ASSERT_NE(headings.front()->paramController(), nullptr);
        EXPECT_EQ(headings.front()->isResetButtonHidden(), !c.shown) << "after a rebuild";
    }
}

// The published brick's Reset resets the published parameters (the rows'
// target channels), as one undo step; the project node's own channels (its
// snapshots' rig, its build options, the proxies) are left as they are.
TEST_F(ProjectObjectPaneTest, TheResetOfThePublishedBrickRestoresThePublishedValuesInOneUndoStep)
{
    std::unique_ptr<QVProjectObjectCtlr> pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(pane, nullptr);
    QVProjectPublishingCtlr* published = pane->publishingController();
    ASSERT_NE(published, nullptr);
    std::vector<QVProjectPaneHeadingRow*> headings;
    collectBrickHeadings(*published, headings);
    ASSERT_EQ(headings.size(), 1u);
    YNParamPulldownCtlr* param = headings.front()->paramController();
    ASSERT_NE(param, nullptr);

    QVChannel& opacity = element->getOpacityChannel();
    const double original = opacity.getValueAsDouble(kCMTimeZero);
    QVChannelBool& buildIn = project->getBuildInEnable();
    // The build option must not be among the rows, or a reset of it would be right and the test
    // would prove nothing.
    ASSERT_EQ(published->getControllerForChan(&buildIn), nullptr) << "the build option is not published here";
    const double buildInWas = buildIn.getValueAsDouble(kCMTimeZero);
    // Turned to its other state, so that a Reset reaching into the project's own channels would be
    // seen to turn it back.
    buildIn.setValue(kCMTimeZero, buildInWas != 0 ? 0.0 : 1.0);
    const double buildInChanged = buildIn.getValueAsDouble(kCMTimeZero);
    ASSERT_NE(buildInChanged, buildInWas);
    // Picks a value well away from the present one: an opacity of 1 becomes 0.25, one of 0 becomes
    // 0.75.
    opacity.setValue(kCMTimeZero, original > 0.5 ? 0.25 : 0.75, true);
    const double changed = opacity.getValueAsDouble(kCMTimeZero);
    ASSERT_NE(changed, original);
    QVPublishSettings& ps = *scene().getPublishSettings();
    ASSERT_EQ(ps.getTargetChannelForProxy(proxy), &opacity);

    // The changes above are closed off in their own group, so that the count and the undo below
    // concern the Reset alone.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    param->resetParameter();
    undo().closeEventGroup();
    // Compared with the value the sample opened with, which holds as long as the sample leaves
    // this opacity at its default.
    EXPECT_EQ(opacity.getValueAsDouble(kCMTimeZero), original) << "the published value is back at its default";
    EXPECT_EQ(buildIn.getValueAsDouble(kCMTimeZero), buildInChanged) << "the project's own channel is left";
    EXPECT_EQ(ps.getTargetChannelForProxy(proxy), &opacity) << "the proxy still names its target";
    EXPECT_EQ(proxy->getName(), KWString("Logo Fade"));
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one undo step";
    undo().undo();
    EXPECT_EQ(opacity.getValueAsDouble(kCMTimeZero), changed) << "undone in one step";
}

/// What a user does to reset the published brick: shows the pane in a
/// window, presses the pull-down at the end of the published brick's heading
/// and chooses "Reset Parameter" in the menu it pops up.
class PublishedBrickResetTest : public ProjectObjectPaneTest {
protected:
    /// The pane of the project in a window, on the published parameters.
    QVProjectObjectCtlr& show()
    {
        // Kept in a member, because pressReset looks for the heading in this pane and the window
        // shows its view.
        objectPane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
        EXPECT_NE(objectPane, nullptr);
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 320, 900));
        window->setContentView(objectPane->_pMainView);
        return *objectPane;
    }
    /// Presses the brick's pull-down and chooses its Reset; false when a
    /// step of the way is not there.
    bool pressReset()
    {
        QVProjectPublishingCtlr* published = objectPane->publishingController();
        // The published parameters must be the sub-pane shown; a test that has switched to the
        // snapshots has to switch back first.
        if (!published || objectPane->currentController() != published)
            return false;
        std::vector<QVProjectPaneHeadingRow*> headings;
        collectBrickHeadings(*published, headings);
        if (headings.size() != 1 || !headings.front()->paramController())
            return false;
        ui::View* pullDown = headings.front()->paramController()->view();
        // A pull-down that is hidden or not in this window could not be pressed by a user, so the
        // way ends here.
        if (!pullDown || pullDown->isHidden() || pullDown->window() != window.get())
            return false;
        const ui::Rect at = pullDown->convertRectToWindow(pullDown->bounds());
        const ui::Point mid{at.minX() + at.width() / 2, at.minY() + at.height() / 2};
        // Checks that the point in the middle belongs to the pull-down itself, so the click cannot
        // land on a view lying over it and still appear to work.
        if (window->contentView()->hitTest(mid) != pullDown)
            return false;
        ui::offscreen::click(*window, mid);
        // The backend keeps the menu the click popped up. Nobody picks from it offscreen, so its
        // first item is checked by title and its action is sent through the application, with the
        // item as sender.
        const std::shared_ptr<ui::Menu> menu = backend.lastContextMenu();
        if (!menu || menu->items().empty() || menu->items().front()->title() != "Reset Parameter")
            return false;
        const std::shared_ptr<ui::MenuItem> reset = menu->items().front();
        return application.sendAction(reset->command(), reset->target(), reset.get());
    }
    void TearDown() override
    {
        // The window holds the pane's view and the pane works on the document, so they go in this
        // order, before the base class closes the document.
        window.reset();
        objectPane.reset();
        ProjectObjectPaneTest::TearDown();
    }
    std::unique_ptr<QVProjectObjectCtlr> objectPane;
    std::unique_ptr<ui::Window> window;
};

// A layer published whole and a folder published as a unit (its fold flag
// 0x20000) are rows that switch on and off; the brick's Reset switches both
// on and leaves their parameters as they are, as one undo step.
TEST_F(PublishedBrickResetTest, SwitchesOnThePublishedLayerAndUnitFolderAndKeepsTheirParameters)
{
    QVPublishSettings& ps = *scene().getPublishSettings();
    QVChannelBase* root = element->getRootChannel();
    QVChannelFolder& shadow = element->getDropShadowFolder();
    // The flag is set before the folder is published and the pane built, so that the folder gets a
    // single row that switches and not one for each parameter.
    shadow.setFoldFlag(0x20000);
    ASSERT_NE(ps.addChannel(root, false, nullptr), nullptr);
    ASSERT_NE(ps.addChannel(&shadow, false, nullptr), nullptr);
    // Their parameters away from their defaults, then both switched off.
    QVChannelDouble& distance = element->getDropShadowDistanceChannel();
    // Moved by an offset, so the value differs from the default and a Reset that went into the
    // folder would be noticed. The reflection's blur does the same for the layer.
    const double distanceChanged = distance.getValueAsDouble(kCMTimeZero) + 7;
    distance.setValue(kCMTimeZero, distanceChanged, true);
    QVChannelDouble& blur = element->getReflectionBlurChannel();
    const double blurChanged = blur.getValueAsDouble(kCMTimeZero) + 3;
    blur.setValue(kCMTimeZero, blurChanged, true);
    // Both are switched off before the pane is shown, so that the Reset has something to switch
    // on.
    root->enable(false);
    shadow.enable(false);

    QVProjectObjectCtlr& pane = show();
    QVProjectPublishingCtlr* published = pane.publishingController();
    ASSERT_NE(published, nullptr);
    std::vector<QVEnableFolderLabelCtlr*> unitRows;
    // Kept in a std::function so that it can call itself; it gathers the labels that can switch
    // their channel on and off, at any depth.
    std::function<void(QVViewController&)> collect = [&](QVViewController& c) {
        for (const auto& child : c.controllers()) {
            if (auto* label = dynamic_cast<QVEnableFolderLabelCtlr*>(child.get()))
                unitRows.push_back(label);
            collect(*child);
        }
    };
    collect(*published);
    // Confirms the setup: were the layer or the folder shown as plain parameters, the Reset would
    // be tested on other rows.
    ASSERT_EQ(unitRows.size(), 2u) << "the layer and the folder are shown as rows that switch";

    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    ASSERT_TRUE(pressReset());
    undo().closeEventGroup();
    EXPECT_TRUE(root->isEnabled()) << "the layer is switched on";
    EXPECT_TRUE(shadow.isEnabled()) << "the folder is switched on";
    EXPECT_EQ(distance.getValueAsDouble(kCMTimeZero), distanceChanged) << "the folder's parameter is kept";
    EXPECT_EQ(blur.getValueAsDouble(kCMTimeZero), blurChanged) << "the layer's parameter is kept";
    // Goes from the target to its proxy and back, so a Reset that had broken the link between them
    // would show.
    EXPECT_EQ(ps.getTargetChannelForProxy(ps.getProxyChannelForTarget(root)), root) << "still published";
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one undo step";
    // The single step covers both switches, and undoing it leaves the two changed parameters
    // alone, since they belong to earlier steps.
    undo().undo();
    EXPECT_FALSE(root->isEnabled()) << "undo switches the layer off again";
    EXPECT_FALSE(shadow.isEnabled()) << "undo switches the folder off again";
    EXPECT_EQ(distance.getValueAsDouble(kCMTimeZero), distanceChanged);
    EXPECT_EQ(blur.getValueAsDouble(kCMTimeZero), blurChanged);
}

// The brick's Reset is the published parameters': the project's snapshots
// (and the list that shows them) stay as they were.
TEST_F(PublishedBrickResetTest, LeavesTheSnapshotsListAsItWas)
{
    QVProjectObjectCtlr& pane = show();
    WGSegmentedControl& segments = *pane._pSegmentedControl;
    // Selects the segment with the given tag, clears the others and lets the pane switch, as a
    // click on the control would.
    auto choose = [&](int tag) {
        for (int i = 0; i < segments.segmentCount(); ++i)
            segments.setSelected(segments.segment(i).tag == tag, i);
        pane.switchPane(&segments);
    };
    // Two snapshots added through the snapshots pane's list.
    choose(QVProjectObjectCtlr::kSnapshotsPane);
    ASSERT_NE(pane.snapshotsController(), nullptr);
    QVRigAspectRatioListCtlr* list = nullptr;
    // Searches the whole tree below the snapshots controller, since the list sits inside a brick
    // and is not a direct child.
    std::function<void(QVViewController&)> find = [&](QVViewController& c) {
        for (const auto& child : c.controllers()) {
            if (auto* l = dynamic_cast<QVRigAspectRatioListCtlr*>(child.get()))
                list = l;
            find(*child);
        }
    };
    find(*pane.snapshotsController());
    ASSERT_NE(list, nullptr);
    QVRigWidgetAspectRatio* widget = project->getAspectRatioWidget();
    ASSERT_NE(widget, nullptr);
    // The ratio is changed before each addition, because a snapshot is taken at the ratio the
    // widget has at that moment; two ratios give two snapshots.
    widget->setTargetDisplayAspectRatio(16.0 / 9.0, false);
    ASSERT_TRUE(list->addDARSnapshot(2.0));
    widget->setTargetDisplayAspectRatio(4.0 / 3.0, false);
    ASSERT_TRUE(list->addDARSnapshot(1.0));
    // A snapshot reduced to its number and position, with a comparison, so that the lists from
    // before and after can be compared whole.
    struct Snapshot {
        std::uint32_t id;
        double position;
        bool operator==(const Snapshot&) const = default;
    };
    auto snapshots = [&] {
        std::vector<Snapshot> out;
        for (const auto& s : widget->getSnapshots())
            out.push_back({s->getID(), s->getPosition()});
        return out;
    };
    const std::vector<Snapshot> before = snapshots();
    ASSERT_GE(before.size(), 2u);
    const std::vector<std::string> namesBefore = list->snapshotNames();

    // A published value changed, so that the Reset has something to do.
    QVChannel& opacity = element->getOpacityChannel();
    const double original = opacity.getValueAsDouble(kCMTimeZero);
    opacity.setValue(kCMTimeZero, original > 0.5 ? 0.25 : 0.75, true);
    // pressReset works on the published parameters alone, so that sub-pane is shown again before
    // it is called.
    choose(QVProjectObjectCtlr::kPublishingPane);
    ASSERT_TRUE(pressReset());
    EXPECT_EQ(opacity.getValueAsDouble(kCMTimeZero), original) << "the published value is reset";
    EXPECT_EQ(snapshots(), before) << "the snapshots are as they were";
    choose(QVProjectObjectCtlr::kSnapshotsPane);
    // The widget's snapshots were compared above; this compares the list on screen, which could go
    // out of step with them.
    EXPECT_EQ(list->snapshotNames(), namesBefore) << "and so is their list";
    // The sub-pane chosen is remembered for the process, so the published one is left chosen for
    // the tests that follow.
    choose(QVProjectObjectCtlr::kPublishingPane);
}

/// The folder controllers among controller's subcontrollers, depth first.
void collectFolderGroups(QVViewController& controller, std::vector<QVFolderGroupController*>& out)
{
    for (const auto& child : controller.controllers()) {
        // A folder is added before the search goes into it, so a brick comes ahead of the folders
        // it holds. The check on the first entry relies on this.
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(child.get()))
            out.push_back(folder);
        collectFolderGroups(*child, out);
    }
}

// Each sub-pane's brick edits its rows' channels, and so do the folders of
// the published set inside the published parameters' brick.
TEST_F(ProjectObjectPaneTest, TheBricksAndTheFoldersInsideThemTargetTheirRowsChannels)
{
    QVPublishSettings& ps = *scene().getPublishSettings();
    // Made before the pane, so that the first build already holds it. With it the published
    // sub-pane has two folder controllers, the brick and this folder, while the snapshots have the
    // brick alone.
    ASSERT_NE(ps.createFolder(), nullptr) << "a folder of the published set";
    std::unique_ptr<QVProjectObjectCtlr> pane = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(pane, nullptr);
    const struct {
        int segment;
        std::size_t folders; ///< the brick and the folders of the published set in it
    } cases[] = {{QVProjectObjectCtlr::kSnapshotsPane, 1}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        WGSegmentedControl& segments = *pane->_pSegmentedControl;
        for (int i = 0; i < segments.segmentCount(); ++i)
            segments.setSelected(segments.segment(i).tag == c.segment, i);
        pane->switchPane(&segments);
        ASSERT_NE(pane->currentController(), nullptr);
        std::vector<QVProjectPaneHeadingRow*> headings;
        collectBrickHeadings(*pane->currentController(), headings);
        ASSERT_EQ(headings.size(), 1u);
        // The brick is reached from its heading, whose parent controller must be the folder
        // controller itself.
        auto* brick = dynamic_cast<QVFolderGroupController*>(headings.front()->parentController());
        ASSERT_NE(brick, nullptr) << "the heading heads a folder controller";
        std::vector<QVFolderGroupController*> folders;
        collectFolderGroups(*pane->currentController(), folders);
        ASSERT_EQ(folders.size(), c.folders);
        EXPECT_EQ(folders.front(), brick);
        for (QVFolderGroupController* folder : folders)
            EXPECT_TRUE(folder->isTargetingSubctlrChans());
    }
}

TEST_F(ProjectObjectPaneTest, OutsideTheApplicationNamesGoOnTheLabelsAndALockedProjectIsDisabled)
{
    // A context with another host's identifier, marked as the root, stands for the pane shown
    // outside the application.
    YNBuildContext host(false, KWString("org.example.Host"));
    host.setIsRoot(true);
    std::unique_ptr<QVProjectPublishingCtlr> published =
        QVProjectPublishingCtlr::make({project}, nullptr, false, &host);
    ASSERT_NE(published, nullptr);
    EXPECT_FALSE(published->isInPlexa());
    // Without a delegate nobody answers for the published names, so the name has to be set on each
    // label. The search finds it there by the same route.
    EXPECT_EQ(published->projDelegate(), nullptr);
    std::vector<std::string> labels;
    collectLabels(*published, labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Logo Fade"), labels.end()) << "set on the label";

    project->lock();
    // Locking alone is not enough here: the controllers take up the new state when
    // updateEnableState is called, and again after the unlock.
    published->updateEnableState();
    EXPECT_FALSE(published->isEnabled());
    // Every control stays disabled, whatever its own channel says, and
    // comes back with the project unlocked.
    std::function<void(QVViewController&, bool)> expectAll = [&](QVViewController& c, bool enabled) {
        for (const auto& child : c.controllers()) {
            EXPECT_EQ(child->isEnabled(), enabled);
            expectAll(*child, enabled);
        }
    };
    expectAll(*published, false);
    project->unlock();
    published->updateEnableState();
    EXPECT_TRUE(published->isEnabled());
    expectAll(*published, true);
}

TEST_F(ProjectObjectPaneTest, TheSnapshotsSegmentIsWhereNewPanesOpen)
{
    std::unique_ptr<QVProjectObjectCtlr> first = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->associatedChannel(), project->getRootChannel()) << "the pane stands for the project's root";
    WGSegmentedControl& segments = *first->_pSegmentedControl;
    // The first segment is cleared and the second selected before switchPane is called, since it
    // reads the control's state.
    segments.setSelected(false, 0);
    segments.setSelected(true, 1);
    first->switchPane(&segments);
    EXPECT_EQ(QVProjectObjectCtlr::inspectorPaneIndex(), QVProjectObjectCtlr::kSnapshotsPane);
    ASSERT_NE(first->snapshotsController(), nullptr);
    EXPECT_EQ(first->currentController(), first->snapshotsController());
    // Switching away keeps the sub-pane that was built, whereas the second pane below has not
    // shown the published parameters and so has no controller for them.
    EXPECT_NE(first->publishingController(), nullptr) << "the other sub-pane stays";

    std::unique_ptr<QVProjectObjectCtlr> second = QVProjectObjectCtlr::initWithSceneNodes({project}, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->currentController(), second->snapshotsController()) << "opens on snapshots";
    EXPECT_EQ(second->publishingController(), nullptr);
    EXPECT_TRUE(second->_pSegmentedControl->isSelectedForSegment(1));
    ASSERT_EQ(second->_pBox->subviews().size(), 1u);

    // The list shows the widget's snapshots; adding one at the present ratio
    // lists it.
    QVRigWidgetAspectRatio* widget = project->getAspectRatioWidget();
    ASSERT_NE(widget, nullptr);
    // Asks for the list by the widget's root channel first. If that finds no list, the groups of
    // the snapshot controller's folders are searched for it.
    auto* list = dynamic_cast<QVRigAspectRatioListCtlr*>(
        second->snapshotsController()->getControllerForChan(widget->getRootChannel()));
    if (!list)
        for (const auto& brick : second->snapshotsController()->controllers())
            if (auto* folder = dynamic_cast<QVFolderGroupController*>(brick.get()))
                for (const auto& child : folder->group()->controllers())
                    if (auto* l = dynamic_cast<QVRigAspectRatioListCtlr*>(child.get()))
                        list = l;
    ASSERT_NE(list, nullptr);
    const std::size_t before = widget->getSnapshots().size();
    // The list has one name even when the widget has no snapshot, hence at least 1. After the
    // addition below the two counts must be equal.
    EXPECT_EQ(list->snapshotNames().size(), std::max<std::size_t>(before, 1));
    widget->setTargetDisplayAspectRatio(16.0 / 9.0, false);
    EXPECT_TRUE(list->addDARSnapshot(2.0));
    EXPECT_GT(widget->getSnapshots().size(), before);
    EXPECT_EQ(list->snapshotNames().size(), widget->getSnapshots().size());

    // Back to the published parameters for the other tests.
    segments.setSelected(false, 1);
    segments.setSelected(true, 0);
    first->switchPane(&segments);
    EXPECT_EQ(QVProjectObjectCtlr::inspectorPaneIndex(), QVProjectObjectCtlr::kPublishingPane);
}

// The object pane stands for the project's root: a selection through it
// leaves that channel out (no object selection) unless another channel is
// named, and it answers for its enabled state with the sub-pane it shows.
TEST_F(ProjectObjectPaneTest, ThePaneSelectsNoObjectOfItsOwnAndIsEnabledAsItsSubPane)
{
    // Records what is selected in place of the inspector's delegate and passes nothing on. It is
    // declared before the pane that points to it, so it outlives the pane.
    class SelectionRecorder : public QVYtViewCtlrDelegate {
    public:
        using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
        void select(bool on, QVChannelBase* channel) override { selections.emplace_back(on, channel); }
        std::vector<std::pair<bool, QVChannelBase*>> selections;
    } recorder(&scene());
    std::unique_ptr<QVProjectObjectCtlr> pane = QVProjectObjectCtlr::initWithSceneNodes({project}, &recorder);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->delegate(), &recorder);
    // With no channel named, the pane would be selecting its own root, so nothing must reach the
    // delegate, whether selecting or deselecting.
    pane->select(true);
    pane->select(false, nullptr);
    EXPECT_TRUE(recorder.selections.empty()) << "the project's root is left out";
    pane->select(true, &element->getOpacityChannel());
    ASSERT_EQ(recorder.selections.size(), 1u);
    // Naming another channel lets the selection through, but what reaches the delegate is the
    // project's root and not the channel named.
    EXPECT_EQ(recorder.selections.front(), std::make_pair(true, static_cast<QVChannelBase*>(project->getRootChannel())));

    ASSERT_NE(pane->currentController(), nullptr);
    EXPECT_TRUE(pane->isEnabled());
    // The lock is on the project, and the pane learns of it on updateEnableState. Its own answer
    // then follows the sub-pane shown, both when locked and after the unlock.
    project->lock();
    pane->updateEnableState();
    EXPECT_FALSE(pane->currentController()->isEnabled());
    EXPECT_FALSE(pane->isEnabled()) << "a locked project's published parameters";
    project->unlock();
    pane->updateEnableState();
    EXPECT_TRUE(pane->isEnabled());
}

} // namespace qvprojectpanetest
