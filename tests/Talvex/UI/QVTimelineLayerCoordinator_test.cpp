// The timeline's layer list: row heights at every preset zoom with and
// without keyframe strips and group headers, the zoom's clamps, row-height
// drags (their clamps, the one-child group), the two coordinators' filters,
// the notification table, the node wrapper's group answer, and the scroll
// view that keeps list and timeline on one vertical offset through the
// scroller beside the timeline.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVTableHeaderView.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineLayerScroll.h>
#include <Talvex/UI/QVTimelineNodeWrapper.h>
#include <Talvex/UI/QVTimelineViewMulti.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGScroller.h>

#include "platform/ui/FakeBackend.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace timelinelist_test {

using elementtest::classOf;

/// The timeline module as the list reaches it: it counts what it is told.
struct FakeController : QVTimelineLayerControllerIF {
    // Counters only go up: nothing here resets them, so a test compares against a value it saved
    // earlier.
    int minusButton = 0;
    int zoomButton = 0;
    void updateMinusButton() override { ++minusButton; }
    void updateVerticalZoomButton() override { ++zoomButton; }
    // The remaining answers are inert: no range is selected, no snap is found and nothing counts
    // as snapped, so the time-range side cannot influence the list.
    KWTimeRange* getTimeRangeSelection() override { return nullptr; }
    void setTimeRangeSelection(const KWTimeRange*) override {}
    void clearGlobalTimeRangeSelection() override {}
    void findSnaps(std::vector<QVTimeSnap>*, bool) override {}
    void setSnapped(bool, const CMTime&) override {}
    bool isSnappedAtTime(const CMTime*) override { return false; }
};

/// A timeline that counts the list's requests.
class CountingTimeline : public QVTimelineViewMulti {
public:
    using QVTimelineViewMulti::QVTimelineViewMulti;
    // Each counter belongs to one override, and no override calls its base. The tests therefore
    // see how often the list asked for something, not what the real view would have done with it.
    int reloads = 0, selections = 0, previews = 0, frames = 0, zooms = 0;
    void reloadData() override { ++reloads; }
    void updateSelection() override { ++selections; }
    void updatePreviews() override { ++previews; }
    void currentFrameChanged() override { ++frames; }
    void verticalZoomChanged() override { ++zooms; }
    // Building the list and changing its settings can already raise requests, so a test calls this
    // just before the step it wants to count.
    void reset() { reloads = selections = previews = frames = zooms = 0; }
};

// Nothing of the user interface exists until list() is first called. A test can therefore lay out
// its scene and preferences first, and a test that never calls list() runs without a window.
class TimelineListTest : public layerdoc::LayerDocumentFixture {
public:
    TimelineListTest()
    {
        // Row heights depend on whether pictures are shown, so the mode is pinned before a list
        // can be built. Tests that need another mode change it themselves.
        preferences.store().setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailFirstFrame);
    }
    // The body runs before the members are destroyed. That matters because the module was handed
    // plain pointers to the timeline and the controller, and the controller, declared last, would
    // otherwise be the first to go.
    ~TimelineListTest() override
    {
        // The module is null when the test never called list().
        if (module)
            module->removeView();
        // The module goes first, while the timeline and controller it was given are still alive;
        // the window that holds the timeline goes last.
        module.reset();
        timeline.reset();
        window.reset();
    }


    /// The video timeline's list and its timeline side by side in a window.
    QVTimelineLayerCoordinator& list()
    {
        // Built once and then reused, so zoom, keyframe strips and overrides set by one step carry
        // over to the next within a test.
        if (!module) {
            window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 800, 200));
            timeline = std::make_shared<CountingTimeline>(ui::Rect(320, 0, 480, 200));
            // The list takes x from 0 to 320 and the timeline the remaining 480 points. Both are
            // 200 points high, so one vertical offset can serve both.
            window->contentView()->addSubview(timeline);
            // The module is held through its base type, but it is the image coordinator. Its
            // filters therefore decide which objects get rows in the tests that use list().
            module = std::make_shared<QVTimelineImageLayerCoordinator>(timeline.get(), &controller);
            module->setNSDocument(objc.get());
            module->view()->setFrame(ui::Rect(0, 0, 320, 200));
            module->installView(*window->contentView());
            // This closes the loop: the module already knows the timeline, and now the timeline
            // knows the module. Neither pointer owns its target.
            timeline->setLayerCoordinator(module.get());
        }
        return *module;
    }
    QVTimelineLayerList& outline() { return *list().layerList(); }
    /// The row of the object's name.
    QVTimelineNodeWrapper* row(const std::string& name)
    {
        // Searches the rows currently laid out and stops at the first match. Names must be unique
        // within a scene, and a child of a folded group cannot be found because it has no row.
        QVTimelineLayerList& o = outline();
        for (long r = 0; r < o.numberOfRows(); ++r) {
            // The cast is unchecked, so it relies on every item of this list being a node wrapper.
            auto* w = static_cast<QVTimelineNodeWrapper*>(o.itemAtRow(r));
            if (w->nodeName().toUTF8() == name)
                return w;
        }
        // This records a failure without ending the test; the caller then receives null.
        ADD_FAILURE() << "no row " << name;
        return nullptr;
    }
    // The row is looked up afresh on each call, so no wrapper is held across a rebuild.
    double height(const std::string& name) { return list().heightForItem(outline(), row(name)); }
    double drag(const std::string& name, double proposed)
    {
        // Returns the height the coordinator allows, and has already moved the zoom by the time it
        // returns. The end of a drag is a separate call, changedHeightOfItem().
        return list().checkChangeToHeightOfItem(outline(), row(name), proposed);
    }

    std::unique_ptr<ui::Window> window;
    std::shared_ptr<CountingTimeline> timeline;
    std::shared_ptr<QVTimelineLayerCoordinator> module;
    FakeController controller;
};

/// A scene of a layer, a group of two, and a layer with a behaviour and an
/// effect.
void buildScene(TimelineListTest& t)
{
    // The group gets two children so that folding it removes exactly two rows. The behaviour and
    // the effect have rows of their own, which do not follow the zoom.
    t.layer("Title");
    QVGroup* g = t.group("Group");
    t.layer("Left", g);
    t.layer("Right", g);
    QVSceneNode* decorated = t.layer("Decorated");
    t.behavior(decorated, "Spin");
    t.effect(decorated, "Blur");
}

// --- Zoom

TEST_F(TimelineListTest, TheZoomStartsAtTheSecondPresetAndStaysInItsRange)
{
    // The factors are ratios to an 18-point row: 18 * 14/9 = 28, 18 * 35/18 = 35 and 18 * 20/9 =
    // 40.
    EXPECT_DOUBLE_EQ(QVTimelineLayerCoordinator::zoomFactor(0), 1.0);
    EXPECT_DOUBLE_EQ(QVTimelineLayerCoordinator::zoomFactor(1), 14.0 / 9);
    EXPECT_DOUBLE_EQ(QVTimelineLayerCoordinator::zoomFactor(2), 35.0 / 18);
    EXPECT_DOUBLE_EQ(QVTimelineLayerCoordinator::zoomFactor(3), 20.0 / 9);
    QVTimelineLayerCoordinator& l = list();
    EXPECT_DOUBLE_EQ(l.zoomValue(), 14.0 / 9);
    // 0.5 lies below the first preset and 3.0 above the last, so each lands on the nearer end of
    // the range.
    l.setZoomValue(0.5);
    EXPECT_DOUBLE_EQ(l.zoomValue(), 1.0);
    l.setZoomValue(3.0);
    EXPECT_DOUBLE_EQ(l.zoomValue(), 20.0 / 9);
    // The same value again (within 1e-7) rebuilds nothing.
    const int rebuilds = l.rebuildCount();
    timeline->reset();
    // The value is slightly below the maximum, so the clamp does not touch it. Only the tolerance
    // can make this call do nothing: the difference of 5e-8 is under 1e-7.
    l.setZoomValue(20.0 / 9 - 5e-8);
    EXPECT_EQ(l.rebuildCount(), rebuilds);
    EXPECT_EQ(timeline->reloads, 0);
    EXPECT_EQ(timeline->zooms, 0);
    // A real change costs exactly one rebuild, one reload and one zoom message, counted from the
    // reset above.
    l.setZoomValue(1.25);
    EXPECT_EQ(l.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(timeline->reloads, 1);
    EXPECT_EQ(timeline->zooms, 1);
    // The magnification is added, not multiplied: 1.25 + 0.25 = 1.5, where scaling by 1.25 would
    // give 1.5625.
    l.magnifyWithEvent(0.25);
    EXPECT_DOUBLE_EQ(l.zoomValue(), 1.5);
}

// --- Row heights

TEST_F(TimelineListTest, RowHeightsAtEveryPresetWithAndWithoutKeyframes)
{
    buildScene(*this);
    struct Case {
        int preset;
        bool keyframes;
        double layer, group, effect;
    };
    // A layer is 18 * zoom, a group header adds 15 and a keyframe strip adds 11. Preset 2 with
    // keyframes gives 35 + 11 = 46 for a layer and 46 + 15 = 61 for a group. Effects and
    // behaviours ignore the zoom: 18, or 27 with the strip.
    const Case cases[] = {
        {0, false, 18, 33, 18}, {1, false, 28, 43, 18}, {2, false, 35, 50, 18}, {3, false, 40, 55, 18},
        {0, true, 29, 44, 27},  {1, true, 39, 54, 27},  {2, true, 46, 61, 27},  {3, true, 51, 66, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << (c.keyframes ? " with keyframes" : ""));
        // Both settings are applied in every case, because the coordinator keeps whatever the
        // previous case left behind.
        list().setShowKeyframes(c.keyframes);
        list().setZoomValue(QVTimelineLayerCoordinator::zoomFactor(c.preset));
        EXPECT_EQ(height("Title"), c.layer);
        EXPECT_EQ(height("Left"), c.layer);
        EXPECT_EQ(height("Group"), c.group);
        EXPECT_EQ(height("Spin"), c.effect);
        EXPECT_EQ(height("Blur"), c.effect);
        // The list lays its rows at these heights.
        const long r = outline().rowForItem(row("Group"));
        EXPECT_EQ(outline().rectOfRow(r).height(), c.group);
    }
}

TEST_F(TimelineListTest, WithoutPicturesRowsStayEighteenButTheirEdgeStillDrags)
{
    buildScene(*this);
    preferences.store().setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailNone);
    // At this zoom a picture row would be 40 points high; without pictures the zoom has no effect
    // on the height, and a group still adds its 15.
    list().setZoomValue(20.0 / 9);
    EXPECT_EQ(height("Title"), 18);
    EXPECT_EQ(height("Group"), 33);
    EXPECT_TRUE(list().canChangeHeightOfItem(outline(), row("Title")));
    EXPECT_FALSE(list().canChangeHeightOfItem(outline(), row("Blur")));
    // The drag changes the zoom (and the module's pop-up) …
    const int zoomButton = controller.zoomButton;
    // 28 points over the 18-point base is a zoom of 28/18, which equals the second preset, 14/9.
    EXPECT_EQ(drag("Title", 28), 28);
    EXPECT_DOUBLE_EQ(list().zoomValue(), 28.0 / 18);
    EXPECT_GT(controller.zoomButton, zoomButton);
    // … and the row is 18 again when it ends.
    list().changedHeightOfItem(outline(), row("Title"), 28);
    EXPECT_EQ(height("Title"), 18);
    // The names-only override answers the same way whatever the preference.
    preferences.store().setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailFirstFrame);
    // An override of 0 wins over the preference that was just set back to pictures; -1 gives the
    // decision back to the preference.
    list().setThumbnailModeOverride(0);
    EXPECT_FALSE(list().showImages());
    EXPECT_TRUE(list().showName());
    EXPECT_EQ(height("Title"), 18);
    list().setThumbnailModeOverride(-1);
    EXPECT_TRUE(list().showImages());
    EXPECT_EQ(list().thumbnailMode(), 1);
}

TEST_F(TimelineListTest, RowDragsAreClampedAndSetOneZoomForEveryPictureRow)
{
    buildScene(*this);
    struct Case {
        const char* row;
        bool keyframes;
        double proposed, height, zoom;
    };
    // The limits are those of the zoom plus the row's fixed parts. A group with keyframes runs
    // from 18 + 15 + 11 = 44 to 40 + 15 + 11 = 66. Inside the range the fixed parts are taken off
    // first: 30 for a bare layer gives 30/18.
    const Case cases[] = {
        {"Title", false, 100, 40, 20.0 / 9}, {"Title", false, 5, 18, 1.0},   {"Title", false, 30, 30, 30.0 / 18},
        {"Group", false, 100, 55, 20.0 / 9}, {"Group", false, 5, 33, 1.0},   {"Title", true, 100, 51, 20.0 / 9},
        {"Title", true, 5, 29, 1.0},         {"Group", true, 100, 66, 20.0 / 9}, {"Group", true, 5, 44, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " to " << c.proposed << (c.keyframes ? " with keyframes" : ""));
        list().setShowKeyframes(c.keyframes);
        // Every case starts from the same zoom, so a drag that failed to change it would show up
        // instead of inheriting the previous result.
        list().setZoomValue(14.0 / 9);
        EXPECT_EQ(drag(c.row, c.proposed), c.height);
        EXPECT_NEAR(list().zoomValue(), c.zoom, 1e-12);
        // Ending the drag passes the clamped height, not the proposed one, and must leave the zoom
        // where the drag put it. The height check below rounds 18 * zoom to the nearest point; the
        // 1e-7 keeps a half from slipping down through floating-point error.
        list().changedHeightOfItem(outline(), row(c.row), c.height);
        EXPECT_NEAR(list().zoomValue(), c.zoom, 1e-12);
        // Every picture row follows.
        EXPECT_EQ(height("Left"), std::floor(18 * c.zoom + 0.5 + 1e-7) + (c.keyframes ? 11 : 0));
    }
}

TEST_F(TimelineListTest, AGroupOfOneChildDragsAsTheGroupItIsDrawnAs)
{
    QVGroup* g = group("Single");
    layer("Only", g);
    layer("Other");
    list().setShowKeyframes(true);
    list().setZoomValue(14.0 / 9);
    ASSERT_TRUE(row("Single")->displayAsGroup());
    // 28 + 15 + 11 = 54 for the group, and 28 + 11 = 39 for a layer.
    EXPECT_EQ(height("Single"), 54);
    EXPECT_EQ(height("Other"), 39);
    // A drag of zero keeps every row where it was.
    EXPECT_EQ(drag("Single", 54), 54);
    list().changedHeightOfItem(outline(), row("Single"), 54);
    // The drag must subtract the header as well as the strip: 54 - 15 - 11 = 28, which is 14/9
    // again. Leaving the 15 in would give 43, beyond the 40-point limit, and every other row would
    // jump.
    EXPECT_NEAR(list().zoomValue(), 14.0 / 9, 1e-12);
    EXPECT_EQ(height("Other"), 39);
    EXPECT_EQ(height("Only"), 39);
    // Its range is a group's.
    EXPECT_EQ(drag("Single", 100), 66);
    EXPECT_EQ(drag("Single", 0), 44);
}

// --- The node wrapper

TEST_F(TimelineListTest, ARowIsAGroupWhenTheFilterAdmitsOneOfItsChildren)
{
    QVGroup* empty = group("Empty");
    QVGroup* hiddenOnly = group("Hidden only");
    // The flag sits on the root channel of the child, not on the group, so the group keeps its row
    // but has no child to show.
    layer("Hidden", hiddenOnly)->getRootChannel()->setFlag(kQVChannelFlagHidden);
    QVGroup* media = group("Media only");
    // The image coordinator's root filter turns footage away, so a group holding nothing else is
    // drawn as a plain row.
    place(make<QVFootageLayer>("QVFootageLayer_Factory", "Footage"), media);
    QVGroup* mixed = group("Mixed");
    layer("Hidden too", mixed)->getRootChannel()->setFlag(kQVChannelFlagHidden);
    layer("Shown", mixed);
    (void)empty;
    list();
    EXPECT_FALSE(row("Empty")->displayAsGroup());
    EXPECT_FALSE(row("Hidden only")->displayAsGroup());
    EXPECT_FALSE(row("Media only")->displayAsGroup());
    // One admitted child is enough; the hidden sibling does not count against the group.
    EXPECT_TRUE(row("Mixed")->displayAsGroup());
    EXPECT_FALSE(row("Mixed")->isAudioTrack());
    EXPECT_EQ(height("Mixed"), 28 + 15);
}

// --- Filters

TEST_F(TimelineListTest, TheTwoCoordinatorsFilterChildRootsAndFolders)
{
    QVSceneNode* shown = layer("Shown");
    QVSceneNode* hidden = layer("Hidden");
    hidden->getRootChannel()->setFlag(kQVChannelFlagHidden);
    auto* footage = make<QVFootageLayer>("QVFootageLayer_Factory", "Footage");
    place(footage, nullptr);
    auto* audio = make<QVAudioLayer>("QVAudioLayer_Factory", "Audio");
    place(audio, nullptr);
    QVSceneNode* m = mask(shown, "Mask");
    QVEffect* e = effect(shown, "Effect");
    QVBehavior* b = behavior(shown, "Behaviour");
    // A bare folder with no parent, so the folder filters also meet a hidden channel that is not
    // an object's root.
    QVChannelFolder hiddenFolder(nullptr, KWString("Folder"), 77);
    hiddenFolder.setFlag(kQVChannelFlagHidden);

    FakeController c;
    // Both coordinators work here without a timeline or a view, since the filters need only the
    // channel and the show switches.
    QVTimelineLayerCoordinator plain(nullptr, &c);
    QVTimelineImageLayerCoordinator image(nullptr, &c);
    struct Case {
        const char* name;
        QVChannelBase* channel;
        bool plainRoot, imageRoot, plainFolder, imageFolder;
    };
    // The two differ in two places. The image coordinator refuses footage and audio in both
    // filters, and its folder filter lets a hidden plain folder through. A hidden object's root is
    // refused by all four.
    const Case cases[] = {
        {"shown layer", shown->getRootChannel(), true, true, true, true},
        {"hidden layer", hidden->getRootChannel(), false, false, false, false},
        {"footage", footage->getRootChannel(), true, false, true, false},
        {"audio", audio->getRootChannel(), true, false, true, false},
        {"mask", m->getRootChannel(), true, true, true, true},
        {"effect", e->getRootChannel(), true, true, true, true},
        {"behaviour", b->getRootChannel(), true, true, true, true},
        {"hidden folder", &hiddenFolder, false, false, false, true},
        {"nothing", nullptr, false, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A filter answers with null for a refusal, so only null or not null is compared.
        EXPECT_EQ(plain.rootFilter(k.channel) != nullptr, k.plainRoot);
        EXPECT_EQ(image.rootFilter(k.channel) != nullptr, k.imageRoot);
        EXPECT_EQ(plain.folderFilter(k.channel) != nullptr, k.plainFolder);
        EXPECT_EQ(image.folderFilter(k.channel) != nullptr, k.imageFolder);
    }
    // The image list's show switches decide masks, behaviours and effects.
    image.setShowMasks(false);
    image.setShowBehaviors(false);
    image.setShowEffects(false);
    EXPECT_EQ(image.rootFilter(m->getRootChannel()), nullptr);
    EXPECT_EQ(image.rootFilter(e->getRootChannel()), nullptr);
    EXPECT_EQ(image.rootFilter(b->getRootChannel()), nullptr);
    // The switch for behaviours reaches the folder filter too, not just the root filter.
    EXPECT_EQ(image.folderFilter(b->getRootChannel()), nullptr);
    EXPECT_NE(image.rootFilter(shown->getRootChannel()), nullptr);
}

// --- Notifications

TEST_F(TimelineListTest, EachNotificationFlagReachesTheTimelineAsTheTableSays)
{
    buildScene(*this);
    list();
    struct Case {
        std::uint32_t flags;
        bool keyframes;
        int reloads, selections, frames, minus;
    };
    // Counts are for a single notify() call. 0x4 reloads only while keyframe strips are shown.
    // 0x30 combines 0x10 and 0x20 and gives one reload and one selection update, so each bit does
    // its own part.
    const Case cases[] = {
        {0x10, false, 1, 0, 0, 0},    // the rebuild's reload
        {0x4, false, 0, 0, 0, 0},     {0x4, true, 1, 0, 0, 0},
        {0x8, true, 2, 0, 0, 0},      // keyframes, then the pictures' reload
        {0x8000, false, 2, 0, 0, 0},  {0x1, false, 0, 0, 1, 0},
        {0x2, false, 0, 0, 1, 0},     {0x20, false, 0, 1, 0, 0},
        {0x400, false, 1, 0, 0, 0},   {0x800, false, 1, 0, 0, 0},
        {0x1000, false, 1, 0, 0, 0},  {0x40, false, 1, 0, 0, 0},
        {0x80, false, 1, 0, 0, 1},    {0x40000, false, 1, 0, 0, 0},
        {0x80000, false, 0, 0, 0, 0}, {0x200, false, 1, 0, 0, 0},
        {0x30, false, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.flags << (c.keyframes ? " with keyframes" : ""));
        list().setShowKeyframes(c.keyframes);
        // The reset comes after the keyframe switch, so requests caused by the switch are not
        // charged to the notification.
        timeline->reset();
        // The controller has no reset, so its count is taken as a difference.
        const int minus = controller.minusButton;
        list().notify(c.flags);
        EXPECT_EQ(timeline->reloads, c.reloads);
        EXPECT_EQ(timeline->selections, c.selections);
        EXPECT_EQ(timeline->frames, c.frames);
        EXPECT_EQ(controller.minusButton - minus, c.minus);
    }
    // The scene's rebuild renews the pictures when the timeline shows them.
    timeline->reset();
    list().notify(0x10);
    EXPECT_EQ(timeline->previews, 1);
    // With pictures overridden off, the same rebuild asks for no previews.
    list().setThumbnailModeOverride(0);
    timeline->reset();
    list().notify(0x10);
    EXPECT_EQ(timeline->previews, 0);
}

TEST_F(TimelineListTest, ExpandingOrFoldingARowReloadsTheTimeline)
{
    buildScene(*this);
    QVTimelineLayerList& o = outline();
    const long rows = o.numberOfRows();
    timeline->reset();
    o.collapseItem(row("Group"));
    // Left and Right lose their rows; the group keeps its own.
    EXPECT_EQ(o.numberOfRows(), rows - 2);
    EXPECT_EQ(timeline->reloads, 1);
    o.expandItem(row("Group"));
    // The counter is not reset in between, so 2 means one reload for each direction.
    EXPECT_EQ(timeline->reloads, 2);
}

TEST_F(TimelineListTest, AnObjectInAFoldedGroupSelectsTheGroupsRow)
{
    buildScene(*this);
    QVTimelineLayerList& o = outline();
    QVTimelineNodeWrapper* g = row("Group");
    // Taken while the group is still open, because row() cannot find the child once its row is
    // gone.
    QVObjectManipulator* left = row("Left")->objectManipulator();
    // The fold is set on the wrapper and reaches the list through updateLayerList(); the assertion
    // below stops the test if it did not, as the rest would prove nothing.
    g->collapse(true);
    list().updateLayerList();
    ASSERT_FALSE(o.isItemExpanded(g));
    scene().clearSelection();
    scene().selectObject(left, false, false);
    list().updateSelection();
    // The group stays folded; its row stands for the child.
    EXPECT_FALSE(o.isItemExpanded(g));
    // Exactly one row is selected, so no earlier selection is left over.
    EXPECT_EQ(o.selectedRowIndexes(), (std::set<long>{o.rowForItem(g)}));
}

// --- Scrolling

TEST_F(TimelineListTest, TheScrollerBesideTheTimelineKeepsListAndTimelineOnOneOffset)
{
    for (int i = 0; i < 12; ++i)
        layer(("Layer " + std::to_string(i)).c_str());
    QVTimelineLayerScroll& scroll = *list().layerScroll();
    auto scroller = std::make_shared<WGScroller>(ui::Rect(800 - 15, 0, 15, 200));
    window->contentView()->addSubview(scroller);
    // Starts disabled, so being enabled afterwards can only come from the hand-over.
    scroller->setEnabled(false);
    scroll.setExternalVerticalScroller(scroller.get());
    // Twelve rows of 28 points and the project row need more than 200 points.
    EXPECT_TRUE(scroller->isEnabled());
    EXPECT_TRUE(scroll.verticalScrollerStatus());
    EXPECT_EQ(scroller->doubleValue(), 0);
    const double documentHeight = scroll.contentView()->documentRect().height();
    // The knob shows the visible share: 200 points of the whole document height.
    EXPECT_NEAR(scroller->knobProportion(), 200 / documentHeight, 1e-6);

    // Scrolling the list moves the timeline and the scroller with it.
    list().verticalScrollBy(50);
    EXPECT_EQ(list().currentVerticalScroll(), 50);
    EXPECT_EQ(timeline->bounds().minY(), 50);
    // The scroller's value runs from 0 to 1 over the distance that can be scrolled, which is the
    // document height less the 200 visible points.
    EXPECT_NEAR(scroller->doubleValue(), 50 / (documentHeight - 200), 1e-6);
    // Never past the end.
    list().verticalScrollBy(10000);
    EXPECT_EQ(list().currentVerticalScroll(), documentHeight - 200);
    EXPECT_EQ(timeline->bounds().minY(), documentHeight - 200);
    EXPECT_NEAR(scroller->doubleValue(), 1.0, 1e-6);

    // A press on the scroller's upper arrow scrolls the list by a line.
    const double before = list().currentVerticalScroll();
    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    press.clickCount = 1;
    // Events carry window coordinates, so a point near the top of the 15-point-wide scroller is
    // converted first.
    press.locationInWindow = scroller->convertToWindow(ui::Point{7, 5});
    scroller->mouseDown(press);
    scroller->mouseUp(press);
    EXPECT_EQ(list().currentVerticalScroll(), before - scroll.verticalLineScroll());
    EXPECT_EQ(timeline->bounds().minY(), list().currentVerticalScroll());
    EXPECT_FALSE(scroller->isHidden());

    // The wheel over the list goes through the timeline to the same offset.
    ui::Event wheel;
    wheel.type = ui::EventType::scrollWheel;
    wheel.deltaY = 2;
    scroll.scrollWheel(wheel);
    // Only the agreement of the two offsets is checked, not how far or which way the wheel moved
    // them.
    EXPECT_EQ(timeline->bounds().minY(), list().currentVerticalScroll());

    // Content that fits disables the scroller and leaves its value alone.
    const double value = scroller->doubleValue();
    // The frame is now far taller than the rows, and the list stretches to the full 2000 points
    // instead of ending at its last row.
    scroll.setFrame(ui::Rect(0, 0, 320, 2000));
    // The list follows the clip view's size.
    EXPECT_EQ(outline().frame().width(), scroll.contentView()->bounds().width());
    EXPECT_EQ(outline().frame().height(), 2000);
    EXPECT_FALSE(scroller->isEnabled());
    EXPECT_FALSE(scroll.verticalScrollerStatus());
    EXPECT_EQ(scroller->doubleValue(), value);
}

TEST_F(TimelineListTest, WithTheHeaderStripTheTimelineStartsTwentyTwoPointsHigher)
{
    buildScene(*this);
    list().setContainsHeaderView(true);
    ASSERT_NE(list().tableHeader(), nullptr);
    EXPECT_EQ(list().tableHeader()->frame().height(), 22);
    EXPECT_EQ(outline().headerView().get(), list().tableHeader());
    EXPECT_EQ(list().layerScroll()->contentView()->frame().minY(), 22);
    list().updateTimelineRect();
    // The strip pushes the list's rows down by 22 points, so the timeline starts that much earlier
    // to keep rows level: a list offset of 50 would give 28.
    EXPECT_EQ(timeline->bounds().minY(), list().currentVerticalScroll() - 22);
    // Removing the strip realigns the timeline by itself, with no call to updateTimelineRect().
    list().setContainsHeaderView(false);
    EXPECT_EQ(outline().headerView(), nullptr);
    EXPECT_EQ(timeline->bounds().minY(), list().currentVerticalScroll());
}

// --- The list

TEST_F(TimelineListTest, TheListHasShowNameAndLockColumnsAndAnswersTheTimelinesRows)
{
    buildScene(*this);
    QVTimelineLayerList& o = outline();
    ASSERT_EQ(o.numberOfColumns(), 3);
    EXPECT_EQ(o.tableColumns()[0]->identifier(), "Show");
    EXPECT_EQ(o.tableColumns()[0]->width(), 18);
    EXPECT_EQ(o.tableColumns()[1]->identifier(), "Name");
    EXPECT_EQ(o.tableColumns()[2]->identifier(), "Lock");
    EXPECT_EQ(o.tableColumns()[2]->width(), 54);
    EXPECT_EQ(o.headerView(), nullptr);
    EXPECT_FALSE(o.drawEntireFrame());
    EXPECT_EQ(list().numberOfRows(), o.numberOfRows());
    const long r = o.rowForItem(row("Group"));
    EXPECT_EQ(list().rectOfRow(r), o.rectOfRow(r));
    EXPECT_EQ(list().rootAtRow(r), row("Group")->channelRoot());
    const ui::Rect group = o.rectOfRow(r);
    // The x of 5000 is far outside the list, so rows are found by their vertical extent alone. The
    // height is one point short to keep the rectangle off the next row.
    const WGRange rows = list().rowsInRect(ui::Rect(5000, group.minY(), 1, group.height() - 1));
    EXPECT_EQ(rows.location, r);
    EXPECT_EQ(rows.length, 1);
    // Row tints are the timeline list's own.
    EXPECT_EQ(o.rowColorForKind(1), ContextSpecificAdditions::qvTimelineLayerListLayerRowColor());
    EXPECT_EQ(o.rowColorForKind(2), ContextSpecificAdditions::qvTimelineLayerListBehaviorEffectRowColor());
    EXPECT_EQ(o.rowColorForKind(3), ContextSpecificAdditions::qvTimelineLayerListRowColor());
    // A list without its view answers zero.
    FakeController c;
    // With neither timeline nor view, each query must return an empty answer rather than reach for
    // a list.
    QVTimelineLayerCoordinator bare(nullptr, &c);
    EXPECT_EQ(bare.numberOfRows(), 0);
    EXPECT_EQ(bare.rectOfRow(0), ui::Rect());
    EXPECT_EQ(bare.currentVerticalScroll(), 0);
    EXPECT_EQ(bare.rootAtRow(0), nullptr);
}

TEST_F(TimelineListTest, ADropTrackedElsewhereIsDrawnOnTheItemOrBetweenRows)
{
    buildScene(*this);
    QVTimelineLayerList& o = outline();
    QVTimelineNodeWrapper* group = row("Group");
    const long r = o.rowForItem(group);
    // Each call draws into a new painter, so marks from an earlier drop state cannot satisfy a
    // later check.
    auto drawn = [&] {
        plexa::test::RecordingPainter painter;
        o.draw(painter, o.bounds());
        return painter.marks;
    };
    auto has = [](const std::vector<plexa::test::RecordingPainter::Mark>& marks,
                  plexa::test::RecordingPainter::Mark::Kind kind, const ui::Rect& rect) {
        for (const auto& m : marks)
            if (m.kind == kind && m.bounds == rect)
                return true;
        return false;
    };
    const ui::Rect onto = o.rectOfRow(r).insetBy(1, 1);
    // Establishes that the outline is absent before a drop is set, so finding it afterwards means
    // something.
    EXPECT_FALSE(has(drawn(), plexa::test::RecordingPainter::Mark::stroke, onto));
    // A row of -1 means on the item itself, shown as an outline one point inside its row.
    o.setExternalDropItem(group, -1);
    EXPECT_TRUE(has(drawn(), plexa::test::RecordingPainter::Mark::stroke, onto));
    // Between the group's row and the next: a line from the offset of the
    // group's children.
    o.setExternalDropItem(group, r);
    const double x = o.externalDropLineOffset();
    const ui::Rect nameColumn = o.rectOfColumn(o.columnWithIdentifier("Name"));
    EXPECT_GT(x, nameColumn.minX());
    EXPECT_LT(x, nameColumn.minX() + 60) << "the line starts near the children's indentation";
    // The line is two points thick and centred on the boundary between row r and row r + 1, hence
    // y - 1, and it runs to the list's right edge.
    const double y = o.rectOfRow(r + 1).minY();
    EXPECT_TRUE(has(drawn(), plexa::test::RecordingPainter::Mark::fill,
                    ui::Rect(x, y - 1, o.bounds().maxX() - x, 2)));
    // A null item ends the drop, and the next drawing has no outline.
    o.setExternalDropItem(nullptr, -1);
    EXPECT_FALSE(has(drawn(), plexa::test::RecordingPainter::Mark::stroke, onto));
}

} // namespace timelinelist_test
