// The small controllers: the replace-media button's width and action, an
// enable folder's reset as one undo step over every associated folder, the
// subtype pop-up that tells the delegate of the metal gradient, the motion
// path's vertex rows (in the object's space, locked keys, the first point
// moving the object), the shape vertex row's behaviours toggle, and a movie
// preview's placeholder swapped once.

#include "LayerDocumentFixture.h"
#include "support/GoldenImage.h"

#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/UI/QVContourkitInspectorComponents.h>
#include <Talvex/UI/QVShapeVerticesController_UIComponent.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <Contourkit/QVChannelShape.h>

#include <paneline/QVBlankController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>
#include <runtime/UndoManager.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include <memory>
#include <vector>

namespace smallctl_test {

// Common ground for the tests below. Each TEST_F body gets a fresh object of this class, so flags
// set on the context or its delegate in one test do not reach the next. The delegate and the
// context are handed to controllers by address and are destroyed after the test body's locals,
// which is why controllers can be plain locals in the tests.
class SmallControllersTest : public layerdoc::LayerDocumentFixture {
protected:
    // The first context argument decides between inspector and HUD layout: false here gives the
    // inspector rows, and the field test builds a second context with true for the HUD ones.
    SmallControllersTest() : delegate(&scene()), context(false, KWString("org.plexa.Talvex"))
    {
        // The subtype test creates its controller by class name through QVControllerClasses, so
        // the registration has to come before any test body. It runs again for each test in the
        // process, so repeated calls have to be harmless.
        QVRegisterSmallParamControllers();
        // Several tests compare undoCount() before and after an edit, which needs the document to
        // be registered for undo first.
        objc->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        // Rows built with this context carry no animation menu. A test that wants one switches the
        // flag on just before it builds the row and off again afterwards.
        context.setShouldDisplayAnimIndicator(false);
    }
    // The derived destructor body runs before the members and the base fixture are destroyed, so
    // the application stops pointing at the document while the document still exists.
    ~SmallControllersTest() override { app.setCurrentDoc(nullptr); }
    // Dereferences the manager without a null check. The undo tests call closeEventGroup() on it
    // before they take a baseline count and again before they compare, so that edits made in setup
    // are not merged with the edit under test.
    rt::UndoManager& undo() { return *objc->undoManager(); }

    QVYtViewCtlrDelegate delegate;
    YNBuildContext context;
};

// Kept at namespace scope because the button's callback is a plain function that gets no fixture
// pointer. It outlives a single test, so a test has to set it to 0 before it counts.
int pressed = 0;
// Ignores its argument; the test registers it with a null context pointer.
void countPress(void*) { ++pressed; }

TEST_F(SmallControllersTest, TheReplaceMediaButtonIsNeverNarrowerThan150AndRunsItsCallback)
{
    QVSceneNode* a = layer("A");
    auto* button = new QVChannelButton(KWString("Replace Media"), &a->getObjectFolder(), 9001, 0);
    button->setCallback(&countPress, nullptr);
    QVReplaceMediaController row(button, &context);
    ASSERT_NE(row.button(), nullptr);
    ASSERT_NE(row.view(), nullptr);
    EXPECT_TRUE(row.isEnclosedInBox());
    EXPECT_EQ(row.button()->title(), "Replace Media");
    EXPECT_DOUBLE_EQ(row.minWidth(), 150);
    // Taken before any resize, as the height that each width change below must leave alone.
    const double height = row.view()->frame().height();
    struct Case {
        double label, param, width;
    };
    // The row is as wide as both columns together, but at least 150. So 40 + 60 = 100 is raised to
    // 150, 90 + 188 gives 278, 75 + 75 lands exactly on the minimum, and 100 + 51 = 151 is the
    // first whole number above it.
    for (const Case c : {Case{40, 60, 150}, Case{90, 188, 278}, Case{75, 75, 150}, Case{100, 51, 151}}) {
        row.resizeColumnsLabelWidth(c.label, c.param);
        EXPECT_DOUBLE_EQ(row.view()->frame().width(), c.width) << c.label << " + " << c.param;
        EXPECT_DOUBLE_EQ(row.view()->frame().height(), height);
    }
    pressed = 0;
    // Calls the action directly instead of clicking, so the count shows that the row passes the
    // action on to the callback stored in its channel.
    row.doButtonAction(nullptr);
    EXPECT_EQ(pressed, 1);
    // Another kind of channel: nothing happens.
    QVReplaceMediaController folderRow(&a->getObjectFolder(), &context);
    folderRow.doButtonAction(nullptr);
    EXPECT_EQ(pressed, 1);
}

TEST_F(SmallControllersTest, ResettingAnEnableFolderEnablesEveryAssociatedFolderInOneUndoStep)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    // Both folders have the same name and identifier but sit under different objects, as when two
    // selected layers show one common row. They are disabled first, because a reset of an enabled
    // folder would show no change.
    auto* fa = new QVChannelFolder(nullptr, KWString("Shadow"), &a->getObjectFolder(), 9002, 0);
    auto* fb = new QVChannelFolder(nullptr, KWString("Shadow"), &b->getObjectFolder(), 9002, 0);
    fa->enable(false);
    fb->enable(false);
    QVEnableFolderLabelCtlr label(fa, &context);
    // The label is built for the first folder and learns of the second only here. Without this
    // call the reset would have no way to reach the second layer's folder.
    ASSERT_TRUE(label.addAssociatedChannel(fb));
    // Ends the group that holds the setup edits. Left open, it could absorb the reset, and the
    // count would then not rise by one.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // Called through the base type, so the reset must work for a caller that knows the row only as
    // a QVChanLabelController.
    static_cast<QVChanLabelController&>(label).resetChannel(fa); // as the row's parameter menu asks
    undo().closeEventGroup();
    EXPECT_TRUE(objc->getDocument()->isNotificationPending(0x800000)) << "the drop-zone channels are told";
    EXPECT_TRUE(fa->isEnabled());
    EXPECT_TRUE(fb->isEnabled());
    // Two folders change but one step is added, so both changes have to be recorded in the same
    // group. The single undo() below then has to disable both again.
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString(KWString("Undo Folder Reset")).toUTF8());
    undo().undo();
    EXPECT_FALSE(fa->isEnabled());
    EXPECT_FALSE(fb->isEnabled());
}

// Keeps a list of the channels named before a change and one of those named after it, then
// forwards to the base class so that the normal handling still happens. Equal lists mean that each
// announced change was also completed for the same channel. The order between the two lists is not
// recorded, nor is the controller.
struct RecordingDelegate final : QVYtViewCtlrDelegate {
    using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
    void controllerWillSetChannelValue(QVViewController* c, QVChannelBase* channel) override
    {
        will.push_back(channel);
        QVYtViewCtlrDelegate::controllerWillSetChannelValue(c, channel);
    }
    void controllerDidSetChannelValue(QVViewController* c, QVChannelBase* channel) override
    {
        did.push_back(channel);
        QVYtViewCtlrDelegate::controllerDidSetChannelValue(c, channel);
    }
    std::vector<QVChannelBase*> will, did;
};

TEST_F(SmallControllersTest, AMetalLayersSubtypeChangeTellsTheDelegateOfItsGradient)
{
    // The test owns this layer, since it is not placed in the scene. The controller is declared
    // further down and is therefore destroyed first, while the channel it edits still exists.
    std::unique_ptr<QVChannelBase> owned(
        QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString("Substance"), 9003));
    auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(owned.get());
    ASSERT_NE(layer, nullptr);
    // The shading channels are made before type and subtype are set and before the subtype channel
    // is looked up by its identifier. Starting from subtype 0 makes the later setValue(1) a real
    // change.
    layer->makeShadingChannels();
    layer->setSubstanceType(QVMaterialSubstanceLayer::kMetal);
    layer->setSubstanceSubtype(0);
    // The gradient a metal layer recolours (any channel under its identifier).
    new QVChannelDouble(0.0, KWString("Metal Gradient"), layer, QVMaterialSubstanceLayer::kMetalGradientID, 0);
    // Guards the comparisons below: with a null gradient, a recorded null pointer would pass for
    // the right channel.
    ASSERT_NE(layer->metalGradient(), nullptr);
    QVChannelBase* subtype = layer->getChildWithID(QVMaterialSubstanceLayer::kSubTypeID);
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(QVLayeredMaterial::layerThatOwnsChannel(subtype), layer);
    // The condition for the extra notification, checked on its own first, so that a failure here
    // is not mistaken for a fault of the controller.
    EXPECT_TRUE(layer->channelChangeWillModifyMetalGradient(subtype));

    RecordingDelegate recording(&scene());
    // The recorder is set on the context before the controller is created and on the row itself
    // afterwards, so it is heard whichever of the two the row consults.
    context.setDelegate(&recording);
    std::unique_ptr<QVViewController> made =
        QVControllerClasses::create("QVMaterialLayerSubtypeEnumController", subtype, &context);
    auto* row = dynamic_cast<QVMaterialLayerSubtypeEnumController*>(made.get());
    ASSERT_NE(row, nullptr) << "channels name the class";
    row->setDelegate(&recording);
    // The expected entry is the gradient and not the subtype channel that is being set. Exactly
    // one entry is allowed, so a notification for the subtype itself would also make the test
    // fail.
    row->setValue(1, subtype, CMTime{});
    EXPECT_EQ(layer->getSubstanceSubtype(), 1);
    ASSERT_EQ(recording.will.size(), 1u);
    EXPECT_EQ(recording.will.front(), layer->metalGradient());
    EXPECT_EQ(recording.did, recording.will);

    // Plastic: no gradient to recolour.
    recording.will.clear();
    // Both lists are emptied before the second change, otherwise the entries from the metal case
    // would still be there. The row and the subtype channel stay the same; only the layer's type
    // differs.
    recording.did.clear();
    layer->setSubstanceType(QVMaterialSubstanceLayer::kPlastic);
    row->setValue(0, subtype, CMTime{});
    EXPECT_TRUE(recording.will.empty());
    EXPECT_TRUE(recording.did.empty());
    // The recorder is a local that ends with this test, while the context lives on in the fixture,
    // so the context is pointed back at the fixture's own delegate.
    context.setDelegate(&delegate);
}

// Builds the text a 3-D row shows: %g drops trailing zeros and keeps six significant digits, so
// (10, 20, 0) becomes "10, 20, 0". The tests use it both for the expected text and for the text
// they type in, so coordinates needing more digits would be rounded on the way.
std::string vertexText(double x, double y, double z)
{
    // Large enough for the extremes: a %g number takes at most 13 characters, as in -1.79769e+308,
    // so three of them with two separators and the terminator need 44.
    char text[96];
    std::snprintf(text, sizeof text, "%g, %g, %g", x, y, z);
    return text;
}

TEST_F(SmallControllersTest, AMotionPathShowsOneVertexRowPerKeyOfASplineAndNoneForAShape)
{
    QVSceneNode* a = layer("A");
    auto* path = dynamic_cast<QVMotionPathBehavior*>(
        app.createBehavior(elementtest::classOf("QVMotionPathBehavior_Factory"), KWString("Path"), 0));
    ASSERT_NE(path, nullptr);
    a->addBehavior(path, nullptr);
    QVChannelPosition3D* position = path->getPositionChannel();
    ASSERT_NE(position, nullptr);
    // Three keys at 0, 1 and 2 seconds with the points (0, 0, 0), (10, 20, 0) and (20, 40, 0). The
    // second row therefore stands for the key at one second.
    for (int i = 0; i < 3; ++i) {
        const CMTime t = CMTimeMakeWithSeconds(i, 600);
        position->getX().setValue(t, 10.0 * i, true);
        position->getY().setValue(t, 20.0 * i, true);
        position->getZ().setValue(t, 0.0, true);
    }
    struct Case {
        int shape;
        bool spline;
    };
    // Shapes 0 and 1 are expected to list one row per key, shapes 2 and 4 none. The keys stay in
    // place throughout, so an empty list comes from the shape and not from missing points.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{4, false}}) {
        path->getPathShapeChannel().setValue(CMTime{}, c.shape);
        // Counted again after each shape change, in case the change alters the keys. The lower
        // bound of three keeps the comparison for splines from passing with zero rows against zero
        // keys.
        const std::size_t keys = path->getPositionChannel()->getX().getNumberOfKeyframes();
        ASSERT_GE(keys, 3u);
        // A new list is made for each shape, after the value has been set, so each pass checks
        // what a freshly built list shows.
        auto list = QVMotionPathVerticesController::make(&path->getPathShapeChannel(), &context);
        ASSERT_NE(list->rows(), nullptr);
        EXPECT_NE(dynamic_cast<QVBlankController*>(list->mainController()), nullptr) << "nothing in the heading";
        EXPECT_EQ(list->rows()->controllers().size(), c.spline ? keys : 0u) << "shape " << c.shape;
        if (c.shape == 0) {
            auto* second = dynamic_cast<QVMotionPathVertexController*>(list->rows()->controllers()[1].get());
            ASSERT_NE(second, nullptr);
            // Shown in the object's space: the offsets plus its start.
            double sx = 0, sy = 0, sz = 0;
            path->getInitialTranslation(CMTime{}, &sx, &sy, &sz);
            EXPECT_EQ(second->displayedValue(), vertexText(10 + sx, 20 + sy, 0 + sz));
            // The reverse conversion: typing 15 + sx must store 15 in the key at one second, so
            // the start offset is taken off again before writing.
            ASSERT_TRUE(second->setValueFromString(vertexText(15 + sx, 25 + sy, 5 + sz)));
            EXPECT_DOUBLE_EQ(position->getX().getValueAsDouble(CMTimeMakeWithSeconds(1, 600)), 15.0);
        }
    }
    // A keyed shape: the list follows its value at time zero, as the page's
    // rows do, also when an earlier key (before the project's start) holds
    // another shape.
    struct Keyed {
        // The shape held by the key at -1 second, by the one at zero and by the one at 2 seconds.
        // Only the middle value decides the expected rows.
        int before, atZero, later;
        bool spline;
    };
    // The neighbours in each case ask for the opposite result. With {4, 0, 4} a list that read the
    // earlier or later key would be empty although rows are due; with {0, 4, 0} it would show rows
    // although none are due.
    for (const Keyed k : {Keyed{4, 0, 4, true}, Keyed{0, 4, 0, false}, Keyed{2, 1, 2, true}}) {
        QVCurve* curve = path->getPathShapeChannel().getCurve();
        // Removes the keys of the previous pass, so that the curve holds just the three set below.
        curve->deleteAllKeyframes();
        curve->setKeyframe(CMTimeMakeWithSeconds(-1, 600), k.before);
        curve->setKeyframe(kCMTimeZero, k.atZero);
        curve->setKeyframe(CMTimeMakeWithSeconds(2, 600), k.later);
        // Confirms that the channel really yields the middle key's value at time zero. If it did
        // not, the row count below would be checking a different shape from the one in the
        // message.
        ASSERT_EQ(path->getPathShapeChannel().getValueAsInt(kCMTimeZero), k.atZero);
        const std::size_t keys = path->getPositionChannel()->getX().getNumberOfKeyframes();
        ASSERT_GE(keys, 3u);
        auto list = QVMotionPathVerticesController::make(&path->getPathShapeChannel(), &context);
        ASSERT_NE(list->rows(), nullptr);
        EXPECT_EQ(list->rows()->controllers().size(), k.spline ? keys : 0u)
            << "shape " << k.atZero << " at zero, " << k.before << " before";
    }
}

TEST_F(SmallControllersTest, MotionPathRowsShowThePointsInTheObjectsSpaceAndFollowTheirKeysLock)
{
    struct Case {
        const char* owner;
        bool transformNode;
    };
    // The same checks run on an owner with a position and on one without. An image is a
    // QVTransformNode, so its path starts at an offset; an audio layer is not, so its rows show
    // the path's own numbers and the object-moving part is skipped.
    for (const Case c : {Case{"QVImageElement_Factory", true}, Case{"QVAudioLayer_Factory", false}}) {
        SCOPED_TRACE(c.owner);
        QVSceneNode* owner = make(c.owner, "Owner");
        scene().addRootNode(owner);
        auto* node = dynamic_cast<QVTransformNode*>(owner);
        ASSERT_EQ(node != nullptr, c.transformNode);
        if (node)
            node->setTranslation(100, 50, 0, CMTime{});
        auto* path = dynamic_cast<QVMotionPathBehavior*>(
            app.createBehavior(elementtest::classOf("QVMotionPathBehavior_Factory"), KWString("Path"), 0));
        ASSERT_NE(path, nullptr);
        owner->addBehavior(path, nullptr);
        QVChannelPosition3D* position = path->getPositionChannel();
        for (int i = 0; i < 3; ++i) {
            const CMTime t = CMTimeMakeWithSeconds(i, 600);
            position->getX().setValue(t, 10.0 * i, true);
            position->getY().setValue(t, 20.0 * i, true);
            position->getZ().setValue(t, 0.0, true);
        }
        // Both flags are turned on so that a builder which switches them off for its rows has
        // something to restore. Had they been off already, forgetting to restore them would go
        // unnoticed.
        context.setShouldDisplayParameterMenu(true);
        context.setShouldDisplayAnimIndicator(true);
        // Here the list is made from the position channel, while the previous test makes it from
        // the path shape channel. Both have to lead to the same kind of rows.
        auto list = QVMotionPathVerticesController::make(position, &context);
        EXPECT_TRUE(context.shouldDisplayParameterMenu()) << "the rows leave the context as it was";
        EXPECT_TRUE(context.shouldDisplayAnimIndicator());
        context.setShouldDisplayAnimIndicator(false);
        ASSERT_EQ(list->rows()->controllers().size(), 3u);
        // The list keeps ownership of the rows, so these three pointers are good only as long as
        // the list is.
        auto* first = dynamic_cast<QVMotionPathVertexController*>(list->rows()->controllers()[0].get());
        auto* second = dynamic_cast<QVMotionPathVertexController*>(list->rows()->controllers()[1].get());
        auto* third = dynamic_cast<QVMotionPathVertexController*>(list->rows()->controllers()[2].get());
        ASSERT_TRUE(first && second && third);
        EXPECT_EQ(first->motionPath(), path);
        // The object's start (none for an object without a position).
        double sx = 0, sy = 0, sz = 0;
        // For the audio layer the offsets stay 0 and the same expectations below hold unchanged.
        // For the image a start of 0 would make both spaces look alike, hence the check that it
        // differs.
        if (c.transformNode) {
            path->getInitialTranslation(CMTime{}, &sx, &sy, &sz);
            EXPECT_NE(sx, 0.0) << "the conversion shows";
        }
        EXPECT_EQ(first->displayedValue(), vertexText(sx, sy, sz));
        EXPECT_EQ(second->displayedValue(), vertexText(10 + sx, 20 + sy, sz));

        // A point typed in the object's space lands on the path's keys.
        ASSERT_TRUE(second->setValueFromString(vertexText(20 + sx, 30 + sy, 5 + sz)));
        EXPECT_DOUBLE_EQ(position->getX().getValueAsDouble(CMTimeMakeWithSeconds(1, 600)), 20.0);
        EXPECT_DOUBLE_EQ(position->getY().getValueAsDouble(CMTimeMakeWithSeconds(1, 600)), 30.0);
        EXPECT_DOUBLE_EQ(position->getZ().getValueAsDouble(CMTimeMakeWithSeconds(1, 600)), 5.0);

        // The first point moves the object at the path's start, as one step.
        if (node) {
            // The edit of the second point just above is closed off first, so the step counted
            // below holds the first point's edit alone.
            undo().closeEventGroup();
            const std::size_t steps = undo().undoCount();
            const CMTime start = path->getTimeExtent().start;
            double x0 = 0, y0 = 0, z0 = 0, x = 0, y = 0, z = 0;
            node->getTranslation(&x0, &y0, &z0, start);
            // Typing 30 more in X and 10 more in Y must shift the object by just that, from (x0,
            // y0) to (x0 + 30, y0 + 10). The first row changes the object's translation at the
            // path's start, where the other rows write keys of the path.
            ASSERT_TRUE(first->setValueFromString(vertexText(sx + 30, sy + 10, sz)));
            undo().closeEventGroup();
            node->getTranslation(&x, &y, &z, start);
            EXPECT_DOUBLE_EQ(x, x0 + 30);
            EXPECT_DOUBLE_EQ(y, y0 + 10);
            EXPECT_EQ(first->displayedValue(), vertexText(sx + 30, sy + 10, sz)) << "the row shows what was typed";
            EXPECT_EQ(undo().undoCount(), steps + 1);
            // Besides checking that one step restores the position, this puts the object back for
            // the lock checks that follow.
            undo().undo();
            node->getTranslation(&x, &y, &z, start);
            EXPECT_DOUBLE_EQ(x, x0);
            EXPECT_DOUBLE_EQ(y, y0);
        }

        // A locked key on the X handle disables its row, and only that one.
        QVKeyframe key;
        // Fetches the key by the handle the row holds. The result is a copy: changing its locked
        // flag has no effect on the curve until setKeyframe() writes it back.
        ASSERT_TRUE(position->getX().getCurve()->getKeyframe(second->associatedHandleX(), key));
        key.locked = true;
        ASSERT_TRUE(position->getX().getCurve()->setKeyframe(key));
        // The rows are told to look at the locks again; the test does this after each lock change,
        // before it reads isEnabled().
        list->updateLockFlags();
        EXPECT_FALSE(second->isEnabled());
        EXPECT_TRUE(third->isEnabled());
        EXPECT_TRUE(first->isEnabled());
        key.locked = false;
        ASSERT_TRUE(position->getX().getCurve()->setKeyframe(key));
        list->updateLockFlags();
        EXPECT_TRUE(second->isEnabled());
    }
}

// A shape behaviour that moves every vertex it affects.
class NudgeBehavior final : public QVShapeBehavior {
public:
    NudgeBehavior() : QVShapeBehavior(nullptr, KWString("Nudge"), 0) {}
};

TEST_F(SmallControllersTest, AShapeVertexRowSwitchesTheShapesBehavioursOffForItsVertex)
{
    auto* roto = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    scene().addRootNode(roto);
    // Gives the vertices (0, 0), (10, 20) and (20, 40). Row index 1 is thus the one that shows
    // "10, 20".
    for (int i = 0; i < 3; ++i)
        roto->addVertex(i, 10.0 * i, 20.0 * i);
    QVChannelShape* curve = roto->getShape().getCurve();
    ASSERT_NE(curve, nullptr);
    auto list = QVYtShapeVerticesController::make(curve, &context);
    ASSERT_EQ(list->rows()->controllers().size(), 3u) << "one row per vertex of the outline";
    auto* row = dynamic_cast<QVYtShapeVertexController*>(list->rows()->controllers()[1].get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getRotoshape(), roto);
    EXPECT_EQ(row->displayedValue(), "10, 20");
    ASSERT_TRUE(row->setValueFromString("15, 25"));
    double x = 0, y = 0;
    curve->getVertexValue(1, CMTime{}, x, y);
    EXPECT_DOUBLE_EQ(x, 15.0);
    EXPECT_DOUBLE_EQ(y, 25.0);
    // C number parsing accepts "inf" as a number, so turning it away takes a separate check for
    // finite values and not just a parse failure.
    EXPECT_FALSE(row->setValueFromString("inf, 3")) << "only finite numbers";

    WGButton* toggle = row->behaviorToggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isHidden()) << "no shape behaviours: no toggle";
    // The frame is checked while the button is still hidden, so its place does not depend on its
    // being shown.
    EXPECT_DOUBLE_EQ(toggle->frame().minX(), 197);
    EXPECT_DOUBLE_EQ(toggle->frame().width(), 23);

    auto* nudge = new NudgeBehavior;
    roto->addBehavior(nudge, nullptr);
    // The toggle's visibility and state are read after this refresh; adding the behaviour is not
    // expected to update the row by itself.
    row->update();
    EXPECT_FALSE(toggle->isHidden());
    EXPECT_EQ(toggle->state(), WGButton::kOffState) << "behaviours act on the vertex";
    // The button works inversely: On means that the vertex ignores the behaviours. Beginning from
    // Off, the first click gives disabled and On, the second gives enabled and Off.
    struct Step {
        bool enabled; // the vertex's behaviours after the click
        int state;
    };
    for (const Step step : {Step{false, WGButton::kOnState}, Step{true, WGButton::kOffState}}) {
        // Delivers whatever is still pending before the click. Otherwise the check for
        // notification 8 at the end of the pass could be met by the previous click or by the
        // setup.
        objc->getDocument()->getNotificationManager()->processNotifications();
        toggle->performClick();
        // The setting is checked twice: as the flag stored with the curve's vertex, and as the
        // answer the behaviour gives when asked about vertex 1.
        EXPECT_EQ(curve->isVertexhasBehaviorsEnabled(curve->getVertex(1)), step.enabled);
        EXPECT_EQ(nudge->isVertexAffectedByBehavior(1), step.enabled);
        EXPECT_TRUE(nudge->isVertexAffectedByBehavior(0)) << "the other vertices keep theirs";
        EXPECT_EQ(toggle->state(), step.state);
        EXPECT_TRUE(objc->getDocument()->isNotificationPending(8));
    }

    struct Range {
        double got, want;
    };
    // The two huge limits are the lowest and highest finite double, so the row sets no practical
    // bound on typed values, while its slider covers just 0 to 100.
    for (const Range r : {Range{row->valueScale(), 1}, Range{row->sliderMin(), 0}, Range{row->sliderMax(), 100},
                          Range{row->chanMin(), -1.7976931348623157e308}, Range{row->chanMax(), 1.7976931348623157e308},
                          Range{row->fineIncrement(), 0.01}, Range{row->coarseIncrement(), 1}})
        EXPECT_EQ(r.got, r.want);
    EXPECT_EQ(row->suffixString(), "");
}

// Answers with whatever movie the test has put in, which is null at first, and counts the
// requests. The count shows whether the holder still asks after the swap.
struct RealMovie final : QVMovieLayerPlaceholderDelegate {
    std::shared_ptr<QVMovieLayerMovie> realMovieForMovieView(void*) override
    {
        ++asked;
        return movie;
    }
    std::shared_ptr<QVMovieLayerMovie> movie;
    int asked = 0;
};

// A plain TEST without the fixture, because the movie holder needs neither a document nor a build
// context here.
TEST(QVQTMovieLayer, APlaceholderIsSwappedForTheRealMovieOnce)
{
    QVQTMovieLayer holder;
    auto placeholder = std::make_shared<QVMovieLayerMovie>(KWURL());
    // The placeholder is installed and marked before play(), since play() is the moment at which
    // the holder asks its delegate for the real movie.
    holder.layer()->setMovie(placeholder);
    EXPECT_EQ(holder.layer(), holder.layer()) << "made once";
    holder.setIsPlaceholderMovie(true);
    RealMovie delegate;
    holder.setPlaceholderDelegate(&delegate);
    // First request: the delegate returns null. The placeholder has to stay marked as one so that
    // a later play() asks again, and playback starts all the same.
    holder.play();
    EXPECT_EQ(holder.layer()->movie(), placeholder) << "the delegate has no real movie yet";
    EXPECT_TRUE(holder.isPlaceholderMovie());
    EXPECT_TRUE(holder.layer()->isPlaying());
    delegate.movie = std::make_shared<QVMovieLayerMovie>(KWURL());
    // Second request: a movie is now available, so it replaces the placeholder and the mark is
    // cleared.
    holder.play();
    EXPECT_EQ(holder.layer()->movie(), delegate.movie);
    EXPECT_FALSE(holder.isPlaceholderMovie());
    // With the mark cleared the delegate is not asked a third time, so the count stays at 2.
    holder.play();
    EXPECT_EQ(delegate.asked, 2) << "swapped once";
}

/// A shape list whose rows count their refreshes.
class CountingRow final : public QVShapeVertexController {
public:
    using QVShapeVertexController::QVShapeVertexController;
    // Counts first and then runs the normal refresh, so labels and values behave as in an ordinary
    // row.
    void update() override
    {
        ++updates;
        QVShapeVertexController::update();
    }
    int updates = 0;
};

// Replaces the row factory so that the list is filled with counting rows. The test constructs the
// list and then calls build() itself: a virtual call made from the base constructor would not
// reach this override.
class CountingShapeList final : public QVShapeVerticesController {
public:
    using QVShapeVerticesController::QVShapeVerticesController;
    // The returned pointer hands ownership of the new row to the caller.
    std::unique_ptr<QVViewController> newVertexController(QVChannelBase* channel, std::size_t index,
                                                          YNBuildContext* context) override
    {
        return std::make_unique<CountingRow>(channel, index, context);
    }
};

/// The label text of a vertex row.
std::string rowLabel(QVViewController* row)
{
    // A row of another type, a row without a label and a label without text all give an empty
    // string. A missing label therefore shows up as a failed comparison and not as a null
    // dereference.
    auto* labelled = dynamic_cast<QVLabeledParamController*>(row);
    QVChanLabelController* label = labelled ? labelled->labelController() : nullptr;
    return label && label->labelText() ? label->labelText()->stringValue() : std::string();
}

// A shape's vertex list: one row per point numbered from 1, the second row
// disabled while its point is locked, refreshed on 0x8 but not on
// 0x4 | 0x1000000, and folded again after a rebuild when it was folded.
TEST_F(SmallControllersTest, AShapesVertexListNumbersLocksRefreshesAndFoldsItsRows)
{
    auto* roto = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    scene().addRootNode(roto);
    for (int i = 0; i < 3; ++i)
        roto->addVertex(i, 10.0 * i, 20.0 * i);
    QVChannelShape* curve = roto->getShape().getCurve();
    ASSERT_NE(curve, nullptr);
    CountingShapeList list(curve, &context);
    list.build(&context);
    ASSERT_EQ(list.vertexControllers().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rowLabel(list.vertexControllers()[i]), "Vertex " + std::to_string(i + 1));
    // The heading holds the curve's animation menu in its value column.
    auto* main = dynamic_cast<QVChanShapeController*>(list.mainController());
    ASSERT_NE(main, nullptr);
    // With its own label hidden, the heading's controller begins where the label column ends, so
    // it lines up with the value column of the rows.
    EXPECT_DOUBLE_EQ(main->view()->frame().minX(), YNBuildContext::kLabelWidth);
    EXPECT_TRUE(main->isLabelHidden());
    // A refresh keeps the numbered labels (not the channel's own name).
    list.notify(0x8);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rowLabel(list.vertexControllers()[i]), "Vertex " + std::to_string(i + 1)) << "after a refresh";

    // Vertex indices count from 0 and labels from 1, so this locks the point shown as "Vertex 2".
    curve->lockVertex(1, true);
    list.updateLockFlags();
    EXPECT_TRUE(list.vertexControllers()[0]->isEnabled());
    EXPECT_FALSE(list.vertexControllers()[1]->isEnabled()) << "the locked point's row";
    EXPECT_TRUE(list.vertexControllers()[2]->isEnabled());
    auto* second = dynamic_cast<QVShapeVertexController*>(list.vertexControllers()[1]);
    ASSERT_NE(second, nullptr);
    // The edit is refused by the row itself, not just by disabled controls: the call returns false
    // and the stored X is still 10.
    EXPECT_FALSE(second->setValueFromString("1, 2")) << "a locked point takes no edit";
    double x = 0, y = 0;
    curve->getVertexValue(1, CMTime{}, x, y);
    EXPECT_DOUBLE_EQ(x, 10.0);
    curve->lockVertex(1, false);

    auto* counted = dynamic_cast<CountingRow*>(list.vertexControllers()[0]);
    ASSERT_NE(counted, nullptr);
    // Building the list and the earlier notification may already have refreshed the row, so the
    // checks compare with this count and not with zero.
    const int before = counted->updates;
    // Neither of these bits is 0x8, and the row must not be refreshed at all. The check after the
    // next notification asks only for an increase, so several refreshes for one 0x8 are allowed.
    list.notify(0x4 | 0x1000000);
    EXPECT_EQ(counted->updates, before) << "the shape's own rewrite";
    list.notify(0x8);
    EXPECT_GT(counted->updates, before);

    auto* group = dynamic_cast<QVShapeVertexGroupController*>(list.rows());
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isFolded());
    // Sets the state; the view is checked after twiddle() has followed it.
    group->setFolded(true);
    list.twiddle();
    EXPECT_TRUE(group->view()->isHidden());
    // A second list is built from the same curve while the first still exists. It shares no row
    // objects with the first, so its folded state can only have come by way of the curve.
    std::unique_ptr<QVShapeVerticesController> rebuilt = QVShapeVerticesController::make(curve, &context);
    auto* again = dynamic_cast<QVShapeVertexGroupController*>(rebuilt->rows());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isFolded()) << "kept in the curve";
    EXPECT_TRUE(again->view()->isHidden());
    again->setFolded(false);
    rebuilt->twiddle();
    EXPECT_FALSE(again->view()->isHidden());
}

// A shape vertex row edits its point as one undo step at the current time
// (keying an animated curve there first); a row whose point was removed
// before the rebuild reads (0, 0) and edits nothing.
TEST_F(SmallControllersTest, AShapeVertexRowEditsItsPointAndARowPastTheEndEditsNothing)
{
    auto* roto = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    scene().addRootNode(roto);
    for (int i = 0; i < 3; ++i)
        roto->addVertex(i, 10.0 * i, 20.0 * i);
    QVChannelShape* curve = roto->getShape().getCurve();
    std::unique_ptr<QVShapeVerticesController> list = QVShapeVerticesController::make(curve, &context);
    ASSERT_EQ(list->vertexControllers().size(), 3u);
    auto* third = dynamic_cast<QVShapeVertexController*>(list->vertexControllers()[2]);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->displayedValue(), "20, 40");
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // Replaces (20, 40) with (-3.5, 8). Two coordinates change but the count rises by one, so X
    // and Y must be written in the same group.
    ASSERT_TRUE(third->setValueFromString("-3.5, 8"));
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1) << "one undo step";
    double x = 0, y = 0;
    curve->getVertexValue(2, CMTime{}, x, y);
    EXPECT_DOUBLE_EQ(x, -3.5);
    EXPECT_DOUBLE_EQ(y, 8.0);
    EXPECT_FALSE(third->setValueFromString("nan, 1"));
    EXPECT_DOUBLE_EQ(third->chanMax(), 1.7976931348623157e308);
    EXPECT_DOUBLE_EQ(third->chanMin(), -1.7976931348623157e308);
    EXPECT_DOUBLE_EQ(third->sliderMax(), 100.0);
    EXPECT_DOUBLE_EQ(third->fineIncrement(), 0.01);

    // The list is deliberately not rebuilt. The third row still refers to index 2 while the curve
    // has only indices 0 and 1 left, so both reading and editing have to check the index against
    // the current number of vertices.
    ASSERT_TRUE(curve->deleteVertex(curve->getVertex(2)));
    EXPECT_EQ(third->displayedValue(), "0, 0") << "a point the curve no longer has";
    EXPECT_FALSE(third->setValueFromString("5, 5"));
    // The refused edit must not bring the vertex back either.
    EXPECT_EQ(curve->getNumberOfVertices(), 2u);

    QVChanShapeController main(curve, &context);
    // The heading edits no number of its own, so a missing field and a hidden one are equally
    // acceptable; the same goes for the slider.
    EXPECT_TRUE(main.field() == nullptr || main.field()->isHidden());
    EXPECT_TRUE(main.slider() == nullptr || main.slider()->isHidden());
    EXPECT_GE(main.minWidth(), 150);
    // Its one control is the curve's animation menu, where the inspector
    // shows animation controls (this fixture's context shows none).
    auto menusOf = [](const QVViewController& row) {
        // Looks at the direct child controllers only; a menu nested deeper would not be counted.
        std::vector<YNAnimController*> menus;
        for (const auto& c : row.controllers())
            if (auto* anim = dynamic_cast<YNAnimController*>(c.get()))
                menus.push_back(anim);
        return menus;
    };
    EXPECT_TRUE(menusOf(main).empty());
    // The flag is on just while the controller is constructed. The menu is looked up after it has
    // been switched off again, so the choice is made at construction and does not follow later
    // changes to the context.
    context.setShouldDisplayAnimIndicator(true);
    QVChanShapeController animated(curve, &context);
    context.setShouldDisplayAnimIndicator(false);
    const std::vector<YNAnimController*> menus = menusOf(animated);
    ASSERT_EQ(menus.size(), 1u) << "the curve's animation menu";
    EXPECT_EQ(menus[0]->channel(), curve);
    ASSERT_NE(menus[0]->view(), nullptr);
    EXPECT_FALSE(menus[0]->view()->isHidden());
    EXPECT_TRUE(animated.field() == nullptr || animated.field()->isHidden());
    EXPECT_TRUE(animated.slider() == nullptr || animated.slider()->isHidden());

    // Rows stand for a curve's points: another kind of channel gets none.
    QVChannelPosition3D position(KWString("Position"), nullptr, 78, 0);
    // The position channel gets keys and the folder gets a child, so that the empty lists below
    // are due to the kind of channel and not to its having no content.
    position.getX().getCurve()->setKeyframe(CMTimeMake(1, 1), 1.0);
    position.getX().getCurve()->setKeyframe(CMTimeMake(2, 1), 2.0);
    QVChannelFolder folder(nullptr, KWString("Folder"), nullptr, 79, 0);
    new QVChannelDouble(1.0, KWString("Child"), &folder, 80, 0);
    // The element type is spelled out because the two addresses have different pointer types, from
    // which a common one would not be deduced.
    for (QVChannelBase* other : std::initializer_list<QVChannelBase*>{&position, &folder}) {
        std::unique_ptr<QVShapeVerticesController> none = QVShapeVerticesController::make(other, &context);
        EXPECT_TRUE(none->vertexControllers().empty()) << other->getName().toUTF8();
    }
}

// On an animated outline a row's edit keys the whole outline at the current
// time first: every point keeps its shape there and only the edited one
// moves. A still outline takes the edit without keys.
TEST_F(SmallControllersTest, AShapeVertexRowKeysAnAnimatedOutlineWhereItEdits)
{
    const CMTime one = CMTimeMake(1, 1);
    // The still outline goes first as the counterpart: the same edit must leave its key count
    // unchanged and give none of its points a key at one second.
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "still");
        auto* roto = make<QVRotoshape>("QVRotoshape_Factory", animated ? "Animated" : "Still");
        scene().addRootNode(roto);
        for (int i = 0; i < 3; ++i)
            roto->addVertex(i, 10.0 * i, 20.0 * i);
        QVChannelShape* curve = roto->getShape().getCurve();
        if (animated) {
            // Keys at 0 and 2 seconds place the edit at one second between them, where no key
            // exists yet. Both are made from the same outline, so the untouched third point is
            // expected at (20, 40) there.
            curve->addKeypointAt(kCMTimeZero);
            curve->addKeypointAt(CMTimeMake(2, 1));
        }
        const std::size_t keys = curve->getNumberOfKeyframes();
        // setValueFromString() takes no time argument. The row writes at the scene's current time,
        // so this has to be set before the edit.
        scene().setCurrentTime(one);
        std::unique_ptr<QVShapeVerticesController> list = QVShapeVerticesController::make(curve, &context);
        auto* second = dynamic_cast<QVShapeVertexController*>(list->vertexControllers()[1]);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(second->setValueFromString("-4, 6"));
        // The animated outline gains exactly one key time, though three points get a key there.
        EXPECT_EQ(curve->getNumberOfKeyframes(), animated ? keys + 1 : keys);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(curve->getVertex(i).x->getValueChannel()->hasKeypointAt(one), animated) << "point " << i;
        double x = 0, y = 0;
        curve->getVertexValue(1, one, x, y);
        EXPECT_DOUBLE_EQ(x, -4);
        EXPECT_DOUBLE_EQ(y, 6);
        curve->getVertexValue(2, one, x, y);
        EXPECT_DOUBLE_EQ(x, 20) << "a point left alone";
        EXPECT_DOUBLE_EQ(y, 40);
        // Takes the scene back to zero so that the next pass sets up its shape at the same time as
        // the first one did.
        scene().setCurrentTime(kCMTimeZero);
    }
}

// The general list frame with plain 3-D rows: a row is disabled exactly while
// the key at its X handle is locked; the other rows stay editable.
class PlainPointList final : public QVVerticesController {
public:
    using QVVerticesController::QVVerticesController;
    // A fixed count that ignores the channel: point 0, which has no key in the test below, and
    // points 1 and 2, which do.
    std::size_t getNumberOfVertices(QVChannelBase*) override { return 3; }
    std::unique_ptr<QVViewController> newVertexController(QVChannelBase* channel, std::size_t index,
                                                          YNBuildContext* context) override
    {
        return std::make_unique<QVVertexPosition3DController>(channel, index, context);
    }
};

TEST_F(SmallControllersTest, APlainPointRowIsLockedByItsXKey)
{
    QVChannelPosition3D points(KWString("Points"), nullptr, 81, 0);
    // Starts at 1, so row 0 has no key to be locked by. Point i gets the values (i, 2i, 3i), which
    // keeps the axes distinguishable.
    for (int i = 1; i <= 2; ++i) {
        points.getX().getCurve()->setKeyframe(QVVertex2DController::pointTime(i), 1.0 * i);
        points.getY().getCurve()->setKeyframe(QVVertex2DController::pointTime(i), 2.0 * i);
        points.getZ().getCurve()->setKeyframe(QVVertex2DController::pointTime(i), 3.0 * i);
    }
    PlainPointList list(&points, &context);
    list.build(&context);
    ASSERT_EQ(list.vertexControllers().size(), 3u);
    auto* two = dynamic_cast<QVVertexPosition3DController*>(list.vertexControllers()[2]);
    ASSERT_NE(two, nullptr);
    // A handle of 0 stands for a row without a key, so this makes sure that the lookup below
    // refers to a real one.
    ASSERT_NE(two->associatedHandleX(), 0u);
    QVKeyframe key;
    ASSERT_TRUE(points.getX().getCurve()->getKeyframe(two->associatedHandleX(), key));
    key.locked = true;
    ASSERT_TRUE(points.getX().getCurve()->setKeyframe(key));
    list.updateLockFlags();
    EXPECT_FALSE(list.vertexControllers()[2]->isEnabled()) << "the row of the locked key";
    // Row 1 has an unlocked key of its own and row 0 has none at all. Both have to stay enabled,
    // so a missing key must not count as a locked one.
    EXPECT_TRUE(list.vertexControllers()[1]->isEnabled());
    EXPECT_TRUE(list.vertexControllers()[0]->isEnabled());
    key.locked = false;
    ASSERT_TRUE(points.getX().getCurve()->setKeyframe(key));
    list.updateLockFlags();
    EXPECT_TRUE(list.vertexControllers()[2]->isEnabled());
}

// A 3-D point row with its three keys writes them as a user's edit of the
// channel (reported with kind 1); a row without keys (point 0) reads zeros
// and leaves the keys and the channel's edit list alone.
class EditRecordingRoot final : public QVChannelObjectRootBase {
public:
    EditRecordingRoot() : QVChannelObjectRootBase(nullptr, KWString("Root"), 90) {}
    // Records the channel and the kind of each reported edit and does nothing else; the base class
    // is not called.
    void willModifyChannel(QVChannelBase* channel, std::uint32_t kind) override { edits.emplace_back(channel, kind); }
    std::vector<std::pair<QVChannelBase*, std::uint32_t>> edits;
};

TEST_F(SmallControllersTest, A3DPointRowWritesItsKeysAsAUsersEdit)
{
    EditRecordingRoot root;
    auto* points = new QVChannelPosition3D(KWString("Points"), &root, 91, 0);
    for (int i = 1; i <= 2; ++i) {
        points->getX().getCurve()->setKeyframe(QVVertex2DController::pointTime(i), 1.0 * i);
        points->getY().getCurve()->setKeyframe(QVVertex2DController::pointTime(i), 2.0 * i);
        points->getZ().getCurve()->setKeyframe(QVVertex2DController::pointTime(i), 3.0 * i);
    }
    // Counts just the reports that name the position channel itself with kind 1. Reports for its
    // X, Y and Z parts, or with another kind, do not affect the result.
    auto userEdits = [&] {
        return std::count(root.edits.begin(), root.edits.end(),
                          std::pair<QVChannelBase*, std::uint32_t>(points, 1u));
    };
    QVVertexPosition3DController two(points, 2, &context);
    EXPECT_EQ(two.displayedValue(), "2, 4, 6");
    // Drops the reports caused by creating the keys and the row, so that the count covers the
    // typed edit alone.
    root.edits.clear();
    ASSERT_TRUE(two.setValueFromString("7, 8, 9"));
    EXPECT_EQ(userEdits(), 1) << "one user's edit of the channel";
    EXPECT_DOUBLE_EQ(points->getX().getValueAsDouble(QVVertex2DController::pointTime(2)), 7);
    EXPECT_DOUBLE_EQ(points->getY().getValueAsDouble(QVVertex2DController::pointTime(2)), 8);
    EXPECT_DOUBLE_EQ(points->getZ().getValueAsDouble(QVVertex2DController::pointTime(2)), 9);

    QVVertexPosition3DController zero(points, 0, &context);
    // No key exists at the time of point 0, and the row shows this with a handle of 0.
    EXPECT_EQ(zero.associatedHandleX(), 0u);
    EXPECT_EQ(zero.displayedValue(), "0, 0, 0");
    root.edits.clear();
    // The call returns true although nothing is written, unlike a shape row past the end of its
    // curve, which returns false. The empty edit list and the unchanged keys are what show that
    // the text was ignored.
    ASSERT_TRUE(zero.setValueFromString("5, 5, 5"));
    EXPECT_EQ(userEdits(), 0) << "no keys: nothing edited";
    EXPECT_DOUBLE_EQ(points->getX().getValueAsDouble(QVVertex2DController::pointTime(1)), 1);
    EXPECT_EQ(points->getX().getNumberOfKeyframes(), 2u);
}

// A 2-D point list kept as keys at i seconds: point 2 reads and writes the
// keys at 2 s; point 0 (the object) reads (0, 0) and ignores edits; a point
// without a key on one axis reads (0, 0).
TEST_F(SmallControllersTest, A2DPointRowReadsAndWritesTheKeysAtItsSeconds)
{
    QVChannel2D points(KWString("Points"), nullptr, 77, 0);
    for (int i = 1; i <= 2; ++i) {
        // Point 2 gets X = 1.5 * 2 = 3 and Y = -2 * 2 = -4, which its row shows as "3, -4".
        points.getX().getCurve()->setKeyframe(QVVertex2DController::pointTime(i), 1.5 * i);
        points.getY().getCurve()->setKeyframe(QVVertex2DController::pointTime(i), -2.0 * i);
    }
    // An X key without a Y partner. The row for point 3 must not show a half pair such as "9, 0".
    points.getX().getCurve()->setKeyframe(QVVertex2DController::pointTime(3), 9);
    // Two seconds are therefore stored as 524288 / 262144. Keys meant for these rows are best made
    // with pointTime(), so that their times match the ones the rows look for.
    EXPECT_EQ(QVVertex2DController::pointTime(2).timescale, 262144);
    QVVertex2DController zero(&points, 0, &context);
    QVVertex2DController two(&points, 2, &context);
    QVVertex2DController three(&points, 3, &context);
    EXPECT_EQ(zero.displayedValue(), "0, 0");
    EXPECT_EQ(two.displayedValue(), "3, -4");
    EXPECT_EQ(three.displayedValue(), "0, 0") << "no Y key at 3 s";
    ASSERT_TRUE(two.setValueFromString("7, 8"));
    EXPECT_DOUBLE_EQ(points.getX().getValueAsDouble(QVVertex2DController::pointTime(2)), 7);
    EXPECT_DOUBLE_EQ(points.getY().getValueAsDouble(QVVertex2DController::pointTime(2)), 8);
    ASSERT_TRUE(zero.setValueFromString("5, 5"));
    EXPECT_DOUBLE_EQ(points.getX().getValueAsDouble(QVVertex2DController::pointTime(1)), 1.5) << "point 0 edits nothing";
    // The keys at 1, 2 and 3 seconds and no more: typing into row 0 has not added one at zero.
    EXPECT_EQ(points.getX().getNumberOfKeyframes(), 3u);
}

// The shape channel's vertex list is registered once, whatever the number
// of calls, and makes a built list of the curve it is given.
TEST_F(SmallControllersTest, TheShapeVertexListComponentIsRegisteredOnce)
{
    // The result of this first call is not checked, because another test in the same process may
    // have registered the component already. Only the call after it has a result that is certain.
    QVContourkitInspectorComponents::addComponents();
    EXPECT_FALSE(QVContourkitInspectorComponents::addComponents()) << "a later call does nothing";
    auto* component = QVUIComponents::getInstance().findByClassID<QVChannelInspectorComponent>(
        QVShapeVerticesController_UIComponent::kClassID);
    ASSERT_NE(component, nullptr);
    auto* roto = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    scene().addRootNode(roto);
    roto->addVertex(0, 1, 2);
    // The component is handed the curve and returns a finished list: its row is there without a
    // call to build() from the test.
    std::unique_ptr<QVUIObject> made = component->create(roto->getShape().getCurve(), &context);
    auto* list = dynamic_cast<QVShapeVerticesController*>(made.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->vertexControllers().size(), 1u);
}

// The vertex rows' number fields: a 3D row outside a HUD has X, Y and Z at
// (0, 7, 56, 16), (60, 7, 56, 16) and (120, 7, 56, 16) of its value column
// in a row 26 high (in a HUD one line of 22); a shape's row has X and Y.
// Each field reads "Vertex N X" (N from 1) as its help and the same in lower
// case as its description, shows its coordinate and takes a typed one with
// the other coordinates kept; a locked point's fields take no typing.
TEST_F(SmallControllersTest, VertexRowsHaveFieldsAtTheirFramesTaggedWithTheirAxisAndNumber)
{
    // The number passed in is the one shown, counted from 1. A row at index 1 therefore has to
    // pass 2 to read "Vertex 2 X".
    EXPECT_EQ(QVVertexFields::accessibilityText("Vertex Y Scrubber Accessibility Format", 12), "Vertex 12 Y");

    QVSceneNode* a = layer("A");
    auto* path = dynamic_cast<QVMotionPathBehavior*>(
        app.createBehavior(elementtest::classOf("QVMotionPathBehavior_Factory"), KWString("Path"), 0));
    ASSERT_NE(path, nullptr);
    a->addBehavior(path, nullptr);
    QVChannelPosition3D* position = path->getPositionChannel();
    for (int i = 0; i < 3; ++i) {
        const CMTime t = CMTimeMakeWithSeconds(i, 600);
        position->getX().setValue(t, 10.0 * i, true);
        position->getY().setValue(t, 20.0 * i, true);
        // Z differs from zero here, so the point at one second is (10, 20, 3) and a mixed-up axis
        // would show in the field values.
        position->getZ().setValue(t, 3.0 * i, true);
    }
    // A separate context, because the fixture sets up only its own one; this one needs the
    // delegate set as well.
    YNBuildContext hud(true, KWString("org.plexa.Talvex"));
    hud.setDelegate(&delegate);
    struct Case {
        YNBuildContext* context;
        double y, height;
    };
    // In the HUD the fields start 3 from the edge and are 16 high, which leaves 3 on the other
    // side of a row of 22. The inspector row is 26 high and its fields start at 7.
    for (const Case& c : {Case{&context, 7, 26}, Case{&hud, 3, QVLabeledParamController::kRowHeight}}) {
        SCOPED_TRACE(c.context->isHUD() ? "HUD" : "inspector");
        QVMotionPathVertexController row(position, 1, c.context);
        QVVertexFields* fields = row.fields();
        ASSERT_NE(fields, nullptr);
        ASSERT_EQ(fields->count(), 3u);
        EXPECT_DOUBLE_EQ(row.view()->frame().height(), c.height);
        EXPECT_DOUBLE_EQ(row.viewHeight(), c.height);
        EXPECT_DOUBLE_EQ(fields->holder()->frame().minX(), row.labelWidth()) << "at the value column";
        const char* axes[] = {"X", "Y", "Z"};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const ui::Rect f = fields->field(axis)->frame();
            // Fields are 56 wide with a gap of 4, so each begins 60 after the one before: 0, 60
            // and 120.
            EXPECT_EQ(f, ui::Rect(60.0 * static_cast<double>(axis), c.y, 56, 16)) << axes[axis];
            EXPECT_EQ(fields->field(axis)->accessibilityHelp(), std::string("Vertex 2 ") + axes[axis]);
            // Only the axis letter needs lowering, since the rest is already in lower case.
            // std::tolower returns an int, hence the cast.
            std::string lower = std::string("vertex 2 ") + axes[axis];
            lower.back() = static_cast<char>(std::tolower(lower.back()));
            EXPECT_EQ(fields->field(axis)->accessibilityDescription(), lower);
        }
    }
    // The inspector's row shows the point in the object's space and takes a
    // typed Y (X and Z as their fields show them).
    QVMotionPathVertexController row(position, 1, &context);
    double sx = 0, sy = 0, sz = 0;
    path->getInitialTranslation(CMTime{}, &sx, &sy, &sz);
    QVVertexFields* fields = row.fields();
    EXPECT_DOUBLE_EQ(fields->field(0)->doubleValue(), 10 + sx);
    EXPECT_DOUBLE_EQ(fields->field(1)->doubleValue(), 20 + sy);
    EXPECT_DOUBLE_EQ(fields->field(2)->doubleValue(), 3 + sz);
    // Typing into one field writes the whole point, with X and Z taken from the other two.
    // std::to_string writes six decimals and the start offset is taken off again, so Y is compared
    // with a tolerance.
    ASSERT_TRUE(fields->field(1)->typeText(std::to_string(44 + sy)));
    const CMTime one = CMTimeMakeWithSeconds(1, 600);
    EXPECT_DOUBLE_EQ(position->getX().getValueAsDouble(one), 10.0);
    EXPECT_NEAR(position->getY().getValueAsDouble(one), 44.0, 1e-9);
    EXPECT_DOUBLE_EQ(position->getZ().getValueAsDouble(one), 3.0);

    // A shape's row: X and Y, typed one at a time.
    auto* roto = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    scene().addRootNode(roto);
    for (int i = 0; i < 3; ++i)
        roto->addVertex(i, 10.0 * i, 20.0 * i);
    QVChannelShape* curve = roto->getShape().getCurve();
    std::unique_ptr<QVShapeVerticesController> list = QVShapeVerticesController::make(curve, &context);
    auto* third = dynamic_cast<QVShapeVertexController*>(list->vertexControllers()[2]);
    ASSERT_NE(third, nullptr);
    QVVertexFields* xy = third->fields();
    ASSERT_NE(xy, nullptr);
    ASSERT_EQ(xy->count(), 2u);
    EXPECT_EQ(xy->field(0)->frame(), ui::Rect(0, 3, 40, 16));
    // The two fields of a shape row are 40 wide with the same gap of 4, so the second begins at
    // 44.
    EXPECT_EQ(xy->field(1)->frame(), ui::Rect(44, 3, 40, 16));
    EXPECT_EQ(xy->field(1)->accessibilityHelp(), "Vertex 3 Y");
    EXPECT_EQ(xy->field(1)->accessibilityDescription(), "vertex 3 y");
    EXPECT_DOUBLE_EQ(xy->field(0)->doubleValue(), 20);
    EXPECT_DOUBLE_EQ(xy->field(1)->doubleValue(), 40);
    // Y is not typed and must keep the 40 it had; a row that wrote only the typed axis and zeroed
    // the other would fail below.
    ASSERT_TRUE(xy->field(0)->typeText("-6"));
    double x = 0, y = 0;
    curve->getVertexValue(2, CMTime{}, x, y);
    EXPECT_DOUBLE_EQ(x, -6);
    EXPECT_DOUBLE_EQ(y, 40);
    // The narrower label column moves the fields with it.
    third->resizeColumnsLabelWidth(80, 150);
    // The holder moves with the label column. The fields are placed relative to the holder, so
    // their own frames need no change.
    EXPECT_DOUBLE_EQ(xy->holder()->frame().minX(), 80);

    curve->lockVertex(2, true);
    list->updateLockFlags();
    EXPECT_FALSE(xy->field(0)->isEnabled()) << "a locked point's fields";
    // A disabled field reports that it took no text, and the curve is read again to show that -6
    // was not replaced by 9.
    EXPECT_FALSE(xy->field(0)->typeText("9"));
    curve->getVertexValue(2, CMTime{}, x, y);
    EXPECT_DOUBLE_EQ(x, -6);
    curve->lockVertex(2, false);
    list->updateLockFlags();
    EXPECT_TRUE(xy->field(0)->isEnabled());
}

// A shape's vertex list in the inspector, drawn offscreen: the heading with
// the curve's animation menu, then "Vertex 1" to "Vertex 3" with their X and
// Y fields, the second row locked; golden as the note in
// tests/data/Talvex/UI/README.md says. Independently of the golden: each
// row's label column holds written text, and the locked row's fields are
// drawn dimmer than the first row's.
TEST_F(SmallControllersTest, AShapesVertexListIsItsGolden)
{
    auto* roto = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    scene().addRootNode(roto);
    // Points with differing digits and signs, so that the rows are easy to tell apart in the
    // picture.
    const double points[3][2] = {{-40, 25}, {60, 10}, {15, -35}};
    for (int i = 0; i < 3; ++i)
        roto->addVertex(i, points[i][0], points[i][1]);
    QVChannelShape* curve = roto->getShape().getCurve();
    ASSERT_NE(curve, nullptr);
    // Locked before the list exists. The lock flags are then brought up to date explicitly, before
    // anything is drawn.
    curve->lockVertex(1, true);
    std::unique_ptr<QVShapeVerticesController> list = QVShapeVerticesController::make(curve, &context);
    ASSERT_NE(list, nullptr);
    list->updateLockFlags();
    ASSERT_EQ(list->vertexControllers().size(), 3u);
    std::shared_ptr<ui::View> content = list->sharedView();
    ASSERT_NE(content, nullptr);
    // The picture has whole pixels, so a fractional content size is rounded up; rounding down
    // could cut off the last row or column.
    const double width = std::ceil(content->frame().width());
    const double height = std::ceil(content->frame().height());
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 3 * 20.0) << "a heading and three rows";
    ui::Window window(application, ui::Rect(0, 0, width, height));
    // A grey of 0.18 is about 46 of 255. That lies well under the 150 asked of the labels below,
    // so the background alone cannot pass for text.
    window.setBackgroundColor(ui::Color::white(0.18));
    content->setFrame(ui::Rect(0, 0, width, height));
    window.setContentView(content);
    const ui::Image shown = ui::offscreen::renderToImage(window);
    ASSERT_FALSE(shown.isNull());
    auto bitmap = std::make_shared<KWBitmap>(shown.pixelWidth(), shown.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    // Copied one row at a time, four bytes per pixel, because the two images may pad their rows
    // differently.
    for (int y = 0; y < shown.pixelHeight(); ++y)
        std::copy_n(shown.row(y), 4 * shown.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/UI/shape-vertex-list.png",
                                   "the vertex list of a three-point shape, the second point locked");

    // Brightest grey in a window rectangle (top-left origin, pixels).
    const double scale = shown.pixelWidth() / width;
    // The rectangle is clipped to the picture. One that lies wholly outside gives 0, so a
    // misplaced row fails the label check and no memory beyond the picture is read.
    auto brightest = [&](const ui::Rect& r) {
        int best = 0;
        for (int y = std::max(0, int(r.minY() * scale)); y < std::min(shown.pixelHeight(), int(r.maxY() * scale)); ++y)
            for (int x = std::max(0, int(r.minX() * scale)); x < std::min(shown.pixelWidth(), int(r.maxX() * scale));
                 ++x) {
                const std::uint8_t* p = shown.row(y) + 4 * x;
                // The plain mean of red, green and blue; the fourth byte of the pixel is left out.
                best = std::max(best, (int(p[0]) + int(p[1]) + int(p[2])) / 3);
            }
        return best;
    };
    int fieldText[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* row = dynamic_cast<QVShapeVertexController*>(list->vertexControllers()[i]);
        ASSERT_NE(row, nullptr);
        // Window rectangles run from the top, as the picture's rows do.
        const ui::Rect band = row->view()->convertRectToWindow(row->view()->bounds());
        // Covers the part of the row from its left edge to the end of the label column, so bright
        // text in the value fields cannot stand in for a missing label.
        EXPECT_GT(brightest(ui::Rect(band.minX(), band.minY(), row->labelWidth(), band.height())), 150)
            << "the label of row " << i + 1;
        // The X field alone is measured, and in each row, so the values compared at the end come
        // from matching places.
        WGTextField* x = row->fields()->field(0);
        const ui::Rect f = x->convertRectToWindow(x->bounds());
        fieldText[i] = brightest(f);
    }
    // A relative check: it names no fixed brightness for the dimmed text. The strict comparison
    // also fails when both fields are drawn equally bright, as they would be if the lock had not
    // reached the second row.
    EXPECT_LT(fieldText[1], fieldText[0]) << "the locked row's fields are dimmed";
}

} // namespace smallctl_test
