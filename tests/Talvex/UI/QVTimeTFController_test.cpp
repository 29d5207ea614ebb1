// The inspector's time fields: whole frames from typed and scrubbed values
// (12.4 → 12, 12.5 → 13), one value for equal objects and an empty field
// for different ones, the relative edit of a mixed selection (10 and 40
// moved by 5 become 15 and 45), an absolute edit of equal ones, a relative
// Out edit of nothing keeping the out points, the Duration maximum of a
// footage item whose In lies past its media, the fields' place in their row
// (a fixed scrubber whatever the row's width), the roots they take, and Tab
// from field to field with a typed value entered on the way.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"
#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVFieldFormatters.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVTimeTFController.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <paneline/QVProScrubber.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <runtime/ManualLoop.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ui/View.h>

namespace qvtimetfcontroller_test {

using qvnodetest::NodeTestScene;
using qvnodetest::TestNode;

// Turns a frame count into time at 30 frames per second, the rate the fixture's scene is built
// with. The count may be fractional: 12.5 gives 12.5/30 of a second.
CMTime frames(double n) { return CMTimeMultiplyByFloat64(CMTimeMake(1, 30), n); }
// The inverse of frames(). It returns a double, so an edit that landed between two frames would
// show up as a fraction and fail the exact comparisons below.
double inFrames(const CMTime& t) { return KW_CMTimeDivideToFloat64(t, CMTimeMake(1, 30)); }

// Supplies a bare scene without a document or undo manager in the tests' hands. Tests state times
// in frames and read them back from the root channels, so they check the objects themselves and
// not just what a field displays.
class TimeFieldTest : public ::testing::Test {
protected:
    TimeFieldTest() { scene.setTimeRange(KWTimeRange(kCMTimeZero, frames(300))); }
    // Start and duration are in frames; the second number is a length, not an end. add("a", 10,
    // 50) covers frames 10 to 59. The node is handed to the scene and no test deletes it.
    TestNode* add(const char* name, double start, double duration)
    {
        auto* node = new TestNode(name);
        scene.addRootNode(node);
        node->getRootChannel()->setTimeExtent(KWTimeRange(frames(start), frames(duration)), true);
        return node;
    }
    static QVChannelObjectRoot* root(QVSceneNode* node) { return node->getRootChannel(); }
    static double startOf(QVSceneNode* node) { return inFrames(root(node)->getTimeExtent().start); }
    // The last frame is inclusive, hence the - 1: start 10 and duration 50 give 59, which is also
    // how the Out field counts.
    static double lastOf(QVSceneNode* node)
    {
        const KWTimeRange e = root(node)->getTimeExtent();
        return inFrames(e.start) + inFrames(e.duration) - 1;
    }

    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    YNBuildContext context{false, KWString("test")};
};

TEST_F(TimeFieldTest, ValuesRoundToWholeFrames)
{
    // Halves go up, and a value a hair below a half counts as a half: 12.4999999999 gives 13, so
    // the noise of floating-point arithmetic cannot drop a frame. Negative values go to the
    // nearest frame too, -0.6 to -1.
    struct Case {
        double typed;
        double frame;
    } cases[] = {{12.4, 12}, {12.5, 13}, {12.4999999999, 13}, {-0.6, -1}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(QVTimeTFController::roundToFrame(c.typed), c.frame) << c.typed;

    TestNode* a = add("a", 10, 50);
    QVTimeTFControllerStart in(root(a), &context);
    in.update();
    ASSERT_TRUE(in.scrubber()->objectValue());
    EXPECT_EQ(*in.scrubber()->objectValue(), 10);
    // The same rounding must apply on the way from the scrubber to the object, so the start is a
    // whole frame and not 12.4.
    in.scrubber()->enterValue(12.4);
    EXPECT_EQ(startOf(a), 12);
    in.scrubber()->enterValue(12.5);
    EXPECT_EQ(startOf(a), 13);
}

TEST_F(TimeFieldTest, AMixedSelectionIsEditedRelativelyAndAnEqualOneAbsolutely)
{
    TestNode* a = add("a", 10, 50);
    TestNode* b = add("b", 40, 50);
    QVTimeTFControllerStart in(root(a), &context);
    in.addAssociatedChannel(root(b));
    in.update();
    EXPECT_FALSE(in.areAllValuesEqual());
    EXPECT_FALSE(in.scrubber()->objectValue()) << "the mixed state";

    // The edit is relative from beginScrub() to endScrub() and no longer; the flag is checked on
    // both sides of the drag. The scrubber has no value to start from, so the step is added to
    // each object's own start.
    in.scrubber()->beginScrub();
    EXPECT_TRUE(in.isRelativeEdit());
    in.scrubber()->scrubBy(5);
    EXPECT_EQ(startOf(a), 15);
    EXPECT_EQ(startOf(b), 45);
    in.scrubber()->endScrub();
    EXPECT_FALSE(in.isRelativeEdit());

    // Equal values: one value, and an absolute scrub.
    root(b)->setTimeExtent(KWTimeRange(frames(15), frames(50)), true);
    // B was moved behind the field's back, so update() has to read the channels again. Both now
    // start at 15 and the scrubber gets a value.
    in.update();
    ASSERT_TRUE(in.scrubber()->objectValue());
    EXPECT_EQ(*in.scrubber()->objectValue(), 15);
    in.scrubber()->enterValue(20);
    EXPECT_EQ(startOf(a), 20);
    EXPECT_EQ(startOf(b), 20);
}

TEST_F(TimeFieldTest, ARelativeOutEditOfNothingKeepsTheOutPoints)
{
    // The out points are 10 + 50 - 1 = 59 and 40 + 30 - 1 = 69. They differ, so the scrub below is
    // relative, and a difference of 0 has to leave both where they are instead of writing 0 as the
    // new Out.
    TestNode* a = add("a", 10, 50);
    TestNode* b = add("b", 40, 30);
    QVTimeTFControllerEnd out(root(a), &context);
    out.addAssociatedChannel(root(b));
    out.update();
    out.scrubber()->beginScrub();
    out.scrubber()->scrubBy(0);
    out.scrubber()->endScrub();
    EXPECT_EQ(lastOf(a), 59);
    EXPECT_EQ(lastOf(b), 69);
    // And a Duration edit keeps the In.
    QVTimeTFControllerDuration duration(root(a), &context);
    // Shortening works from the end: with In at 10, a duration of 20 leaves frames 10 to 29.
    duration.scrubber()->enterValue(20);
    EXPECT_EQ(startOf(a), 10);
    EXPECT_EQ(inFrames(root(a)->getTimeExtent().duration), 20);
}

TEST_F(TimeFieldTest, AFootageDurationKeepsRoomForOneFramePastTheMedia)
{
    auto* footage = new QVFootage(nullptr, "movie", 7101);
    scene.addRootNodeBefore(footage, nullptr);
    QVChannelObjectRoot* r = footage->getRootChannel();
    // The const view selects the const form of getMaximumDuration(). The result is used as a
    // number of frames.
    const double media = std::as_const(*footage).getMaximumDuration();
    // In is put ten frames past the media, so the room left is media - (media + 10) = -10 frames.
    // The maximum is raised to the minimum of 1, which keeps the field's range from turning upside
    // down.
    r->setTimeExtent(KWTimeRange(frames(media + 10), frames(5)), true);
    QVTimeTFControllerDuration duration(r, &context);
    EXPECT_EQ(duration.getMinValueFromChannel(r), 1);
    EXPECT_EQ(duration.getMaxValueFromChannel(r), 1) << "never below the minimum";
    QVTimeTFControllerStart in(r, &context);
    EXPECT_EQ(in.getMinValueFromChannel(r), 0);
}

TEST_F(TimeFieldTest, EachFieldShowsItsTimeThroughATimecodeFormatter)
{
    TestNode* a = add("a", 10, 50);
    // A row holds a ready-built controller and what its formatter must answer. The last
    // constructor argument is false for Duration and true for the other two, yet all three are
    // expected to use the scene's start timecode.
    struct Case {
        const char* field;
        std::unique_ptr<QVTimeTFController> controller;
        bool duration;
        bool sceneStart;
    };
    Case cases[] = {
        {"In", std::make_unique<QVTimeTFControllerStart>(root(a), &context, nullptr, true), false, true},
        {"Out", std::make_unique<QVTimeTFControllerEnd>(root(a), &context, nullptr, true), false, true},
        {"Duration", std::make_unique<QVTimeTFControllerDuration>(root(a), &context, nullptr, false), true, true},
    };
    for (Case& c : cases) {
        // The scrubber's formatter is a wrapper; the timecode settings sit in the formatter inside
        // it. The null check after the cast stops the test before that inner formatter is touched.
        auto* shown = dynamic_cast<QVTimecodeFieldFormatter*>(c.controller->scrubber()->formatter().get());
        ASSERT_NE(shown, nullptr) << c.field;
        EXPECT_FALSE(shown->formatter().canDoMath()) << c.field;
        EXPECT_EQ(shown->formatter().isDuration(), c.duration) << c.field;
        EXPECT_EQ(shown->formatter().useSceneStartTimecode(), c.sceneStart) << c.field;
        EXPECT_EQ(c.controller->view()->frame().size.height, context.rowHeight()) << c.field;
    }
}

TEST_F(TimeFieldTest, AFootageItemsLimitsFollowItsExtentAndMedia)
{
    auto* footage = new QVFootage(nullptr, "movie", 7102);
    scene.addRootNodeBefore(footage, nullptr);
    QVChannelObjectRoot* r = footage->getRootChannel();
    const double media = std::as_const(*footage).getMaximumDuration();
    // Start 4 and duration 12 end at frame 15, and the table below follows from these numbers and
    // the length of the media.
    r->setTimeExtent(KWTimeRange(frames(4), frames(12)), true);
    QVTimeTFControllerStart in(r, &context);
    QVTimeTFControllerEnd out(r, &context);
    QVTimeTFControllerDuration duration(r, &context);
    // In may go from 0 up to the item's own last frame, 15, which leaves one frame. Out runs from
    // the In, 4, to the last frame of the media. Duration runs from 1 to what remains of the media
    // after the In, media - 4, but no less than 1.
    struct Case {
        const char* field;
        QVTimeTFController* controller;
        double value, least, most;
    } cases[] = {
        {"In", &in, 4, 0, 15},
        {"Out", &out, 15, 4, media - 1},
        {"Duration", &duration, 12, 1, std::max(1.0, media - 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.controller->getValueFromChannel(r), c.value) << c.field;
        EXPECT_EQ(c.controller->getMinValueFromChannel(r), c.least) << c.field;
        EXPECT_EQ(c.controller->getMaxValueFromChannel(r), c.most) << c.field;
    }
    // In keeps the out point; Out and Duration keep the In.
    in.setValueForFootage(6, r);
    // The start moves from 4 to 6 while the end stays at 15, so the length drops from 12 to 10
    // frames.
    EXPECT_EQ(startOf(footage), 6);
    EXPECT_EQ(lastOf(footage), 15);
    // The edits build on one another: the item now spans 6 to 15, and an Out of 9 leaves four
    // frames.
    out.setValueForFootage(9, r);
    EXPECT_EQ(startOf(footage), 6);
    EXPECT_EQ(lastOf(footage), 9);
    // Three frames from In 6 are 6, 7 and 8, so the last frame is 6 + 3 - 1 = 8.
    duration.setValueForFootage(3, r);
    EXPECT_EQ(startOf(footage), 6);
    EXPECT_EQ(lastOf(footage), 8);
}

// Each field is a 224-point row part boxed in its view, its scrubber at
// (3, 1) 122 × 22 with a fixed width and a free right margin: laying the
// row out wider or narrower leaves the scrubber where it is. Tab enters and
// leaves the field at its scrubber.
TEST_F(TimeFieldTest, EachFieldKeepsItsScrubberWhereItWasBuiltWhateverTheRowsWidth)
{
    TestNode* a = add("a", 10, 50);
    QVTimeTFControllerStart in(root(a), &context);
    QVTimeTFControllerEnd out(root(a), &context);
    QVTimeTFControllerDuration duration(root(a), &context);
    const ui::Rect built(3, 1, 122, 22);
    // The casts to the base class give the braced list a single element type; with three different
    // pointer types the loop would not compile.
    for (QVTimeTFController* field : {static_cast<QVTimeTFController*>(&in), static_cast<QVTimeTFController*>(&out),
                                      static_cast<QVTimeTFController*>(&duration)}) {
        SCOPED_TRACE(field->undoName());
        EXPECT_TRUE(field->isEnclosedInBox());
        EXPECT_EQ(field->view()->frame().size.width, 224);
        EXPECT_EQ(field->minWidth(), 150);
        EXPECT_EQ(field->scrubber()->superview(), field->view());
        EXPECT_EQ(field->scrubber()->controlSize(), 1);
        EXPECT_EQ(field->firstKeyView(), field->scrubber());
        EXPECT_EQ(field->lastKeyView(), field->scrubber());
        // The widths are the built one (110 + 114 = 224), a wider one, the minimum (60 + 90 = 150)
        // and the built one again. The repeat catches a scrubber that drifts or shrinks when the
        // row is resized and does not come back.
        const struct {
            double label, param;
        } layouts[] = {{110, 114}, {110, 400}, {60, 90}, {110, 114}};
        for (const auto& l : layouts) {
            field->resizeColumnsLabelWidth(l.label, l.param);
            EXPECT_EQ(field->scrubber()->frame(), built) << l.label << " + " << l.param;
        }
    }
}

// A field takes another object's root whatever its kind and keeps every one
// it is given (its mixed check compares each with the primary); null is
// refused. The timing section passes each further root to its three fields.
TEST_F(TimeFieldTest, AFieldTakesEveryRootItIsGivenAndTheTimingSectionPassesThemOn)
{
    TestNode* a = add("a", 10, 50);
    TestNode* b = add("b", 40, 50);
    // A plain number channel that belongs to no scene object, used to show that a field does not
    // filter by kind.
    QVChannelDouble loose(0.0, KWString("Loose"), nullptr, 77, 0);
    QVTimeTFControllerStart in(root(a), &context);
    // The cases run in order on one field, so the listed size adds up. The repeated root raises it
    // from 1 to 2, which means duplicates are kept; null returns false and leaves it at 3.
    const struct {
        const char* what;
        QVChannelBase* channel;
        bool taken;
        std::size_t listed;
    } cases[] = {
        {"another object's root", root(b), true, 1},
        {"the same root again", root(b), true, 2},
        {"a channel of another kind", &loose, true, 3},
        {"null", nullptr, false, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(in.addAssociatedChannel(c.channel), c.taken) << c.what;
        EXPECT_EQ(in.associatedChannelList().size(), c.listed) << c.what;
    }
    // The primary root comes first, then the associated ones in the order given. B appears twice
    // because it was added twice, so code that walks this list must cope with meeting an object
    // more than once.
    EXPECT_EQ(in.getBaseRoots(), (std::vector<QVChannelObjectRoot*>{root(a), root(b), root(b)}))
        << "a channel of no object gives no root";
    in.update();
    EXPECT_FALSE(in.scrubber()->objectValue()) << "10 and 40: mixed";

    // The first root becomes the primary channel of the three fields; the rest arrive through
    // their associated lists.
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({root(a), root(b)}, &context, false);
    ASSERT_NE(timing, nullptr);
    for (QVTimeTFController* field : {timing->startField(), timing->endField(), timing->durationField()}) {
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->associatedChannelList(), (std::vector<QVChannelBase*>{root(b)})) << field->undoName();
    }
}

// In the window, Tab goes from the In field to Out and Duration (Shift-Tab
// back); a value typed into a field is entered when Tab leaves it.
TEST_F(TimeFieldTest, TabGoesFromFieldToFieldAndEntersTheTypedValueOnTheWay)
{
    // The order of these declarations matters: the application refers to the backend and the loop,
    // and the window to the application, so each must outlive what is declared after it.
    ui::offscreen::Backend backend;
    rt::ManualLoop loop;
    ui::Application application{backend, loop};
    ui::Window window(application, ui::Rect(0, 0, 400, 400));
    TestNode* a = add("a", 10, 50);
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({root(a)}, &context, false);
    ASSERT_NE(timing, nullptr);
    window.contentView()->addSubview(timing->sharedView());
    // Links the scrubbers into the key view loop. This is what lets Tab find the next field, as
    // the two checks below confirm.
    timing->connectKeyViews();
    QVProScrubber* in = timing->startField()->scrubber();
    QVProScrubber* out = timing->endField()->scrubber();
    QVProScrubber* duration = timing->durationField()->scrubber();
    EXPECT_EQ(in->nextKeyView(), out);
    EXPECT_EQ(out->nextKeyView(), duration);

    // Sends a key through the window, so it reaches whichever view is first responder, as a real
    // key press would. The flags carry Shift for the way back.
    auto press = [&](const std::string& chars, ui::ModifierFlags flags = 0) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = chars;
        e.modifierFlags = flags;
        window.sendEvent(e);
    };
    // Types the value as the field itself would write it, one character at a time, so the test
    // need not know the text form of a frame number.
    auto type = [&](QVProScrubber* field, double frames) {
        for (const char c : field->formatter()->stringForValue(frames))
            press(std::string(1, c));
    };
    // Typing goes to the first responder, so the In field must have the focus before the first key
    // is sent.
    ASSERT_TRUE(window.makeFirstResponder(in));
    type(in, 20);
    EXPECT_TRUE(in->isEditing());
    EXPECT_EQ(startOf(a), 10) << "nothing before the field is left";
    press("\t");
    EXPECT_EQ(window.firstResponder(), out);
    // Tab commits the 20 and moves on. In changes alone, so the layer shrinks from 10-59 to 20-59.
    EXPECT_EQ(startOf(a), 20);
    EXPECT_EQ(lastOf(a), 59) << "the out point stays";
    type(out, 40);
    press("\t");
    EXPECT_EQ(window.firstResponder(), duration);
    EXPECT_EQ(startOf(a), 20);
    EXPECT_EQ(lastOf(a), 40);
    // The Duration field got the focus but no typing, so leaving it backwards must not write a
    // value. If it did, the Out of 40 could change.
    press("\t", ui::kShiftKeyMask);
    EXPECT_EQ(window.firstResponder(), out);
    EXPECT_EQ(lastOf(a), 40) << "moving through a field without typing changes nothing";
    // The section is declared after the window and so is destroyed before it. Its view is taken
    // out of the window while both still exist.
    timing->sharedView()->removeFromSuperview();
}

// --- Groups ------------------------------------------------------------------------------------

/// A layer group holding image layers in a window document, so that an edit
/// lands in the document's undo steps. The layers show a still picture
/// (which hides their retiming) or nothing (which keeps it).
class GroupTimeFieldTest : public qvcommandtest::SceneCommandTest {
protected:
    // Prepares one still that the tests' image layers can share. It gets a test clip, so no file
    // has to be read for it.
    GroupTimeFieldTest()
    {
        still = new QVFootage(nullptr, "hello.png", 7201);
        scene->addRootNodeBefore(still, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/hello.png")));
        clip->setVideo(64, 48, 1, CMTimeMake(1, 30));
        still->setClip(clip);
    }
    QVGroup* newGroup()
    {
        auto* group = make<QVGroup>(qvcommandtest::kLayerClass, "Title");
        scene->addRootNode(group);
        return group;
    }
    /// An image layer of the group from frame `first` to frame `last`.
    QVSceneNode* child(QVGroup* group, std::pair<std::int64_t, std::int64_t> frames, bool showsStill)
    {
        // The layer joins its group before it is placed, and the group is recomputed last, so that
        // the group's range takes in the new child's time.
        auto* node = make<QVImageElement>(qvcommandtest::kImageElementClass, "hello.png");
        group->addDescendantAfter(node, nullptr);
        if (showsStill)
            node->setFootage(still, false, 0);
        // The pair holds inclusive frames, so the length is last - first + 1: {1, 299} is 299
        // frames long. The parameter hides the function of the same name, hence the qualified
        // calls.
        place(node, qvcommandtest::frames(frames.first), qvcommandtest::frames(frames.second - frames.first + 1));
        group->getRootChannel()->recomputeTimeRangeFromChildren(true, true, true, true, false);
        return node;
    }
    /// First and last frame of an object.
    static std::pair<std::int64_t, std::int64_t> span(const QVSceneNode* node)
    {
        // The counterpart of the pair child() takes: a start of 1 and a duration of 299 give {1,
        // 299} again.
        const KWTimeRange e = node->getTimeExtent();
        const std::int64_t start = qvcommandtest::frameOf(e.start);
        return {start, start + qvcommandtest::frameOf(e.duration) - 1};
    }

    YNBuildContext context{false, KWString("test")};
    QVFootage* still = nullptr;
};

TEST_F(GroupTimeFieldTest, AGroupsFieldsMoveTheGroupWithTheChildrenThatShareTheEdgeInOneStep)
{
    using Span = std::pair<std::int64_t, std::int64_t>;
    enum Field { In, Out, Duration };
    // The rule behind the table: a child moves if its edge lies on the group's edge, others stay,
    // and the group then fits its children. For In with children starting at 1 and 20, typing 13
    // moves the first to 13. Typing 30 moves it to 30, but the second stays at 20 and so the group
    // starts at 20, not at the typed 30.
    struct Case {
        const char* name;
        Field field;
        double typed;
        Span first, second; // the children before (second unused when its start is < 0)
        // Such a group runs from 1 while its child starts at 20. The edges differ, so typing 13
        // moves the group alone, and it keeps 13 instead of fitting itself back to the child.
        bool independent;    // the group's extent was set apart from its children's
        Span group, firstAfter, secondAfter;
        bool nested = false; // the first child sits in a group of its own inside the group
    } cases[] = {
        {"In of the group and its only child", In, 13, {1, 299}, {-1, 0}, false, {13, 299}, {13, 299}, {}},
        {"In earlier than both", In, 0, {1, 299}, {-1, 0}, false, {0, 299}, {0, 299}, {}},
        {"Out of the group and its only child", Out, 200, {1, 299}, {-1, 0}, false, {1, 200}, {1, 200}, {}},
        {"Duration of the group and its only child", Duration, 50, {1, 299}, {-1, 0}, false, {1, 50}, {1, 50}, {}},
        {"In: the later child stays, the group starts with the earliest", In, 13, {1, 299}, {20, 299}, false,
         {13, 299}, {13, 299}, {20, 299}},
        {"In past the later child's start", In, 30, {1, 299}, {20, 299}, false, {20, 299}, {30, 299}, {20, 299}},
        {"Out: the child ending earlier stays", Out, 200, {1, 299}, {1, 250}, false, {1, 250}, {1, 200}, {1, 250}},
        {"In of a group set apart: its later child stays", In, 13, {20, 299}, {-1, 0}, true, {13, 299}, {20, 299},
         {}},
        {"In of a group holding a group", In, 13, {1, 299}, {-1, 0}, false, {13, 299}, {13, 299}, {}, true},
        {"Out of a group holding a group", Out, 200, {1, 299}, {1, 250}, false, {1, 250}, {1, 200}, {1, 250}, true},
    };
    // Every case runs for both kinds of child, because an edit of an edge must give the same spans
    // whether or not the child can be retimed.
    for (const bool showsStill : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(showsStill ? "children showing a still" : "children that retime");
        // Each pass builds a new group; nothing removes the earlier ones from the scene, so the
        // checks look at this pass's objects only.
        QVGroup* group = newGroup();
        QVGroup* inner = nullptr;
        if (c.nested) {
            inner = make<QVGroup>(qvcommandtest::kLayerClass, "Inner");
            group->addDescendantAfter(inner, nullptr);
        }
        // In a nested case the first child goes into the inner group, while the second, if there
        // is one, sits directly in the outer group. The edit therefore has to reach down two
        // levels for the first.
        QVSceneNode* first = child(inner ? inner : group, c.first, showsStill);
        QVSceneNode* second = c.second.first < 0 ? nullptr : child(group, c.second, showsStill);
        // Guards the setup: if the still did not switch retiming off, the two passes of the outer
        // loop would test the same thing.
        ASSERT_EQ(QVRetimingUtil::CanRetimeSimple(first->getRootChannel()), !showsStill);
        QVChannelObjectRoot* groupRoot = group->getRootChannel();
        if (c.independent) {
            // The extent is written as start and length, so 1 and 299 mean frames 1 to 299. The
            // flag below then marks the group as set apart.
            groupRoot->setTimeExtent(KWTimeRange(qvcommandtest::frames(1), qvcommandtest::frames(299)), true);
            groupRoot->setFoldFlag(kQVFoldFlagTimeIndependent);
        } else {
            // Cleared explicitly, so that these groups follow their children whatever the setup
            // above has left in the flag.
            groupRoot->resetFoldFlag(kQVFoldFlagTimeIndependent);
        }
        const Span groupBefore = span(group);
        // Building the group may have recorded steps of its own. Emptying the stack here, after
        // the last change of the setup, makes the later count of 1 belong to the edit alone.
        undo().removeAllActions();

        std::unique_ptr<QVTimeTFController> field;
        // The field is built on the group's root and the children are not associated with it, so
        // whatever moves them comes from the group edit itself.
        switch (c.field) {
        case In: field = std::make_unique<QVTimeTFControllerStart>(groupRoot, &context); break;
        case Out: field = std::make_unique<QVTimeTFControllerEnd>(groupRoot, &context); break;
        case Duration: field = std::make_unique<QVTimeTFControllerDuration>(groupRoot, &context); break;
        }
        field->update();
        field->scrubber()->enterValue(c.typed);
        EXPECT_EQ(span(group), c.group);
        EXPECT_EQ(span(first), c.firstAfter);
        if (inner) {
            EXPECT_EQ(span(inner), c.firstAfter) << "the inner group fits its child";
        }
        if (second) {
            EXPECT_EQ(span(second), c.secondAfter);
        }
        ASSERT_TRUE(field->scrubber()->objectValue());
        // Compared with the channel and not with the typed value, since the two can differ: an Out
        // of 200 with a second child ending at 250 leaves the group, and the field, at 250.
        EXPECT_EQ(*field->scrubber()->objectValue(), field->getValueFromChannel(groupRoot)) << "the field shows the group";

        // One step takes every object back.
        EXPECT_EQ(lastUndoName(), localized(c.field == In    ? "Undo Timing In Point Change"
                                            : c.field == Out ? "Undo Timing Out Point Change"
                                                             : "Undo Timing Duration Change"));
        // One step must hold the changes to the group, the inner group and the children; a step
        // per object would make one undo restore just part of them.
        EXPECT_EQ(undo().undoCount(), 1u);
        undo().undo();
        EXPECT_EQ(span(group), groupBefore);
        EXPECT_EQ(span(first), c.first);
        if (second) {
            EXPECT_EQ(span(second), c.second);
        }
    }
}


/// Keeps the flags a field posts through the inspector's delegate.
class PostedFlags : public QVYtViewCtlrDelegate {
public:
    using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
    // Notes the flags and then passes the call on to the base class, so the notification still has
    // its normal effect while the test watches.
    void controllerPostNotification(QVViewController* controller, std::uint32_t flags) override
    {
        posted.push_back(flags);
        QVYtViewCtlrDelegate::controllerPostNotification(controller, flags);
    }
    std::vector<std::uint32_t> posted;
};

TEST_F(GroupTimeFieldTest, ATypedValuePostsTheChangeDoneAndAScrubStepTheChangeUnderWay)
{
    QVGroup* group = newGroup();
    child(group, {10, 99}, false);
    // Declared before the field that keeps a pointer to it, so it is destroyed after the field.
    PostedFlags delegate(scene);
    QVTimeTFControllerStart in(group->getRootChannel(), &context);
    in.setDelegate(&delegate);
    in.update();
    in.scrubber()->enterValue(20);
    // The whole list is compared, so this checks the number of posts as well as the flags: one
    // commit, one notification.
    EXPECT_EQ(delegate.posted, std::vector<std::uint32_t>{0x1008}) << "a value committed at once";
    EXPECT_EQ(span(group).first, 20);
    // Emptied so that the scrub below is judged on its own posts.
    delegate.posted.clear();
    in.scrubber()->beginScrub();
    in.scrubber()->scrubBy(5);
    in.scrubber()->endScrub();
    // One entry for the whole drag: beginScrub() and endScrub() add none of their own here, and
    // the step posts flags different from those of a typed value. The start goes from 20 to 25.
    EXPECT_EQ(delegate.posted, std::vector<std::uint32_t>{0x804}) << "a step of a scrub";
    EXPECT_EQ(span(group).first, 25);
}


} // namespace qvtimetfcontroller_test
