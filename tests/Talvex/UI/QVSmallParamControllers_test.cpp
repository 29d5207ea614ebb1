// The small controllers: the replace-media button's width and action, an
// enable folder's reset as one undo step over every associated folder, the
// subtype pop-up that tells the delegate of the metal gradient, the motion
// path's vertex rows, and a movie preview's placeholder swapped once.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <runtime/UndoManager.h>
#include <ui/View.h>
#include <widgetry/WGButton.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace smallctl_test {

class SmallControllersTest : public layerdoc::LayerDocumentFixture {
protected:
    SmallControllersTest() : delegate(&scene()), context(false, KWString("org.plexa.Talvex"))
    {
        QVRegisterSmallParamControllers();
        objc->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
    }
    ~SmallControllersTest() override { app.setCurrentDoc(nullptr); }
    rt::UndoManager& undo() { return *objc->undoManager(); }

    QVYtViewCtlrDelegate delegate;
    YNBuildContext context;
};

int pressed = 0;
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
    const double height = row.view()->frame().height();
    struct Case {
        double label, param, width;
    };
    for (const Case c : {Case{40, 60, 150}, Case{90, 188, 278}, Case{75, 75, 150}, Case{100, 51, 151}}) {
        row.resizeColumnsLabelWidth(c.label, c.param);
        EXPECT_DOUBLE_EQ(row.view()->frame().width(), c.width) << c.label << " + " << c.param;
        EXPECT_DOUBLE_EQ(row.view()->frame().height(), height);
    }
    pressed = 0;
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
    auto* fa = new QVChannelFolder(nullptr, KWString("Shadow"), &a->getObjectFolder(), 9002, 0);
    auto* fb = new QVChannelFolder(nullptr, KWString("Shadow"), &b->getObjectFolder(), 9002, 0);
    fa->enable(false);
    fb->enable(false);
    QVEnableFolderLabelCtlr label(fa, &context);
    ASSERT_TRUE(label.addAssociatedChannel(fb));
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    label.resetChannel(nullptr);
    undo().closeEventGroup();
    EXPECT_TRUE(fa->isEnabled());
    EXPECT_TRUE(fb->isEnabled());
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString(KWString("Undo Folder Reset")).toUTF8());
    undo().undo();
    EXPECT_FALSE(fa->isEnabled());
    EXPECT_FALSE(fb->isEnabled());
}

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
    std::unique_ptr<QVChannelBase> owned(
        QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString("Substance"), 9003));
    auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(owned.get());
    ASSERT_NE(layer, nullptr);
    layer->makeShadingChannels();
    layer->setSubstanceType(QVMaterialSubstanceLayer::kMetal);
    layer->setSubstanceSubtype(0);
    // The gradient a metal layer recolours (any channel under its identifier).
    new QVChannelDouble(0.0, KWString("Metal Gradient"), layer, QVMaterialSubstanceLayer::kMetalGradientID, 0);
    ASSERT_NE(layer->metalGradient(), nullptr);
    QVChannelBase* subtype = layer->getChildWithID(QVMaterialSubstanceLayer::kSubTypeID);
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(QVLayeredMaterial::layerThatOwnsChannel(subtype), layer);
    EXPECT_TRUE(layer->channelChangeWillModifyMetalGradient(subtype));

    RecordingDelegate recording(&scene());
    context.setDelegate(&recording);
    std::unique_ptr<QVViewController> made =
        QVControllerClasses::create("QVMaterialLayerSubtypeEnumController", subtype, &context);
    auto* row = dynamic_cast<QVMaterialLayerSubtypeEnumController*>(made.get());
    ASSERT_NE(row, nullptr) << "channels name the class";
    row->setDelegate(&recording);
    row->setValue(1, subtype, CMTime{});
    EXPECT_EQ(layer->getSubstanceSubtype(), 1);
    ASSERT_EQ(recording.will.size(), 1u);
    EXPECT_EQ(recording.will.front(), layer->metalGradient());
    EXPECT_EQ(recording.did, recording.will);

    // Plastic: no gradient to recolour.
    recording.will.clear();
    recording.did.clear();
    layer->setSubstanceType(QVMaterialSubstanceLayer::kPlastic);
    row->setValue(0, subtype, CMTime{});
    EXPECT_TRUE(recording.will.empty());
    EXPECT_TRUE(recording.did.empty());
    context.setDelegate(&delegate);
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
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{4, false}}) {
        path->getPathShapeChannel().setValue(CMTime{}, c.shape);
        const std::size_t keys = path->getPositionChannel()->getX().getNumberOfKeyframes();
        ASSERT_GE(keys, 3u);
        auto list = QVMotionPathVerticesController::make(&path->getPathShapeChannel(), &context);
        ASSERT_NE(list->rows(), nullptr);
        EXPECT_EQ(list->rows()->controllers().size(), c.spline ? keys : 0u) << "shape " << c.shape;
        if (c.shape == 0) {
            auto* second = dynamic_cast<QVMotionPathVertexController*>(list->rows()->controllers()[1].get());
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->displayedValue(), "10, 20, 0");
            ASSERT_TRUE(second->setValueFromString("15, 25, 5"));
            EXPECT_DOUBLE_EQ(position->getX().getValueAsDouble(CMTimeMakeWithSeconds(1, 600)), 15.0);
        }
    }
}

struct RealMovie final : QVMovieLayerPlaceholderDelegate {
    std::shared_ptr<QVMovieLayerMovie> realMovieForMovieView(void*) override
    {
        ++asked;
        return movie;
    }
    std::shared_ptr<QVMovieLayerMovie> movie;
    int asked = 0;
};

TEST(QVQTMovieLayer, APlaceholderIsSwappedForTheRealMovieOnce)
{
    QVQTMovieLayer holder;
    auto placeholder = std::make_shared<QVMovieLayerMovie>(KWURL());
    holder.layer()->setMovie(placeholder);
    EXPECT_EQ(holder.layer(), holder.layer()) << "made once";
    holder.setIsPlaceholderMovie(true);
    RealMovie delegate;
    holder.setPlaceholderDelegate(&delegate);
    holder.play();
    EXPECT_EQ(holder.layer()->movie(), placeholder) << "the delegate has no real movie yet";
    EXPECT_TRUE(holder.isPlaceholderMovie());
    EXPECT_TRUE(holder.layer()->isPlaying());
    delegate.movie = std::make_shared<QVMovieLayerMovie>(KWURL());
    holder.play();
    EXPECT_EQ(holder.layer()->movie(), delegate.movie);
    EXPECT_FALSE(holder.isPlaceholderMovie());
    holder.play();
    EXPECT_EQ(delegate.asked, 2) << "swapped once";
}

} // namespace smallctl_test
