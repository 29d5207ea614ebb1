// The motion-path page: the rows each path shape shows, the custom speed
// mode, a shape change through its row (the rows follow and the inspector is
// asked to rebuild), and a page serving two motion paths at once.

#include "LayerDocumentFixture.h"

#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/UI/QVMotionPathBehaviorInspectorController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition3D.h>

#include <memory>
#include <string>
#include <vector>

namespace motionpathpage_test {

// The channel flag the tests read as hidden. It lives on the channel, apart from whether a row's
// view is hidden, so the tests that care about the page itself ask the view as well.
constexpr std::uint64_t kHidden = 0x400000;

class MotionPathPageTest : public layerdoc::LayerDocumentFixture {
protected:
    // Makes a motion path through its factory and attaches it to the owner, so each test starts
    // from a behaviour that sits in the document. The null check is an EXPECT because ASSERT
    // macros return nothing and cannot be used in a function that returns a pointer.
    QVMotionPathBehavior* path(QVSceneNode* owner)
    {
        auto* b = dynamic_cast<QVMotionPathBehavior*>(
            app.createBehavior(elementtest::classOf("QVMotionPathBehavior_Factory"), KWString("Path"), 0));
        EXPECT_NE(b, nullptr);
        owner->addBehavior(b, nullptr);
        return b;
    }
    static bool shown(QVChannelBase& c) { return !(c.getFlags() & kHidden); }
    /// Which of the shape parameters show.
    static std::string visible(QVMotionPathBehavior& b)
    {
        // One letter is added per channel without the hidden flag, in table order, so a single
        // string comparison catches both a missing row and an extra one. Case matters: w is the
        // wave's start, W its damping. With only circle radius and offset shown the result is rf.
        std::string s;
        struct Row {
            char code;
            QVChannelBase* channel;
        } rows[] = {{'T', &b.getPathTypeChannel()},      {'O', &b.getOpenPathChannel()},
                    {'C', &b.getClosedPathChannel()},    {'r', &b.getCircleRadiusChannel()},
                    {'s', &b.getRectSizeChannel()},      {'w', &b.getWaveStartChannel()},
                    {'W', &b.getWaveDampingChannel()},   {'g', &b.getShapeRefChannel()},
                    {'f', &b.getOffsetChannel()},        {'x', &b.getTransformChannel()}};
        for (const Row& r : rows)
            if (shown(*r.channel))
                s += r.code;
        return s;
    }
};

TEST_F(MotionPathPageTest, EachShapeShowsItsOwnRows)
{
    QVMotionPathBehavior* b = path(layer("Owner"));
    // Indexed by the shape value. Shapes 0 and 1 share the path type and differ in which path
    // channel follows it; offset belongs to 2, 3 and 5 but not to the wave, 4.
    const char* want[] = {"TO", "TC", "rf", "sf", "wW", "gfx"};
    for (int shape = 0; shape < 6; ++shape) {
        b->getPathShapeChannel().setValue(CMTime{}, shape);
        QVMotionPathBehaviorInspectorController::applyShapeVisibility(*b);
        EXPECT_EQ(visible(*b), want[shape]) << "shape " << shape;
    }
    // A keyed shape: the rows follow its value at time zero.
    QVMotionPathBehavior* keyed = path(layer("Keyed"));
    // Keys of 2 at zero and 4 at 60/30, which is two seconds. Taking the value at time zero gives
    // rf; taking the last key would give wW.
    keyed->getPathShapeChannel().getCurve()->setKeyframe(kCMTimeZero, 2);
    keyed->getPathShapeChannel().getCurve()->setKeyframe(CMTimeMake(60, 30), 4);
    QVMotionPathBehaviorInspectorController::applyShapeVisibility(*keyed);
    EXPECT_EQ(visible(*keyed), "rf") << "the circle keyed at the start";
    // The loop left this behaviour at shape 5 with the rows gfx showing. The test does not call
    // applyShapeVisibility after this change, so the TO below has to come from building the page.
    b->getPathShapeChannel().setValue(CMTime{}, 0);
    std::unique_ptr<QVMotionPathBehaviorInspectorController> page =
        QVMotionPathBehaviorInspectorController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(visible(*b), "TO");
    ASSERT_NE(page->verticesController(), nullptr) << "the row of the path's points";
    // A hidden row still has a controller: the lookup succeeds and only the view is hidden.
    QVViewController* radiusRow = page->getControllerForChan(&b->getCircleRadiusChannel());
    ASSERT_NE(radiusRow, nullptr);
    EXPECT_TRUE(radiusRow->view()->isHidden()) << "the circle's radius is not a path's row";
}

// A page built for a path whose flags were never set (as one read from a
// project) shows the rows of its shape only: the shape's visibility reaches
// the rows inside the page's folder, under its heading.
TEST_F(MotionPathPageTest, ANewPageShowsOnlyTheRowsOfThePathsShape)
{
    QVMotionPathBehavior* b = path(layer("Owner"));
    b->getPathShapeChannel().setValue(CMTime{}, 1);
    // The precondition that gives the test its meaning: if the radius were already hidden here,
    // the page could pass without setting a flag.
    ASSERT_TRUE(shown(b->getCircleRadiusChannel())) << "no flag set before the page";
    std::unique_ptr<QVMotionPathBehaviorInspectorController> page =
        QVMotionPathBehaviorInspectorController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(visible(*b), "TC");
    const struct {
        const char* what;
        QVChannelBase* channel;
        bool hidden;
    } rows[] = {{"path type", &b->getPathTypeChannel(), false}, {"circle radius", &b->getCircleRadiusChannel(), true},
                {"rectangle size", &b->getRectSizeChannel(), true}, {"wave damping", &b->getWaveDampingChannel(), true},
                {"offset", &b->getOffsetChannel(), true}};
    // The channel flags were checked above; this loop checks that they reached the views of the
    // rows, as a page could set the first and miss the second.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        QVViewController* row = page->getControllerForChan(r.channel);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->view(), nullptr);
        EXPECT_EQ(row->view()->isHidden(), r.hidden);
    }
    // The points' row shows the path's position, a channel hidden from the
    // plain rows.
    ASSERT_NE(b->getPositionChannel(), nullptr);
    QVViewController* points = page->getControllerForChan(b->getPositionChannel());
    ASSERT_NE(points, nullptr);
    ASSERT_NE(points->view(), nullptr);
    EXPECT_FALSE(points->view()->isHidden());
}

TEST_F(MotionPathPageTest, ChangingTheShapeThroughItsRowSwitchesTheRowsAndAsksForARebuild)
{
    QVMotionPathBehavior* b = path(layer("Owner"));
    std::unique_ptr<QVMotionPathBehaviorInspectorController> page =
        QVMotionPathBehaviorInspectorController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    auto* shapeRow = dynamic_cast<QVChanEnumController*>(page->getControllerForChan(&b->getPathShapeChannel()));
    ASSERT_NE(shapeRow, nullptr);
    // Selecting the item edits through the row, so the page hears of the change. In the tests
    // above a plain setValue on the channel is followed by an explicit call or a new page instead.
    shapeRow->selectItem(1);
    EXPECT_EQ(b->getPathShapeChannel().getValueAsInt(CMTime{}), 1);
    EXPECT_EQ(visible(*b), "TC") << "the second position shows, the first hides";
    EXPECT_TRUE(page->isReleasePending());
    EXPECT_TRUE(scene().getDocument()->isNotificationPending(0x80000)) << "the inspector rebuilds its pages";
    ASSERT_NE(page->getControllerForChan(&b->getPathTypeChannel()), nullptr);
    EXPECT_FALSE(page->getControllerForChan(&b->getPathTypeChannel())->view()->isHidden());
}

// Choosing another shape in its row hides the old shape's rows and shows
// the new one's on the page itself, before the inspector rebuilds.
TEST_F(MotionPathPageTest, TheRowsOfTheOpenPageFollowEachShapeChosenInItsRow)
{
    QVMotionPathBehavior* b = path(layer("Owner"));
    std::unique_ptr<QVMotionPathBehaviorInspectorController> page =
        QVMotionPathBehaviorInspectorController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    auto* shapeRow = dynamic_cast<QVChanEnumController*>(page->getControllerForChan(&b->getPathShapeChannel()));
    ASSERT_NE(shapeRow, nullptr);
    // Shown rows: path type, circle radius, rectangle size, wave amplitude,
    // wave damping, geometry, offset, transform.
    const struct {
        // Shape 0 comes last so that the path type must come back after the four shapes that hide
        // it. The strings follow the order of the letter table in the loop, which leaves out the
        // open and closed path channels, hence T alone and not TO.
        int shape;
        const char* shown;
    } cases[] = {{2, "rf"}, {3, "sf"}, {4, "aW"}, {5, "gfx"}, {0, "T"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        shapeRow->selectItem(c.shape);
        // Item number and shape value are the same in this row; a mismatch would make the rows
        // below be compared with the wrong shape, so the test stops here.
        ASSERT_EQ(b->getPathShapeChannel().getValueAsInt(CMTime{}), c.shape);
        std::string rows;
        const struct {
            char code;
            QVChannelBase* channel;
        } all[] = {{'T', &b->getPathTypeChannel()}, {'r', &b->getCircleRadiusChannel()},
                   {'s', &b->getRectSizeChannel()}, {'a', &b->getWaveAmplitudeChannel()},
                   {'W', &b->getWaveDampingChannel()}, {'g', &b->getShapeRefChannel()},
                   {'f', &b->getOffsetChannel()}, {'x', &b->getTransformChannel()}};
        for (const auto& r : all) {
            QVViewController* row = page->getControllerForChan(r.channel);
            ASSERT_NE(row, nullptr) << r.code;
            ASSERT_NE(row->view(), nullptr) << r.code;
            if (!row->view()->isHidden()) {
                rows += r.code;
            }
        }
        EXPECT_EQ(rows, c.shown);
    }
}

TEST_F(MotionPathPageTest, TheCustomSpeedSwitchesTheVelocityCurveOn)
{
    QVMotionPathBehavior* b = path(layer("Owner"));
    std::unique_ptr<QVMotionPathBehaviorInspectorController> page =
        QVMotionPathBehaviorInspectorController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(b->getCustomSpeedChannel().isEnabled());
    EXPECT_TRUE(b->getCustomSpeedChannel().getFlags() & 0x10000) << "inactive outside the custom speed";
    auto* speedRow = dynamic_cast<QVChanEnumController*>(page->getControllerForChan(&b->getSpeedChannel()));
    ASSERT_NE(speedRow, nullptr);
    // The item of the custom speed (value 7).
    int custom = -1;
    // The map goes from menu item to channel value, and the two need not agree, so the item is
    // searched for by its value. If none has 7, custom stays at -1 and the check below ends the
    // test before selectItem.
    for (const auto& [item, value] : speedRow->displayValueMap())
        if (value == 7)
            custom = item;
    ASSERT_GE(custom, 0);
    speedRow->selectItem(custom);
    EXPECT_TRUE(b->getCustomSpeedChannel().isEnabled());
    EXPECT_FALSE(b->getCustomSpeedChannel().getFlags() & 0x10000);
    EXPECT_FALSE(b->getFrequencyChannel().isEnabled());
    EXPECT_TRUE(scene().getDocument()->isNotificationPending(0x20000)) << "a change of speed mode";
}

TEST_F(MotionPathPageTest, OnePageEditsTwoMotionPaths)
{
    QVMotionPathBehavior* a = path(layer("A"));
    QVMotionPathBehavior* b = path(layer("B"));
    std::unique_ptr<QVMotionPathBehaviorInspectorController> page =
        QVMotionPathBehaviorInspectorController::initWithBehaviors({a, b});
    ASSERT_NE(page, nullptr);
    auto* shapeRow = dynamic_cast<QVChanEnumController*>(page->getControllerForChan(&a->getPathShapeChannel()));
    ASSERT_NE(shapeRow, nullptr);
    // Only the first path's row is touched; the second path gets both the value and the row flags
    // from the same edit.
    shapeRow->selectItem(2);
    EXPECT_EQ(b->getPathShapeChannel().getValueAsInt(CMTime{}), 2);
    EXPECT_EQ(visible(*b), "rf") << "the second behaviour shows its shape's rows too";

    // The registry makes this page for motion paths.
    QVUIComponents registry;
    QVRegisterCoreUIComponents(registry);
    auto* component = registry.findAlongFactoryChain<QVBehaviorInspectorComponent>(a);
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made = component->create({a});
    EXPECT_NE(dynamic_cast<QVMotionPathBehaviorInspectorController*>(made.get()), nullptr);
    // One behaviour of another kind is enough to refuse the whole list, with null and no partial
    // page.
    EXPECT_EQ(QVMotionPathBehaviorInspectorController::initWithBehaviors({a, behavior(layer("C"), "Shape")}), nullptr);
}

} // namespace motionpathpage_test
