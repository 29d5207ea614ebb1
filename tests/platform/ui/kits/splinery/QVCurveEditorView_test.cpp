// The curve-editor kit: the world-to-view mapping and the framing of an
// unusable volume, the curve sets, keyframe marks drawn where their keys
// lie (within a pixel), the processed curve drawn beside the original, key
// drags with one undo request per gesture and frame-snapped times, rubber
// band selection, the wheel, and the drawing of a hand-made curve (Bézier,
// hold, ease in and out keys) against its golden.

#include "support/GoldenImage.h"

#include <splinery/QVCurveEditorAppDelegate.h>
#include <splinery/QVCurveEditorCtrlBase.h>
#include <splinery/QVCurveEditorViewBase.h>
#include <splinery/QVCurveSet.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace qvcurveeditorview_test {

const std::string kGolden = std::string(PLEXA_TEST_DATA_DIR "/ui/curves-fixture.png");

CMTime seconds(double s) { return CMTimeMakeWithSeconds(s, 600); }

/// Adds a sine of amplitude 20 and period 1 s: a stand-in for a behaviour.
class Wobble : public QVCurveNode {
public:
    double solveNode(const CMTime& t, double /*evalArg*/, double incoming) override
    {
        return incoming + 20 * std::sin(2 * M_PI * CMTimeGetSeconds(t));
    }
};

/// Counts what the view asks of the application.
class Delegate : public QVCurveEditorAppDelegate {
public:
    std::vector<QVChannel*> channelsOfSelectedObjects() const override { return selected; }
    std::vector<QVChannel*> currentChannels() const override { return current; }
    KWTimeRange getSceneRange() const override { return KWTimeRange(kCMTimeZero, seconds(4)); }
    CMTime currentTime() const override { return seconds(3.5); }
    void addKeypointUndo(QVCurveEditorView*, const std::vector<QVChannel*>& channels, const QVCurveSelectionList*,
                         const KWString&) override
    {
        ++undoRequests;
        undoChannels = channels.size();
    }
    void willModifyChannel(QVChannel&) override { ++changes; }

    std::vector<QVChannel*> selected;
    std::vector<QVChannel*> current;
    int undoRequests = 0;
    std::size_t undoChannels = 0;
    int changes = 0;
};

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

class CurveEditorTest : public ::testing::Test {
protected:
    CurveEditorTest()
    {
        rt::MainLoop::install(&loop);
        // Bézier at 0 s (value 0, tangents flat), hold at 1 s (100), ease out
        // at 2 s (40), ease in at 3 s (80) and a linear key at 4 s (0).
        QVCurve& curve = *fixture.getCurve();
        const std::uint64_t a = curve.setKeyframe(seconds(0), 0);
        curve.setKeyframeInterpolation(a, kQVInterpolationBezier);
        curve.setKeyframeTangents(a, -0.3, 0, 0.3, 0);
        const std::uint64_t b = curve.setKeyframe(seconds(1), 100);
        curve.setKeyframeInterpolation(b, kQVInterpolationConstant);
        curve.setKeyframeInterpolation(curve.setKeyframe(seconds(2), 40), kQVInterpolationEaseOut);
        curve.setKeyframeInterpolation(curve.setKeyframe(seconds(3), 80), kQVInterpolationEaseIn);
        curve.setKeyframeInterpolation(curve.setKeyframe(seconds(4), 0), kQVInterpolationLinear);
        second.getCurve()->setKeyframe(seconds(0), 20);
        second.getCurve()->setKeyframe(seconds(4), 60);

        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 400, 200));
        view = std::make_shared<QVCurveEditorViewBase>(ui::Rect(0, 0, 400, 200));
        window->contentView()->addSubview(view);
        controller.setView(view.get());
        controller.setAutoZoom(false);
        delegate.selected = {&fixture, &second};
        controller.setUp();
        view->setViewVolume(QVCurveViewVolume{-0.25, 125, 4.5, 150});
    }
    ~CurveEditorTest() override
    {
        controller.setView(nullptr);
        rt::MainLoop::install(nullptr);
    }
    ui::Event mouse(ui::EventType type, ui::Point p, ui::ModifierFlags flags = 0)
    {
        return ui::offscreen::mouseEvent(type, p, flags);
    }
    static bool isBackground(const std::uint8_t* p) { return std::abs(p[0] - 41) <= 3 && std::abs(p[1] - 41) <= 3; }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVChannelDouble fixture{0.0, KWString("Fixture"), nullptr, 9001, 0};
    QVChannelDouble second{0.0, KWString("Second"), nullptr, 9002, 0};
    Delegate delegate;
    QVCurveEditorCtrlBase controller{&delegate};
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVCurveEditorViewBase> view;
};

TEST_F(CurveEditorTest, MapsWorldToViewAndFramesAnUnusableVolume)
{
    const ui::Point p = view->worldToView(1, 100);
    EXPECT_DOUBLE_EQ(p.x, (1 + 0.25) * 400 / 4.5);
    EXPECT_DOUBLE_EQ(p.y, (125 - 100) * 200 / 150.0);
    const auto [s, v] = view->viewToWorld(p);
    EXPECT_NEAR(s, 1, 1e-12);
    EXPECT_NEAR(v, 100, 1e-12);
    for (QVCurveViewVolume bad : {QVCurveViewVolume{0, 10, 0, 6}, QVCurveViewVolume{0, 10, 4, -6}}) {
        view->setViewVolume(bad);
        EXPECT_TRUE(view->viewVolume().isValid());
        EXPECT_GT(view->viewVolume().top, 100) << "framed on the curves";
        EXPECT_DOUBLE_EQ(view->viewVolume().width, 4) << "the scene's range";
    }
}

TEST_F(CurveEditorTest, AutomaticSetsFindTheirChannels)
{
    std::shared_ptr<QVCurveSet> all = controller.getCurveSetById(QVCurveEditorCtrlBase::kAllSetId);
    ASSERT_TRUE(all);
    EXPECT_EQ(view->channels().size(), 2u);
    QVChannelDouble still{5.0, KWString("Still"), nullptr, 9003, 0};
    delegate.selected.push_back(&still);
    controller.setSelectedCurveSet(controller.getCurveSetById(QVCurveEditorCtrlBase::kAnimatedSetId));
    EXPECT_EQ(view->channels(), (std::vector<QVChannel*>{&fixture, &second}));
    controller.setSelectedCurveSet(all);
    EXPECT_EQ(view->channels().size(), 3u);
    delegate.current = {&second};
    controller.setSelectedCurveSet(controller.getCurveSetById(QVCurveEditorCtrlBase::kCurrentSetId));
    EXPECT_EQ(view->channels(), std::vector<QVChannel*>{&second});
    // A custom set of the user's: its own channels, copied with them.
    std::shared_ptr<QVCurveSet> mine = controller.newCurveSet("Mine");
    EXPECT_FALSE(mine->isAutomatic());
    EXPECT_GT(mine->curveSetId(), QVCurveEditorCtrlBase::kCurrentSetId);
    mine->addChannel(&fixture);
    EXPECT_EQ(mine->copy()->channels(), std::vector<QVChannel*>{&fixture});
}

TEST_F(CurveEditorTest, KeyframeMarksLieWithinAPixelOfTheirKeys)
{
    // Selected marks are yellow, a colour no curve has.
    view->selectAll();
    const ui::Image picture = ui::offscreen::renderToImage(*window);
    for (const QVKeyframe& key : fixture.getCurve()->getKeyframes()) {
        const ui::Point k = view->worldToView(CMTimeGetSeconds(key.time), key.value);
        // The mark is centred on the key: its pixels reach the same distance
        // left and right of it, give or take a pixel.
        const int y = static_cast<int>(std::floor(k.y));
        int left = static_cast<int>(std::floor(k.x));
        int right = left;
        auto marked = [&](int x) {
            const std::uint8_t* p = picture.row(y) + 4 * x;
            return p[0] > 200 && p[1] > 180 && p[2] < 120;
        };
        ASSERT_TRUE(marked(left)) << "key at " << CMTimeGetSeconds(key.time);
        while (left > 0 && marked(left - 1))
            --left;
        while (right < picture.pixelWidth() - 1 && marked(right + 1))
            ++right;
        EXPECT_LE(std::abs((left + right + 1) / 2.0 - k.x), 1.0) << "key at " << CMTimeGetSeconds(key.time);
    }
}

TEST_F(CurveEditorTest, TheProcessedCurveIsDrawnBesideTheOriginal)
{
    auto* wobble = new Wobble();
    second.appendCurveProcessingNode(wobble);
    const QVCurveEditorViewBase::Samples s = view->getSamples(second, 9);
    ASSERT_EQ(s.processed.size(), 9u);
    // At 0.25 s past a whole second the wobble adds 20.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(s.processed[i] - s.original[i], 20 * std::sin(2 * M_PI * s.seconds[i]), 1e-6);
    const ui::Image picture = ui::offscreen::renderToImage(*window);
    // At 1.25 s: the processed curve (solid green) 20 above the original.
    const ui::Point original = view->worldToView(1.25, second.getCurveValueForNode(seconds(1.25), nullptr));
    const ui::Point processed = view->worldToView(1.25, second.getCurveValueForNode(seconds(1.25), wobble));
    auto greenNear = [&](ui::Point p) {
        // The original is dashed: a few points either way.
        for (int dx = -4; dx <= 4; ++dx)
            for (int dy = -2; dy <= 2; ++dy) {
                const std::uint8_t* px = picture.row(static_cast<int>(p.y) + dy) + 4 * (static_cast<int>(p.x) + dx);
                if (px[1] > 110 && px[0] < 110)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(greenNear(processed));
    EXPECT_TRUE(greenNear(original));
    second.removeCurveProcessingNode(wobble);
    delete wobble;
}

TEST_F(CurveEditorTest, ADragMovesTheKeyOnWholeFramesWithOneUndoRequest)
{
    const ui::Point k = view->worldToView(1, 100);
    view->mouseDown(mouse(ui::EventType::leftMouseDown, k));
    ASSERT_EQ(view->selection().size(), 1u);
    for (double dx : {10.0, 20.0, 31.0})
        view->mouseDragged(mouse(ui::EventType::leftMouseDragged, {k.x + dx, k.y - 20}));
    view->mouseUp(mouse(ui::EventType::leftMouseUp, {k.x + 31, k.y - 20}));
    EXPECT_EQ(delegate.undoRequests, 1);
    EXPECT_EQ(delegate.undoChannels, 1u);
    CMTime t;
    double value = 0;
    ASSERT_TRUE(fixture.getKeyframe(view->selection().entries()[0].handle, t, value));
    // 31 points are 0.34875 s: frame 10 at 30 frames a second; 20 points up are 15.
    EXPECT_EQ(CMTimeCompare(t, KW_CMTimeSaferAdd(seconds(1), CMTimeMake(10, 30))), 0) << CMTimeGetSeconds(t);
    EXPECT_NEAR(value, 115, 1e-9);
}

TEST_F(CurveEditorTest, ARubberBandSelectsTheKeysInsideAndShiftAdds)
{
    const ui::Point a = view->worldToView(0.9, 110);
    const ui::Point b = view->worldToView(2.1, 30);
    view->mouseDown(mouse(ui::EventType::leftMouseDown, a));
    view->mouseDragged(mouse(ui::EventType::leftMouseDragged, b));
    view->mouseUp(mouse(ui::EventType::leftMouseUp, b));
    EXPECT_EQ(view->selection().size(), 2u);
    const ui::Point c = view->worldToView(4, 0);
    view->mouseDown(mouse(ui::EventType::leftMouseDown, c, ui::kShiftKeyMask));
    view->mouseUp(mouse(ui::EventType::leftMouseUp, c, ui::kShiftKeyMask));
    EXPECT_EQ(view->selection().size(), 3u);
    EXPECT_EQ(delegate.undoRequests, 0) << "selecting changes nothing";
}

TEST_F(CurveEditorTest, AVerticalOnlyWheelPansVertically)
{
    const QVCurveViewVolume before = view->viewVolume();
    ui::Event wheel;
    wheel.type = ui::EventType::scrollWheel;
    wheel.deltaY = 20;
    view->scrollWheel(wheel);
    EXPECT_DOUBLE_EQ(view->viewVolume().x, before.x);
    EXPECT_DOUBLE_EQ(view->viewVolume().top, before.top + 20 * 150 / 200.0);
}

// Zooming keeps the left and top edges: the width is multiplied by the
// first factor, the height divided by the second; a factor that is not
// positive and finite leaves its direction alone.
TEST_F(CurveEditorTest, ZoomingScalesTheWidthAndMagnifiesTheCurves)
{
    struct Case {
        double fx, fy;
        double width, height;
    };
    const Case cases[] = {
        {2, 1, 9, 150},  {0.5, 3, 2.25, 50}, {1, 0.5, 4.5, 300},
        {0, 2, 4.5, 75}, {-1, NAN, 4.5, 150}, {INFINITY, 1, 4.5, 150},
    };
    for (const Case& c : cases) {
        view->setViewVolume(QVCurveViewVolume{-0.25, 125, 4.5, 150});
        view->zoomWithFactor(c.fx, c.fy);
        const QVCurveViewVolume v = view->viewVolume();
        EXPECT_DOUBLE_EQ(v.width, c.width) << c.fx << " " << c.fy;
        EXPECT_DOUBLE_EQ(v.height, c.height) << c.fx << " " << c.fy;
        EXPECT_DOUBLE_EQ(v.x, -0.25);
        EXPECT_DOUBLE_EQ(v.top, 125);
    }
}

// Locked in time, a dragged key changes its value only.
TEST_F(CurveEditorTest, KeysLockedInTimeKeepTheirTimeWhileDragged)
{
    view->setLockKeyframesInU(true);
    const ui::Point k = view->worldToView(1, 100);
    view->mouseDown(mouse(ui::EventType::leftMouseDown, k));
    view->mouseDragged(mouse(ui::EventType::leftMouseDragged, {k.x + 31, k.y - 20}));
    view->mouseUp(mouse(ui::EventType::leftMouseUp, {k.x + 31, k.y - 20}));
    CMTime t;
    double value = 0;
    ASSERT_TRUE(fixture.getKeyframe(view->selection().entries()[0].handle, t, value));
    EXPECT_EQ(CMTimeCompare(t, seconds(1)), 0) << CMTimeGetSeconds(t);
    EXPECT_NEAR(value, 115, 1e-9);
    EXPECT_EQ(delegate.undoRequests, 1);
}

// Auto pan: a current time outside the shown span becomes its left edge;
// one inside, or auto pan off, moves nothing.
TEST_F(CurveEditorTest, AutoPanBringsTheCurrentTimeIntoSight)
{
    // The delegate's current time is 3.5 s.
    struct Case {
        bool autoPan;
        double x;
        double expectedX;
    };
    for (const Case& c : {Case{false, 5, 5}, Case{true, 3, 3}, Case{true, 5, 3.5}, Case{true, -2, 3.5}}) {
        view->setViewVolume(QVCurveViewVolume{c.x, 125, 1, 150});
        view->setAutoPan(c.autoPan);
        view->currentFrameChanged();
        EXPECT_DOUBLE_EQ(view->viewVolume().x, c.expectedX) << c.autoPan << " " << c.x;
        EXPECT_DOUBLE_EQ(view->viewVolume().width, 1);
    }
}

// A snapshot keeps the set's curves as they were: an edit afterwards
// leaves the copy, a second toggle lets it go, and it is drawn dimmed
// where the curve was.
TEST_F(CurveEditorTest, ASnapshotKeepsTheCurvesAsTheyWere)
{
    const std::shared_ptr<QVCurveSet>& set = controller.selectedCurveSet();
    ASSERT_TRUE(set);
    set->takeSnapshot(true);
    ASSERT_TRUE(set->hasSnapshot());
    const QVChannel* copy = set->snapshotOf(&second);
    ASSERT_NE(copy, nullptr);
    second.getCurve()->setKeyframe(seconds(4), 0);
    EXPECT_NEAR(copy->getCurveValueForNode(seconds(4), nullptr), 60, 1e-9);
    EXPECT_NEAR(second.getCurveValueForNode(seconds(4), nullptr), 0, 1e-9);

    // The copy is drawn where the curve was; without it that place is background.
    const ui::Point was = view->worldToView(3.9, copy->getCurveValueForNode(seconds(3.9), nullptr));
    const auto backgroundThere = [&] {
        const ui::Image image = ui::offscreen::renderToImage(*window);
        return isBackground(image.row(static_cast<int>(was.y)) + 4 * static_cast<int>(was.x));
    };
    EXPECT_FALSE(backgroundThere()) << "the copy's line";
    set->takeSnapshot(false);
    EXPECT_TRUE(backgroundThere());
    EXPECT_FALSE(set->hasSnapshot());
    EXPECT_EQ(set->snapshotOf(&second), nullptr);
}

TEST_F(CurveEditorTest, TheFixtureDrawsAsItsGolden)
{
    view->selection().add(&fixture, fixture.getCurve()->getKeyframes()[0].handle);
    const ui::Image picture = ui::offscreen::renderToImage(*window);
    plexa::test::expectGoldenImage(bitmapOf(picture), kGolden, "the hand-made curve");
}


// A right click on a key selects it and opens the keyframe menu, elsewhere
// the default menu opens; the controller enables the items (Paste stays
// off in the kit, which holds no pasteboard) and runs the one chosen:
// Delete Keyframes removes the picked keys with one undo request.
TEST_F(CurveEditorTest, ARightClickOpensTheKeyframeMenuOnAKeyAndTheDefaultMenuElsewhere)
{
    struct NoPaste : QVCurveEditorCtrlBase {
        using QVCurveEditorCtrlBase::QVCurveEditorCtrlBase;
        bool validateKeyframeMenuItem(ui::MenuItem* item) override { return item->command() != "menuPaste:"; }
        bool validateDefaultMenuItem(ui::MenuItem* item) override { return item->command() != "menuPaste:"; }
    } ctrl{&delegate};
    ctrl.setView(view.get());
    ctrl.setAutoZoom(false);
    ctrl.setUp();
    view->setViewVolume(QVCurveViewVolume{-0.25, 125, 4.5, 150});
    const ui::Point key = view->worldToView(1, 100);
    view->rightMouseDown(mouse(ui::EventType::rightMouseDown, key));
    ASSERT_TRUE(backend.lastContextMenu());
    const std::shared_ptr<ui::Menu> keyMenu = backend.lastContextMenu();
    ui::Menu& menu = *keyMenu;
    EXPECT_EQ(keyMenu, view->contextMenu());
    ASSERT_NE(menu.itemWithCommand("deleteKeypoints:"), nullptr);
    EXPECT_FALSE(menu.itemWithCommand("menuPaste:")->isEnabled());
    EXPECT_EQ(view->selection().size(), 1u) << "the key under the pointer";

    view->rightMouseDown(mouse(ui::EventType::rightMouseDown, {key.x, key.y + 80}));
    const std::shared_ptr<ui::Menu> emptyMenu = backend.lastContextMenu();
    ui::Menu& elsewhere = *emptyMenu;
    EXPECT_NE(emptyMenu, keyMenu);
    EXPECT_EQ(elsewhere.itemWithCommand("deleteKeypoints:"), nullptr);
    EXPECT_NE(elsewhere.itemWithCommand("frameAll:"), nullptr);

    const std::size_t keys = fixture.getNumberOfKeyframes();
    const int requests = delegate.undoRequests;
    ctrl.performContextMenuCommand(*menu.itemWithCommand("deleteKeypoints:"));
    EXPECT_EQ(fixture.getNumberOfKeyframes(), keys - 1);
    EXPECT_EQ(delegate.undoRequests, requests + 1);
    EXPECT_FALSE(view->deleteSelectedKeypoints()) << "nothing left selected";
    ctrl.setView(nullptr);
    controller.setView(view.get());
}

// The context menus' items are sent to their target, which hands them to
// the controller; the view itself does not take the commands, so the menu
// bar's Select All and Frame All stay the window's.
TEST_F(CurveEditorTest, TheContextMenusItemsGoThroughTheirTargetToTheController)
{
    const ui::Point key = view->worldToView(1, 100);
    view->rightMouseDown(mouse(ui::EventType::rightMouseDown, key));
    ASSERT_TRUE(backend.lastContextMenu());
    ui::MenuItem* remove = backend.lastContextMenu()->itemWithCommand("deleteKeypoints:");
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(remove->target(), nullptr);
    const std::size_t keys = fixture.getNumberOfKeyframes();
    EXPECT_TRUE(application.sendAction(remove->command(), remove->target(), remove));
    EXPECT_EQ(fixture.getNumberOfKeyframes(), keys - 1) << "Delete Keyframes reached the controller";
    for (const char* command : {"selectAll:", "frameAll:", "deleteKeypoints:", "menuPaste:"})
        EXPECT_FALSE(view->respondsToCommand(command)) << command;

    view->rightMouseDown(mouse(ui::EventType::rightMouseDown, {key.x, key.y + 80}));
    ui::MenuItem* all = backend.lastContextMenu()->itemWithCommand("selectAll:");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(application.sendAction(all->command(), all->target(), all));
    EXPECT_EQ(view->selection().size(), fixture.getNumberOfKeyframes() + second.getNumberOfKeyframes())
        << "Select All picked every key shown";
}

// The transform's sets take a channel when it, or a folder it lies in below
// its object's root, has the set's name; each has its letter, and a custom
// set made afterwards takes an identifier after theirs.
TEST_F(CurveEditorTest, TheParameterSetsFindTheirChannelsByNameAndHaveLetters)
{
    QVChannelDouble position{0.0, KWString("Position"), nullptr, 9004, 0};
    QVChannelDouble opacity{1.0, KWString("Opacity"), nullptr, 9005, 0};
    delegate.selected = {&fixture, &position, &opacity};
    struct Case {
        char letter;
        std::uint32_t id;
        std::vector<QVChannel*> channels;
    };
    const Case cases[] = {
        {'p', QVCurveEditorCtrlBase::kPositionSetId, {&position}},
        {'o', QVCurveEditorCtrlBase::kOpacitySetId, {&opacity}},
        {'v', QVCurveEditorCtrlBase::kPivotSetId, {}},
        {'a', QVCurveEditorCtrlBase::kAnimatedSetId, {&fixture}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<QVCurveSet> set = controller.curveSetForShortcut(c.letter);
        ASSERT_TRUE(set) << c.letter;
        EXPECT_EQ(set->curveSetId(), c.id);
        controller.setSelectedCurveSet(set);
        EXPECT_EQ(view->channels(), c.channels) << c.letter;
    }
    EXPECT_FALSE(controller.curveSetForShortcut('q'));
    EXPECT_FALSE(controller.curveSetForShortcut(0));
    controller.addCurveSetToCurrent(controller.curveSetForShortcut('p'));
    EXPECT_EQ(view->channels(), (std::vector<QVChannel*>{&fixture, &position}));
    EXPECT_GT(controller.newCurveSet("Mine")->curveSetId(), static_cast<std::uint32_t>(QVCurveEditorCtrlBase::kPivotSetId));
}

// A view and its controller each forget the other when it goes first, or
// when the controller takes another view, so neither calls into the one gone.
/// A view whose timing move pop-up answers as told and keeps what it was
/// opened with.
class TypingView : public QVCurveEditorViewBase {
public:
    using QVCurveEditorViewBase::QVCurveEditorViewBase;
    bool openTimingMoveWithEvent(const ui::Event& event, const ui::Rect& parentRect, double* timeValue,
                                 bool* timeIsDelta) override
    {
        ++opened;
        typed = event.characters;
        parent = parentRect;
        if (!confirm)
            return false;
        *timeValue = value;
        *timeIsDelta = delta;
        return true;
    }
    int opened = 0;
    std::string typed;
    ui::Rect parent;
    bool confirm = true;
    double value = 0;
    bool delta = false;
};

struct TypedTimeCase {
    const char* name;
    const char* key;
    bool confirm;
    double value;
    bool delta;
    bool lockSecond;
    int opened;
    int firstFrame;  // where the key at 1 s ends, in frames
    int secondFrame; // where the key at 2 s ends
};

class CurveEditorTypedTimeTest : public CurveEditorTest, public ::testing::WithParamInterface<TypedTimeCase> {};

// With the keys at 1 s and 2 s selected (30 frames a second), a typed time
// moves them by the entered frames, or puts the earlier on the entered
// frame with the other keeping its distance; a locked key stays; a
// cancelled pop-up or a key that is no time moves nothing.
TEST_P(CurveEditorTypedTimeTest, ATimeTypedWithKeysSelectedMovesThemThroughThePopUp)
{
    const TypedTimeCase& c = GetParam();
    auto typing = std::make_shared<TypingView>(ui::Rect(0, 0, 400, 200));
    view->removeFromSuperview();
    controller.setView(nullptr);
    window->contentView()->addSubview(typing);
    controller.setView(typing.get());
    typing->setChannels({&fixture, &second});
    typing->setViewVolume(QVCurveViewVolume{-0.25, 125, 4.5, 150});
    QVCurve& curve = *fixture.getCurve();
    const std::vector<std::uint64_t> handles = fixture.getKeyframes();
    ASSERT_EQ(handles.size(), 5u);
    if (c.lockSecond) {
        QVKeyframe key;
        ASSERT_TRUE(curve.getKeyframe(handles[2], key));
        key.locked = true;
        curve.setKeyframe(key);
    }
    typing->mouseDown(mouse(ui::EventType::leftMouseDown, typing->worldToView(1, 100)));
    typing->mouseUp(mouse(ui::EventType::leftMouseUp, typing->worldToView(1, 100)));
    typing->mouseDown(mouse(ui::EventType::leftMouseDown, typing->worldToView(2, 40), ui::kShiftKeyMask));
    typing->mouseUp(mouse(ui::EventType::leftMouseUp, typing->worldToView(2, 40), ui::kShiftKeyMask));
    ASSERT_EQ(typing->selection().size(), 2u);
    typing->confirm = c.confirm;
    typing->value = c.value;
    typing->delta = c.delta;

    typing->keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, c.key));

    EXPECT_EQ(typing->opened, c.opened);
    if (c.opened) {
        EXPECT_EQ(typing->typed, c.key) << "the pop-up gets the typed character";
        EXPECT_EQ(typing->parent.width(), 400) << "under the whole view";
    }
    const auto frameOf = [&](std::uint64_t handle) {
        CMTime t;
        double v = 0;
        EXPECT_TRUE(fixture.getKeyframe(handle, t, v));
        return static_cast<int>(std::lround(CMTimeGetSeconds(t) * 30));
    };
    EXPECT_EQ(frameOf(handles[1]), c.firstFrame);
    EXPECT_EQ(frameOf(handles[2]), c.secondFrame);
    const bool moved = c.firstFrame != 30 || c.secondFrame != 60;
    EXPECT_EQ(delegate.undoRequests, moved ? 1 : 0) << "one undo step for the move";
    controller.setView(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurveEditorTypedTimeTest,
    ::testing::Values(TypedTimeCase{"PlusFive", "+", true, 5, true, false, 1, 35, 65},
                      TypedTimeCase{"MinusThree", "-", true, -3, true, false, 1, 27, 57},
                      TypedTimeCase{"AbsoluteFrameFifteen", "1", true, 15, false, false, 1, 15, 45},
                      TypedTimeCase{"LockedKeyStays", "+", true, 5, true, true, 1, 35, 60},
                      TypedTimeCase{"Cancelled", "4", false, 9, false, false, 1, 30, 60},
                      TypedTimeCase{"NotATimeKey", "a", true, 5, true, false, 0, 30, 60}),
    [](const ::testing::TestParamInfo<TypedTimeCase>& info) { return std::string(info.param.name); });

TEST_F(CurveEditorTest, ATimeTypedWithoutSelectedKeysOpensNoPopUp)
{
    auto typing = std::make_shared<TypingView>(ui::Rect(0, 0, 400, 200));
    window->contentView()->addSubview(typing);
    typing->keyDown(ui::offscreen::keyEvent(ui::EventType::keyDown, "5"));
    EXPECT_EQ(typing->opened, 0);
}

TEST_F(CurveEditorTest, AViewAndItsControllerForgetEachOtherWhicheverGoesFirst)
{
    QVCurveEditorCtrlBase other{&delegate};
    {
        QVCurveEditorViewBase shortLived(ui::Rect(0, 0, 100, 50));
        other.setView(&shortLived);
        EXPECT_EQ(shortLived.controller(), &other);
    }
    EXPECT_EQ(other.view(), nullptr) << "the view went first";
    other.updateUI(); // with no view to reach

    QVCurveEditorViewBase first(ui::Rect(0, 0, 100, 50)), second(ui::Rect(0, 0, 100, 50));
    {
        QVCurveEditorCtrlBase shortLived{&delegate};
        shortLived.setView(&first);
        shortLived.setView(&second);
        EXPECT_EQ(first.controller(), nullptr) << "the view replaced";
        EXPECT_EQ(second.controller(), &shortLived);
    }
    EXPECT_EQ(second.controller(), nullptr) << "the controller went first";
}

} // namespace qvcurveeditorview_test
