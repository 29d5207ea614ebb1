// The colour row's eyedropper: a press makes the eyedropper the canvas's
// tool and a second press brings the previous tool back; a pick is one undo
// step over every selected colour; a rebuilt row takes a running pick over
// while a heads-up display's row for the same channel does not; a freed row
// is no longer called; a press and drag in the canvas pick the colours the
// canvas shows under the pointer.

#include "ProjectWindowFixture.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/QVYtChanColorController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVEyeDropperTool.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGButton.h>

#include <gtest/gtest.h>

#include <ui/Event.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace eyedropper_test {

// Exercises the eyedropper in a project window, from colour rows that start, hand over and lose a
// pick to mouse events that become colour samples. A row's eyeDropperPickColor makes the tool the
// canvas's current one, and the tool reports to a target, which is the row itself or, in later
// tests, one that counts the calls. When the pick ends, the canvas gets its earlier tools back.
// factoryOf supplies the class IDs for the fixture's layers, and a name that matches no row yields
// a default-constructed ID.
KWUUID factoryOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

// Sets up two image layers with a colour channel each, and two build contexts over one delegate:
// inspector, made with false, and hud, made with true. Rows built from different contexts can thus
// compete for the same channel.
class EyeDropperTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    EyeDropperTest() : delegate(scene), inspector(false, KWString("org.plexa.Talvex")), hud(true, KWString("org.plexa.Talvex"))
    {
        // The component registry is shared by the process, so it is filled only when empty;
        // otherwise each test's fixture would register the core components again.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // Gives each test a known current tool, which the eyedropper then has to bring back.
        canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
        for (YNBuildContext* c : {&inspector, &hud}) {
            c->setDelegate(&delegate);
            c->setShouldDisplayAnimIndicator(false);
        }
        doc->setUndoRegistered(true);
        app.setCurrentDoc(doc);
        for (int i = 0; i < 2; ++i) {
            QVSceneNode* node = app.createSceneNode(factoryOf("QVImageElement_Factory"), KWString("Layer"), 0);
            scene->addRootNodeAfter(node, nullptr);
            // Both channels have the same name and ID but sit in different layers' folders, like
            // one parameter of two selected objects.
            colours[i] = new QVChannelColor(KWString("Tint"), &node->getObjectFolder(), 9200, 0);
        }
    }
    ~EyeDropperTest() override { app.setCurrentDoc(nullptr); }
    rt::UndoManager& undo() { return *document->undoManager(); }
    // Null when the canvas's current tool is of another kind, so a non-null result also shows that
    // an eyedropper is active.
    QVEyeDropperTool* running() const { return dynamic_cast<QVEyeDropperTool*>(canvas->getCurrentTool()); }
    static KWColor red() { return KWColor(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::getColorSpaceByID(0)); }

    // Declared before the two contexts that receive its address, and so destroyed after them.
    QVYtViewCtlrDelegate delegate;
    YNBuildContext inspector;
    YNBuildContext hud;
    QVChannelColor* colours[2] = {nullptr, nullptr};
};

TEST_F(EyeDropperTest, PressingTwiceBringsThePreviousToolBackAndChangesNothing)
{
    QVYtChanColorController row(colours[0], &inspector);
    ASSERT_NE(row.eyeDropperButton(), nullptr);
    EXPECT_EQ(row.canvasModule(), canvas);
    const ui::Rect frame = row.eyeDropperButton()->frame();
    EXPECT_DOUBLE_EQ(frame.width(), 24);
    // The button's right edge lies 2 points beyond the row's control limit. In a row 300 wide with
    // an offset of 20 it starts at 300 - 20 - 24 + 2 = 258 and ends at 282.
    EXPECT_DOUBLE_EQ(frame.minX(), row.view()->frame().width() - inspector.controlMaxXRightOffset() - 24 + 2);
    const KWColor before = colours[0]->getColor(kCMTimeZero);
    // Kept as a pointer for comparison: the second press must bring back this very tool, not
    // another edit tool.
    QVTool* edit = canvas->getCurrentTool();
    row.eyeDropperPickColor(nullptr);
    ASSERT_NE(running(), nullptr);
    EXPECT_EQ(running()->getClassID(), QVEyeDropperTool::kClassID);
    EXPECT_EQ(running()->target(), &row);
    EXPECT_EQ(running()->associatedChannel(), colours[0]);
    EXPECT_EQ(row.tool(), running());
    EXPECT_EQ(row.eyeDropperButton()->state(), 1);
    row.eyeDropperPickColor(nullptr);
    EXPECT_EQ(canvas->getCurrentTool(), edit);
    EXPECT_EQ(row.tool(), nullptr) << "the tool went away and said so";
    EXPECT_EQ(row.eyeDropperButton()->state(), 0);
    EXPECT_EQ(colours[0]->getColor(kCMTimeZero).getRed(), before.getRed());
}

TEST_F(EyeDropperTest, APickIsOneUndoStepOverEverySelectedColour)
{
    QVYtChanColorController row(colours[0], &inspector);
    ASSERT_TRUE(row.addAssociatedChannel(colours[1]));
    row.eyeDropperPickColor(nullptr);
    ASSERT_NE(running(), nullptr);
    // Closes off whatever starting the tool registered, so the count below measures the pick
    // alone.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // Read from the second channel, which the row reaches only through addAssociatedChannel, so
    // the undo at the end is shown to cover the associated colours too.
    const float was = colours[1]->getColor(kCMTimeZero).getGreen();
    running()->pickColor(red());
    undo().closeEventGroup();
    for (QVChannelColor* c : colours) {
        EXPECT_FLOAT_EQ(c->getColor(kCMTimeZero).getRed(), 1.0f);
        EXPECT_FLOAT_EQ(c->getColor(kCMTimeZero).getGreen(), 0.0f);
    }
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(row.eyeDropperButton()->state(), 0) << "the pick ended";
    undo().undo();
    EXPECT_FLOAT_EQ(colours[1]->getColor(kCMTimeZero).getGreen(), was);
}

TEST_F(EyeDropperTest, ARebuiltRowTakesTheRunningPickOverButAHUDRowDoesNot)
{
    auto first = std::make_unique<QVYtChanColorController>(colours[0], &inspector);
    first->eyeDropperPickColor(nullptr);
    QVEyeDropperTool* tool = running();
    ASSERT_NE(tool, nullptr);
    // The takeover happens while a row is being constructed, so building a row during the pick is
    // the whole stimulus. This one has the right channel but the other context; the next has the
    // right context but another channel.
    QVYtChanColorController hudRow(colours[0], &hud);
    EXPECT_EQ(tool->target(), first.get()) << "a heads-up display's row does not take an inspector pick";
    EXPECT_EQ(hudRow.eyeDropperButton()->state(), 0);
    QVYtChanColorController other(colours[1], &inspector);
    EXPECT_EQ(tool->target(), first.get()) << "another channel's row does not either";
    // The inspector is rebuilt: the new row comes first, then the old goes.
    auto second = std::make_unique<QVYtChanColorController>(colours[0], &inspector);
    // By now the second row is the tool's target. Freeing the first must not clear that, so a row
    // may let go of the tool only while it is still the target itself.
    first.reset();
    EXPECT_EQ(tool->target(), second.get());
    EXPECT_EQ(second->eyeDropperButton()->state(), 1);
    tool->pickColor(red());
    EXPECT_FLOAT_EQ(colours[0]->getColor(kCMTimeZero).getRed(), 1.0f);
    // A freed row is no longer called.
    second.reset();
    EXPECT_EQ(tool->target(), nullptr);
    // This colour has a red of 0, so if the pick still reached the channel, the red of 1 read
    // below would have changed.
    tool->pickColor(KWColor(0.0f, 0.0f, 1.0f, 1.0f, KWColorSpaceCache::getColorSpaceByID(0)));
    EXPECT_FLOAT_EQ(colours[0]->getColor(kCMTimeZero).getRed(), 1.0f);
}

TEST_F(EyeDropperTest, TheColourChannelsRowIsTheEyedropperRow)
{
    // Goes through the registry instead of constructing the row directly, which checks that the
    // colour channel's type really leads to this row class.
    auto* component = QVUIComponents::getInstance().findAlongFactoryChain<QVChannelParameterComponent>(colours[0]);
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made = component->create(colours[0], &inspector);
    EXPECT_NE(dynamic_cast<QVYtChanColorController*>(made.get()), nullptr);
    auto* tool = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVEyeDropperTool::kClassID);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(QVUIComponentIsBuilt(*tool));
}

TEST_F(EyeDropperTest, APressAndDragInTheCanvasPickTheColoursUnderThePointerAsOneStep)
{
    // The canvas shows two pixels: opaque red, then blue at half opacity
    // (multiplied by it, as the picture holds it).
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    const KWColorSpaceHandle sRGB = KWColorSpaceCache::getColorSpaceByID(0);
    auto bitmap = KWCreateBitmap(2, 1, KWPixelFormat::kRGBA8, sRGB);
    ASSERT_NE(bitmap, nullptr);
    // The second pixel is stored premultiplied. Dividing by its alpha gives blue 128 / 128 = 1.0,
    // while alpha stays 128 / 255, about 0.502; these are the values expected after the drag.
    const std::uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 128, 128};
    std::memcpy(bitmap->getRowAddress(0), pixels, 8);
    viewer->setDisplayedPicture(bitmap, nullptr, KWMatrix44Tmpl<double>(), KWRect<int>(0, 0, 2, 1));
    scene->getSettings().backgroundMode = 1; // solid: nothing shows through
    QVTool* edit = canvas->getCurrentTool();
    QVYtChanColorController row(colours[0], &inspector);
    row.eyeDropperPickColor(nullptr);
    QVEyeDropperTool* tool = running();
    ASSERT_NE(tool, nullptr);
    KWColor under;
    ASSERT_TRUE(tool->colorAtFilmPoint(0, 0, under));
    EXPECT_FLOAT_EQ(under.getRed(), 1.0f);
    // Ends the group before the press, so the step counted after the release holds just the press
    // and the drag.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    tool->pressAtFilmPoint(0, 0);
    EXPECT_TRUE(tool->isPicking());
    EXPECT_FLOAT_EQ(colours[0]->getColor(kCMTimeZero).getRed(), 1.0f) << "the press takes the colour under it";
    tool->dragToFilmPoint(1, 0);
    EXPECT_FLOAT_EQ(colours[0]->getColor(kCMTimeZero).getRed(), 0.0f);
    EXPECT_NEAR(colours[0]->getColor(kCMTimeZero).getBlue(), 1.0f, 1e-6);
    EXPECT_NEAR(colours[0]->getColor(kCMTimeZero).getAlpha(), 128 / 255.0f, 1e-6);
    EXPECT_EQ(row.eyeDropperButton()->state(), 1) << "still picking";
    tool->releaseAtFilmPoint(1, 0);
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1) << "press to release is one step";
    EXPECT_EQ(row.eyeDropperButton()->state(), 0);
    EXPECT_EQ(canvas->getCurrentTool(), edit) << "used once: the previous tool is back";
    EXPECT_EQ(row.tool(), nullptr);
    // One undo has to take back both the red from the press and the blue from the drag, which
    // leaves blue at 0 again.
    undo().undo();
    EXPECT_FLOAT_EQ(colours[0]->getColor(kCMTimeZero).getBlue(), 0.0f);
    // Without a picture nothing is picked and the pick does not start.
    viewer->setDisplayedPicture(nullptr, nullptr, KWMatrix44Tmpl<double>(), KWRect<int>(0, 0, 0, 0));
    // The release ended the earlier pick, so the row has to start a new one here.
    row.eyeDropperPickColor(nullptr);
    ASSERT_NE(running(), nullptr);
    EXPECT_FALSE(running()->colorAtFilmPoint(0, 0, under));
    running()->pressAtFilmPoint(0, 0);
    EXPECT_FALSE(running()->isPicking());
}

} // namespace eyedropper_test

namespace eyedropper_test {

/// What a colour row hears of a pick, counted.
class CountingTarget final : public QVEyeDropperTarget {
public:
    void startSettingPickedColor() override { ++starts; }
    // Keeping red alone is enough to tell the samples apart: the picture's pixels are pure red and
    // pure blue, giving 1 and 0.
    void setPickedColor(const KWColor& c) override { reds.push_back(c.getRed()); }
    void endSettingPickedColor() override { ++ends; }
    void willDeleteEyeDropperTool(QVEyeDropperTool*) override { ++forgotten; }
    int starts = 0, ends = 0, forgotten = 0;
    std::vector<float> reds;
};

// Through the viewer's own mouse events: a press, three drags and a release
// are four samples between one start and one end (the release takes none),
// and the tool that was current is current again afterwards.
TEST_F(EyeDropperTest, APressThreeDragsAndAReleaseAreFourSamplesBetweenOneStartAndOneEnd)
{
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    const KWColorSpaceHandle sRGB = KWColorSpaceCache::getColorSpaceByID(0);
    auto bitmap = KWCreateBitmap(2, 1, KWPixelFormat::kRGBA8, sRGB);
    ASSERT_NE(bitmap, nullptr);
    const std::uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    std::memcpy(bitmap->getRowAddress(0), pixels, 8);
    viewer->setDisplayedPicture(bitmap, nullptr, KWMatrix44Tmpl<double>(), KWRect<int>(0, 0, 2, 1));
    scene->getSettings().backgroundMode = 1;
    QVTool* edit = canvas->getCurrentTool();
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVEyeDropperTool::kClassID);
    ASSERT_NE(component, nullptr);
    auto tool = std::dynamic_pointer_cast<QVEyeDropperTool>(viewer->makeTool(component, nullptr));
    ASSERT_NE(tool, nullptr);
    CountingTarget target;
    QVEyeDropperTool::becomeCurrentForCanvas(tool, canvas, &target);
    ASSERT_EQ(canvas->getCurrentTool(), tool.get());
    // Drops the test's own reference, so from here on the test no longer keeps the tool alive. It
    // is not touched again after the release.
    tool.reset();
    // The window point over film point (x, 0).
    auto at = [&](ui::EventType type, double fx) {
        // Turns a film point into a window point. The view coordinates are divided by the backing
        // scale, and y is flipped because it is measured down from the view's top edge. With scale
        // 2, minX 10 and maxY 200, the view point (40, 60) becomes (10 + 20, 200 - 30) = (30,
        // 170).
        const KWVector2<float> v = viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(fx), 0.0f));
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        const double scale = viewer->backingScale();
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{r.minX() + v.x / scale, r.maxY() - v.y / scale};
        e.clickCount = 1;
        return e;
    };
    // Inside the first pixel, then the second and back (a quarter in, away
    // from the pixels' edges).
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 0.25));
    // Together with the press at 0.25 the samples alternate between the pixels, giving reds of 1,
    // 0, 1, 0. The release is over the red pixel, so a sample taken there would add a fifth value.
    for (double fx : {1.25, 0.25, 1.25})
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, fx));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 0.25));
    EXPECT_EQ(target.starts, 1);
    EXPECT_EQ(target.ends, 1);
    ASSERT_EQ(target.reds.size(), 4u) << "press and drags; the release takes none";
    EXPECT_FLOAT_EQ(target.reds[0], 1.0f);
    EXPECT_FLOAT_EQ(target.reds[1], 0.0f);
    EXPECT_FLOAT_EQ(target.reds[2], 1.0f);
    EXPECT_FLOAT_EQ(target.reds[3], 0.0f);
    EXPECT_EQ(canvas->getCurrentTool(), edit) << "used once: the previous tool is back";
}

// Used once whatever it picked: a press and release with no target (none
// given, or the target gone before the press) sample nothing and still give
// the canvas its previous and last tools back.
TEST_F(EyeDropperTest, APressAndReleaseWithoutATargetStillGiveThePreviousToolBack)
{
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    auto* dropper = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVEyeDropperTool::kClassID);
    auto* pan = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVToolClassID("QVPanTool"));
    ASSERT_TRUE(dropper && pan);
    std::shared_ptr<QVTool> last = viewer->makeTool(pan, nullptr);
    // Gives the canvas a last tool of its own, so the check at the end can tell whether it was put
    // back.
    canvas->setLastTool(last);
    QVTool* edit = canvas->getCurrentTool();
    // The first round never has a target; the second is given one that is cleared before the
    // press.
    for (const bool givenThenCleared : {false, true}) {
        CountingTarget target;
        auto tool = std::dynamic_pointer_cast<QVEyeDropperTool>(viewer->makeTool(dropper, nullptr));
        ASSERT_NE(tool, nullptr);
        QVEyeDropperTool::becomeCurrentForCanvas(tool, canvas, givenThenCleared ? &target : nullptr);
        if (givenThenCleared)
            tool->setTarget(nullptr);
        ASSERT_EQ(canvas->getCurrentTool(), tool.get());
        tool.reset();
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        // The centre of the view will do, since no colour is to be sampled.
        e.locationInWindow = ui::Point{(r.minX() + r.maxX()) / 2, (r.minY() + r.maxY()) / 2};
        e.clickCount = 1;
        viewer->mouseDown(e);
        e.type = ui::EventType::leftMouseUp;
        viewer->mouseUp(e);
        // None of the counts can be negative, so a sum of 0 means that each is 0. The forgotten
        // count is left out of it.
        EXPECT_EQ(target.starts + target.ends + static_cast<int>(target.reds.size()), 0) << givenThenCleared;
        EXPECT_EQ(canvas->getCurrentTool(), edit) << givenThenCleared;
        EXPECT_EQ(canvas->getLastTool(), last.get()) << givenThenCleared;
    }
}

// The eyedropper gives back both tools it found: the current one and the
// canvas's last one. A second eyedropper started while the first is
// current gives back what the first would have, never the first itself.
TEST_F(EyeDropperTest, ThePreviousAndLastToolsAreGivenBackEvenAfterASecondEyedropper)
{
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    auto* dropper = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVEyeDropperTool::kClassID);
    auto* pan = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVToolClassID("QVPanTool"));
    ASSERT_NE(dropper, nullptr);
    ASSERT_NE(pan, nullptr);
    std::shared_ptr<QVTool> last = viewer->makeTool(pan, nullptr);
    ASSERT_NE(last, nullptr);
    canvas->setLastTool(last);
    QVTool* edit = canvas->getCurrentTool();
    ASSERT_NE(edit, nullptr);
    // Declared before the tools that are given their addresses, so both targets outlive the test's
    // own references to the tools.
    CountingTarget first, second;
    auto one = std::dynamic_pointer_cast<QVEyeDropperTool>(viewer->makeTool(dropper, nullptr));
    auto two = std::dynamic_pointer_cast<QVEyeDropperTool>(viewer->makeTool(dropper, nullptr));
    ASSERT_TRUE(one && two);
    QVEyeDropperTool::becomeCurrentForCanvas(one, canvas, &first);
    EXPECT_EQ(one->previousTool(), edit);
    EXPECT_EQ(one->previousLastTool(), last.get());
    // At this moment the first eyedropper is the current tool. The second still records the edit
    // and pan tools, the pair the first had recorded, so reverting it does not bring back an
    // eyedropper that has already ended.
    QVEyeDropperTool::becomeCurrentForCanvas(two, canvas, &second);
    EXPECT_EQ(canvas->getCurrentTool(), two.get());
    EXPECT_EQ(one->target(), nullptr) << "the first one ended";
    EXPECT_EQ(first.forgotten, 1) << "and its target was told";
    EXPECT_EQ(two->previousTool(), edit);
    EXPECT_EQ(two->previousLastTool(), last.get());
    two->revertToPreviousTool();
    EXPECT_EQ(canvas->getCurrentTool(), edit);
    EXPECT_EQ(canvas->getLastTool(), last.get());
    EXPECT_EQ(two->target(), nullptr);
    EXPECT_EQ(second.forgotten, 1);
    EXPECT_EQ(two->previousTool(), nullptr) << "both tools let go";
    EXPECT_EQ(two->previousLastTool(), nullptr);
    // Given back once: a second call changes nothing.
    two->revertToPreviousTool();
    EXPECT_EQ(canvas->getCurrentTool(), edit);
    EXPECT_EQ(canvas->getLastTool(), last.get());
}

} // namespace eyedropper_test
