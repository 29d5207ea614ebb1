// The auto-built panes: the properties tab of every object of samples/hello
// has the row of its kind for every shown channel, and each row edits its
// channel with undo; several nodes edit together; the pane's layout.

#include "../CompositorObject/ElementTestSupport.h"
#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChannelBlendMode.h>
#include <Talvex/Channels/QVChannelEnumDimension.h>
#include <Talvex/Channels/QVChannelEnumLayer.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVInspNumberFormatter.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVFactories.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>

#include <widgetry/WGScrollView.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace autoinspector_test {

class AutoInspectorHelloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        app.setCurrentDoc(document->getDocument());
    }
    void TearDown() override
    {
        app.setCurrentDoc(nullptr);
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    QVScene& scene() { return *document->getDocument()->getScene(); }
    rt::UndoManager& undo() { return *document->undoManager(); }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
};

/// The row class the kit gives each kind of channel, most specific first.
const char* expectedRow(QVChannelBase* c)
{
    // The enumerations whose rows change what a choice does, once the
    // interface components are registered (the kit's pop-up before).
    if (QVUIComponents::getInstance().size() != 0) {
        if (dynamic_cast<QVChannelBlendMode*>(c))
            return typeid(QVChanBlendModeController).name();
        if (dynamic_cast<QVChannelEnumDimension*>(c))
            return typeid(QVChanEnumDimensionController).name();
        if (dynamic_cast<QVChannelEnumLayer*>(c))
            return typeid(QVChanEnumLayerController).name();
    }
    if (dynamic_cast<QVChannelColorNoAlpha*>(c))
        return typeid(QVChanColorController).name();
    if (dynamic_cast<QVChannel2D*>(c) || dynamic_cast<QVChannel3D*>(c))
        return nullptr; // a compound row (any of its kinds)
    if (dynamic_cast<QVChannelFolder*>(c))
        return typeid(QVChanFolderController).name();
    if (dynamic_cast<QVChannelBool*>(c))
        return typeid(QVChanBoolController).name();
    if (dynamic_cast<QVChannelEnum*>(c))
        return typeid(QVChanEnumController).name();
    if (dynamic_cast<QVChannelText*>(c))
        return typeid(QVChanTextController).name();
    return typeid(QVChanDoubleController).name();
}

/// Every shown channel below folder (folders and their children).
void shownChannels(QVChannelBase* folder, std::vector<QVChannelBase*>& out)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f)
        return;
    for (QVChannelBase* child : f->getChildren()) {
        if (child->testFlag(0x2 | 0x400000))
            continue;
        out.push_back(child);
        if (!dynamic_cast<QVChannelColorNoAlpha*>(child)) // a colour is one well
            shownChannels(child, out);
    }
}

/// A text that the row reads as a value other than the channel's.
std::string otherValue(QVViewController* row, QVChannelBase* channel)
{
    if (auto* number = dynamic_cast<QVChanDoubleController*>(row)) {
        auto* v = dynamic_cast<QVChannel*>(channel);
        const double now = v->getValueAsDouble(kCMTimeZero);
        double lo = v->getSliderMin(), hi = v->getSliderMax();
        if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo) {
            lo = now - 1;
            hi = now + 1;
        }
        double target = lo + (hi - lo) * 0.37;
        if (std::fabs(target - now) < 1e-3)
            target = lo + (hi - lo) * 0.73;
        target = std::clamp(target, v->getMin(), v->getMax());
        return number->formatter()->stringForValue(target);
    }
    if (dynamic_cast<QVChanBoolController*>(row))
        return dynamic_cast<QVChannel*>(channel)->getValueAsDouble(kCMTimeZero) != 0 ? "off" : "on";
    if (dynamic_cast<QVChanEnumController*>(row)) {
        auto* e = dynamic_cast<QVChannelEnum*>(channel);
        const double now = e->getValueAsDouble(kCMTimeZero);
        for (std::uint32_t i = 0; i < e->getNumberOfStrings(); ++i)
            if (e->getTag(i) != now && e->getTag(i) >= e->getMin() && e->getTag(i) <= e->getMax())
                return std::to_string(i);
        return {};
    }
    if (dynamic_cast<QVChanColorController*>(row))
        return "0.2, 0.4, 0.6";
    if (dynamic_cast<QVChanTextController*>(row))
        return "changed";
    return {};
}

std::string stateOf(QVChannelBase* channel)
{
    if (auto* v = dynamic_cast<QVChannel*>(channel))
        return std::to_string(v->getValueAsDouble(kCMTimeZero));
    if (auto* c = dynamic_cast<QVChannelColorNoAlpha*>(channel)) {
        const KWColor k = c->getColor(kCMTimeZero);
        return std::to_string(k.getRed()) + "," + std::to_string(k.getGreen()) + "," + std::to_string(k.getBlue());
    }
    if (auto* t = dynamic_cast<QVChannelText*>(channel))
        return t->getString().toUTF8();
    return {};
}

} // namespace autoinspector_test

using namespace autoinspector_test;

TEST_F(AutoInspectorHelloTest, EveryObjectsPropertiesPaneHasItsRowsAndEachRowEditsWithUndo)
{
    int objects = 0, withRows = 0, edited = 0;
    for (QVSceneNode* node : scene()) {
        ++objects;
        auto pane = QVAutoInspectorController::makeWithNode<QVAutoPropertiesTabController>(node);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->isRootPane());
        EXPECT_EQ(pane->view(), static_cast<ui::View*>(pane->scrollView())) << "a root pane is its scroll view";
        EXPECT_TRUE(pane->keyView()->isDescendantOf(pane->scrollView())) << "the rows are in the scroll view";
        std::vector<QVChannelBase*> channels;
        shownChannels(&node->getPropertiesFolder(), channels);
        if (channels.empty())
            continue; // the project node shows no properties
        ++withRows;
        for (QVChannelBase* channel : channels) {
            const std::string where = node->getName().toUTF8() + " / " + channel->getFullDisplayName().toUTF8();
            QVViewController* row = pane->getControllerForChan(channel);
            ASSERT_NE(row, nullptr) << where;
            // A reference's row is the reference controller once the
            // interface components are registered, the kit's row before.
            const bool reference = channel->isObjectRef();
            if (const char* expected = expectedRow(channel); expected && !reference) {
                EXPECT_EQ(std::string(typeid(*row).name()), expected) << where;
            } else if (!reference) {
                EXPECT_NE(dynamic_cast<QVChanCompoundController*>(row), nullptr) << where;
            }
            auto* labelled = dynamic_cast<QVLabeledParamController*>(row);
            const std::string typed = labelled ? otherValue(row, channel) : std::string();
            if (typed.empty() || channel->testFlag(0x4))
                continue;
            undo().closeEventGroup();
            const std::string before = stateOf(channel);
            ASSERT_TRUE(labelled->setValueFromString(typed)) << where << " <- " << typed;
            undo().closeEventGroup();
            EXPECT_NE(stateOf(channel), before) << where << " <- " << typed;
            undo().undo();
            EXPECT_EQ(stateOf(channel), before) << where << ": undo";
            ++edited;
        }
    }
    EXPECT_GE(objects, 4);
    EXPECT_GE(withRows, 3);
    EXPECT_GT(edited, 20);
}

TEST_F(AutoInspectorHelloTest, APaneOfSeveralNodesEditsThemAllAndAPaneNotARootIsNotWrapped)
{
    std::vector<QVSceneNode*> layers;
    for (QVSceneNode* node : scene())
        if (dynamic_cast<QVElement*>(node) && layers.size() < 2)
            layers.push_back(node);
    ASSERT_EQ(layers.size(), 2u);
    auto pane = QVAutoInspectorController::makeWithSceneNodes<QVAutoPropertiesTabController>(layers);
    ASSERT_NE(pane, nullptr);
    QVChannelBase* opacity = &dynamic_cast<QVElement*>(layers[0])->getOpacityChannel();
    auto* row = dynamic_cast<QVChanDoubleController*>(pane->getControllerForChan(opacity));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->associatedChannelList().size(), 1u);
    ASSERT_TRUE(row->setValueFromString("40%")) << row->formatter()->scale();
    EXPECT_NEAR(dynamic_cast<QVChannel*>(opacity)->getValueAsDouble(kCMTimeZero), 0.4, 1e-9) << row->displayedValue();
    for (QVSceneNode* layer : layers)
        EXPECT_NEAR(dynamic_cast<QVElement*>(layer)->getOpacity(kCMTimeZero), 0.4, 1e-9);

    // A context that is not a root's: no margins, the key view stays the view.
    YNBuildContext plain(false, KWString("test"));
    auto inner = QVAutoInspectorController::makeWithNode<QVAutoPropertiesTabController>(layers[0], nullptr, &plain);
    EXPECT_FALSE(inner->isRootPane());
    EXPECT_EQ(inner->view(), static_cast<ui::View*>(inner->keyView()));
    inner->resizeColumnsLabelWidth(120, 160);
    EXPECT_EQ(inner->scrollView()->documentView()->frame().width(), 280);
    // The edit menu reaches the root and is always valid.
    EXPECT_TRUE(inner->keyView()->validate("paste:", nullptr));
    EXPECT_TRUE(inner->keyView()->perform("selectAll:", nullptr));
    inner->scrollToChannel(nullptr); // logged, nothing changes
    EXPECT_EQ(inner->scrollOffset(), 0);
}
