// The auto-built panes: the properties tab of every object of samples/hello
// has the row of its kind for every shown channel, and each row edits its
// channel with undo; several nodes edit together; the pane's layout: opening
// a folder gives its rows frames inside the pane, which grows by as much.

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
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanFolderController.h>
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
#include <ui/Menu.h>
#include <widgetry/WGPopUpButton.h>
#include <footloom/FLTestClip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace autoinspector_test {

// Every test runs on its own copy of the sample document, loaded in SetUp and dropped in TearDown,
// so edits made by one test do not reach the next. The main loop, the application and the log sink
// are process-wide, so both ends of the fixture swap them in and put them back.
class AutoInspectorHelloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop goes in before the application and the document and comes out last in TearDown,
        // so it is there for the whole life of both.
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        // setSink hands back the sink it replaces, which TearDown puts back; in between, log
        // messages are swallowed.
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        // A fatal failure here leaves SetUp, and GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        app.setCurrentDoc(document->getDocument());
    }
    void TearDown() override
    {
        // The application lets go of the document before it is destroyed, so it never holds a
        // pointer to a dead one. The loop is then run dry while still installed, so that work left
        // queued is done before the application is swapped back.
        app.setCurrentDoc(nullptr);
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    // This accessor and the next dereference the document without a check, so they may be used
    // only between a successful SetUp and the reset in TearDown.
    QVScene& scene() { return *document->getDocument()->getScene(); }
    rt::UndoManager& undo() { return *document->undoManager(); }

    // Declaration order matters: the application is built from the backend and the loop, so both
    // must come first, and they are destroyed after it.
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
        // The registry is asked on every call because other tests here fill it and do not empty it
        // again. Which row class is right therefore depends on the tests that ran earlier in the
        // same process.
        if (dynamic_cast<QVChannelBlendMode*>(c))
            return typeid(QVChanBlendModeController).name();
        if (dynamic_cast<QVChannelEnumDimension*>(c))
            return typeid(QVChanEnumDimensionController).name();
        if (dynamic_cast<QVChannelEnumLayer*>(c))
            return typeid(QVChanEnumLayerController).name();
    }
    // Colours and points are tried before the plain folder, so a channel that is also a folder is
    // not expected to have a folder row.
    if (dynamic_cast<QVChannelColorNoAlpha*>(c))
        return typeid(QVChanColorController).name();
    // Null means that no single class is expected; the caller then checks only for the common
    // compound base class.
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
    // Whatever matched none of the kinds above is expected to have a number row.
    return typeid(QVChanDoubleController).name();
}

/// Every shown channel below folder (folders and their children).
void shownChannels(QVChannelBase* folder, std::vector<QVChannelBase*>& out)
{
    // The recursion below is entered for children of any kind, and this is where it ends for one
    // that is not a folder.
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f)
        return;
    for (QVChannelBase* child : f->getChildren()) {
        // Skipping a child here also skips the recursion, so nothing below it is collected either.
        if (child->testFlag(0x2 | 0x400000))
            continue;
        // A parent is listed before its children, so a folder's own row is checked before the rows
        // inside it.
        out.push_back(child);
        if (!dynamic_cast<QVChannelColorNoAlpha*>(child)) // a colour is one well
            shownChannels(child, out);
    }
}

/// A text that the row reads as a value other than the channel's.
std::string otherValue(QVViewController* row, QVChannelBase* channel)
{
    // The class of the row decides what kind of text it can read. An empty result tells the caller
    // that there is nothing to type, and the row is then not edited.
    if (auto* number = dynamic_cast<QVChanDoubleController*>(row)) {
        auto* v = dynamic_cast<QVChannel*>(channel);
        const double now = v->getValueAsDouble(kCMTimeZero);
        double lo = v->getSliderMin(), hi = v->getSliderMax();
        // Without a usable slider range, one unit either side of the current value is taken: a
        // value of 5 gives 4 to 6 and a target of 4.74.
        if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo) {
            lo = now - 1;
            hi = now + 1;
        }
        // The target lies 37% along the range, or 73% if the channel is already there. For a range
        // of 0 to 1 and a value of 0.37, the first target equals the value, so 0.73 is used.
        double target = lo + (hi - lo) * 0.37;
        if (std::fabs(target - now) < 1e-3)
            target = lo + (hi - lo) * 0.73;
        // The slider range need not agree with the channel's own limits, so the target is brought
        // inside those as well. std::clamp needs the minimum to be no greater than the maximum.
        target = std::clamp(target, v->getMin(), v->getMax());
        // The row's own formatter writes the text, so it is in the units that the row shows and
        // not in the raw units of the channel.
        return number->formatter()->stringForValue(target);
    }
    // Any value other than zero counts as on, and the opposite word is returned.
    if (dynamic_cast<QVChanBoolController*>(row))
        return dynamic_cast<QVChannel*>(channel)->getValueAsDouble(kCMTimeZero) != 0 ? "off" : "on";
    if (dynamic_cast<QVChanEnumController*>(row)) {
        auto* e = dynamic_cast<QVChannelEnum*>(channel);
        const double now = e->getValueAsDouble(kCMTimeZero);
        // The channel's value is compared with the tags, but the text returned is the entry's
        // index. With tags 5, 7 and 9 and a value of 5, the result is "1". Entries whose tag is
        // outside the channel's limits are passed over.
        for (std::uint32_t i = 0; i < e->getNumberOfStrings(); ++i)
            if (e->getTag(i) != now && e->getTag(i) >= e->getMin() && e->getTag(i) <= e->getMax())
                return std::to_string(i);
        // No other entry can be chosen, so the caller leaves this row unedited.
        return {};
    }
    // The colour and text replies are fixed, so they count as a change only while the sample does
    // not already hold these values.
    if (dynamic_cast<QVChanColorController*>(row))
        return "0.2, 0.4, 0.6";
    if (dynamic_cast<QVChanTextController*>(row))
        return "changed";
    return {};
}

// A text snapshot of the channel at time zero, compared before an edit, after it and after undo.
// std::to_string keeps six decimals, so 0.37 becomes "0.370000" and smaller differences do not
// show. Kinds not handled here give an empty string.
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

/// The rows of a pane that read "Timing": each timing section's heading,
/// and a folder row of the object's own timing folder outside them.
int timingRows(const QVViewController& c, const QVChannelBase* timingFolder)
{
    // A timing section counts as one and is not searched further, so a row for the timing folder
    // inside it is not counted again.
    if (dynamic_cast<const QVRetimingController*>(&c))
        return 1;
    // The folder is matched by identity, not by name, so another folder that happens to have the
    // same name does not count.
    int rows = dynamic_cast<const QVChanFolderController*>(&c) && c.channel() == timingFolder ? 1 : 0;
    for (const auto& child : c.controllers())
        rows += timingRows(*child, timingFolder);
    return rows;
}

} // namespace autoinspector_test

using namespace autoinspector_test;

// The expected channels come from the node's own folders and not from the pane, so a channel for
// which the pane built no row is noticed. Each row is then looked up, checked for its class,
// edited by text and undone.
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
            // A reference is only required to have some row; its class is not checked.
            if (const char* expected = expectedRow(channel); expected && !reference) {
                EXPECT_EQ(std::string(typeid(*row).name()), expected) << where;
            } else if (!reference) {
                EXPECT_NE(dynamic_cast<QVChanCompoundController*>(row), nullptr) << where;
            }
            // A row that is not a labelled one gives an empty text and is skipped below, so the
            // pointer is not null where it is used to edit.
            auto* labelled = dynamic_cast<QVLabeledParamController*>(row);
            const std::string typed = labelled ? otherValue(row, channel) : std::string();
            if (typed.empty() || channel->testFlag(0x4))
                continue;
            // Closing the group before and after makes the edit a group of its own. Without the
            // first call, the undo below could take back earlier changes too; without the second,
            // the edit's group would still be open when undo is called.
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
    // These floors keep the test from passing on nothing, as it would with an empty scene or if
    // every row were skipped.
    EXPECT_GE(objects, 4);
    EXPECT_GE(withRows, 3);
    EXPECT_GT(edited, 20);
}

// The first half edits two layers through one row; the second builds a pane with a context of its
// own and checks that it is not treated as a root.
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
    // The row is found through the first layer's channel. It must also list one associated
    // channel, which accounts for the second layer, and that is how one edit reaches both.
    auto* row = dynamic_cast<QVChanDoubleController*>(pane->getControllerForChan(opacity));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->associatedChannelList().size(), 1u);
    // The row reads percentages: "40%" has to store 0.4 in the channel, not 40.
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
    // A label column of 120 and a value column of 160 make exactly 280, with nothing added at the
    // sides.
    EXPECT_EQ(inner->scrollView()->documentView()->frame().width(), 280);
    // The edit menu reaches the root and is always valid.
    EXPECT_TRUE(inner->keyView()->validate("paste:", nullptr));
    EXPECT_TRUE(inner->keyView()->perform("selectAll:", nullptr));
    inner->scrollToChannel(nullptr); // logged, nothing changes
    EXPECT_EQ(inner->scrollOffset(), 0);
}

namespace autoinspector_test {

/// Where `view` lies in the bounds of `holder` (a view that holds it).
ui::Rect rectIn(const ui::View& view, const ui::View& holder)
{
    // Two opposite corners are converted and then sorted, so the result is right even if the
    // vertical axis is flipped between the views. Corners that arrive at y 30 and y 10 give a top
    // of 10 and a height of 20.
    const ui::Point a = view.convertTo(ui::Point{0, 0}, &holder);
    const ui::Point b = view.convertTo(ui::Point{view.bounds().width(), view.bounds().height()}, &holder);
    return ui::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

/// Whether `view` is shown and every view that holds it, up to `top`, holds
/// it whole (each clips what it draws to its frame).
bool heldWhole(const ui::View& view, const ui::View& top)
{
    // A view without height counts as not shown, even if it is not marked hidden.
    if (view.isHidden() || view.frame().height() <= 0)
        return false;
    for (const ui::View* v = view.superview(); v; v = v->superview()) {
        // The view is measured afresh against each ancestor, because a folder in the middle can
        // cut it off although the top view has room for it. Only the vertical extent is compared,
        // with a little slack for rounding.
        const ui::Rect r = rectIn(view, *v), b = v->bounds();
        if (v->isHidden() || r.minY() < b.minY() - 1e-6 || r.maxY() > b.maxY() + 1e-6)
            return false;
        if (v == &top)
            return true;
    }
    // The chain of parents ended without meeting top, so the view is not inside it.
    return false;
}

/// The pane's shown top-level rows, top to bottom, each starting where the
/// one above ends, and the last ending at the bottom of the rows' view.
void expectTiled(QVAutoInspectorController& pane, const std::string& where)
{
    // y carries the bottom edge of the last shown row. With rows of 20 and 30, the second must
    // start at 20 and the rows' view must be 50 high. Hidden rows take up no room, so they are
    // passed over.
    double y = 0;
    for (const auto& c : pane.controllers()) {
        ui::View* row = c->view();
        if (!row || row->isHidden())
            continue;
        // The frames can be compared with each other only if all the rows have the same parent.
        EXPECT_EQ(row->superview(), static_cast<ui::View*>(pane.keyView())) << where;
        EXPECT_NEAR(row->frame().minY(), y, 1e-6) << where << ": " << (c->channel() ? c->channel()->getName().toUTF8() : "");
        y = row->frame().maxY();
    }
    EXPECT_NEAR(pane.keyView()->frame().height(), y, 1e-6) << where;
}

} // namespace autoinspector_test

// Each folder is closed, measured, opened, measured again and closed once more, so that its growth
// is compared with its own rows and not with a fixed height.
TEST_F(AutoInspectorHelloTest, OpeningAFolderGivesItsRowsFramesInsideThePaneAndThePaneGrows)
{
    // The registry outlives the test, so it is filled only when empty. This comes before the pane
    // is built, so that the pane is made with the registered rows.
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    // The still: Transform, Blending, ..., Media and the others, each a
    // folder at the top of its properties pane.
    auto pane = QVAutoInspectorController::makeWithNode<QVAutoPropertiesTabController>(scene().getNode(10009));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->isRootPane());
    // This local name hides the fixture's document: from here on it means the view that the scroll
    // view scrolls.
    ui::View* document = pane->scrollView()->documentView();
    ASSERT_NE(document, nullptr);
    // Folding may change the height of the scrolled view but not the scroll view's own frame,
    // which is compared with this copy later.
    const ui::Rect scrollFrame = pane->scrollView()->frame();
    std::vector<QVChanFolderController*> folders;
    std::string names;
    for (const auto& c : pane->controllers())
        if (auto* folder = dynamic_cast<QVChanFolderController*>(c.get()); folder && folder->group()) {
            // Only folders with a group of rows are kept, since the steps below measure that
            // group. The space after each name makes the search for "Media " match the end of a
            // name.
            folders.push_back(folder);
            names += folder->channel()->getName().toUTF8() + " ";
        }
    for (const char* expected : {"Transform ", "Blending ", "Media "})
        EXPECT_NE(names.find(expected), std::string::npos) << names;
    expectTiled(*pane, "as built");

    for (QVChanFolderController* folder : folders) {
        const std::string name = folder->channel()->getName().toUTF8();
        // The folder is closed first, whatever state it was built in, so the measurements start
        // from a known height.
        folder->collapse(true);
        const double closed = document->frame().height();
        // The top edges of the rows below are noted while the folder is closed. If its rows are 60
        // high, a row at 40 has to be at 100 once it is open.
        std::vector<std::pair<ui::View*, double>> below;
        for (const auto& c : pane->controllers())
            if (c->view() && c->view()->frame().minY() > folder->view()->frame().minY())
                below.emplace_back(c->view(), c->view()->frame().minY());

        folder->collapse(false);
        const double rows = folder->group()->view()->frame().height();
        EXPECT_GT(rows, 0) << name;
        EXPECT_NEAR(document->frame().height() - closed, rows, 1e-6) << name << ": the pane grows by the rows";
        int shown = 0;
        for (const auto& row : folder->group()->controllers())
            if (row->view() && !row->view()->isHidden()) {
                ++shown;
                EXPECT_TRUE(heldWhole(*row->view(), *document))
                    << name << " / " << (row->channel() ? row->channel()->getName().toUTF8() : "") << " lies inside the pane";
            }
        // Without this count, a folder that shows no rows would pass the loop above unchecked.
        EXPECT_GT(shown, 0) << name;
        for (const auto& [view, y] : below)
            EXPECT_NEAR(view->frame().minY() - y, rows, 1e-6) << name << ": the rows below move down";
        expectTiled(*pane, name + " open");
        EXPECT_EQ(pane->scrollView()->frame(), scrollFrame) << name << ": the scroll view keeps its frame";

        folder->collapse(true);
        EXPECT_NEAR(document->frame().height(), closed, 1e-6) << name << ": closing gives the room back";
        // The folder is left open, so later folders are tested beneath open ones, and the Media
        // rows are on show for the check that follows.
        folder->collapse(false);
    }

    // The media well row of the opened Media folder.
    QVChanFolderController* media = nullptr;
    for (QVChanFolderController* folder : folders)
        if (folder->channel()->getName() == KWString("Media"))
            media = folder;
    ASSERT_NE(media, nullptr);
    QVViewController* well = nullptr;
    for (const auto& row : media->group()->controllers())
        if (row->isKindOfClass("QVChanObjectRefWithPickerController"))
            well = row.get();
    ASSERT_NE(well, nullptr) << "the Media folder holds the media well";
    EXPECT_TRUE(heldWhole(*well->view(), *document));

    // A top-level folder hidden for the moment, then shown again: the rows
    // close up and open again in the rows' own view, the pane follows.
    QVChanFolderController* hidden = folders.front();
    // The loop left this folder open, so its height includes its rows. A pane of 500 with a folder
    // of 80 must shrink to 420.
    const double height = document->frame().height(), own = hidden->view()->frame().height();
    hidden->channel()->setFlag(0x400000, true);
    // The flag is set on the channel; the pane is then asked to bring its rows into line before
    // anything is measured.
    pane->updateHideShowState();
    EXPECT_TRUE(hidden->view()->isHidden());
    EXPECT_NEAR(document->frame().height(), height - own, 1e-6) << "the pane shrinks by the hidden folder";
    expectTiled(*pane, "a folder hidden");
    EXPECT_EQ(pane->scrollView()->frame(), scrollFrame);
    hidden->channel()->setFlag(0x400000, false);
    pane->updateHideShowState();
    EXPECT_NEAR(document->frame().height(), height, 1e-6);
    expectTiled(*pane, "shown again");
    EXPECT_TRUE(heldWhole(*well->view(), *document));
}


// The count must be exactly one: zero means the section is missing, two that the timing folder
// also has a row of its own.
TEST_F(AutoInspectorHelloTest, EveryLayersPropertiesPaneHasOneTimingSection)
{
    int layers = 0;
    for (QVSceneNode* node : scene()) {
        // Nodes without a root channel or a timing group are passed over; the floor at the end
        // makes sure that enough remain.
        auto* root = dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel());
        QVChannelFolder* timing = root ? QVRetimingUtil::GetTimingGroupChannel(root) : nullptr;
        if (!timing)
            continue;
        ++layers;
        const std::string where = node->getName().toUTF8();
        // As the inspector builds it: from its selection.
        auto pane = QVAutoInspectorController::makeWithSceneNodes<QVAutoPropertiesTabController>({node});
        ASSERT_NE(pane, nullptr) << where;
        EXPECT_EQ(timingRows(*pane, timing), 1) << where;
    }
    EXPECT_GE(layers, 4);
}

// Three set-ups, each with the timing folder shown and hidden, give six panes.
TEST_F(AutoInspectorHelloTest, AGroupsTimingFolderIsShownByItsTimingSectionOnlyInEveryDimension)
{
    QVGroup* title = dynamic_cast<QVGroup*>(scene().getNode(10001));
    ASSERT_NE(title, nullptr);
    QVChannelBase* timing = &title->getTimingFolder();
    // The lighting set-up of each kind of group; the timing folder's flag,
    // hidden or not, never gives the pane a second Timing heading.
    const struct {
        int dimension;
        bool flattened;
    } cases[] = {{QVGroup::kDimension3D, false}, {QVGroup::kDimension3D, true}, {QVGroup::kDimension2D, false}};
    for (const auto& c : cases)
        for (bool hidden : {false, true}) {
            const std::string where = "dimension " + std::to_string(c.dimension) + (c.flattened ? " flat" : "") +
                                      (hidden ? ", folder hidden" : ", folder shown");
            // The flattening and the dimension are set before setLightChannels is called, so that
            // it runs on the finished set-up. The timing flag is changed last, so none of these
            // calls can alter it before the pane is built.
            title->getIsFlattenedChannel().setValue(kCMTimeZero, c.flattened ? 1.0 : 0.0);
            title->setDimensionType(c.dimension, false);
            title->setLightChannels();
            if (hidden)
                timing->setFlag(kQVChannelFlagHidden);
            else
                timing->resetFlag(kQVChannelFlagHidden);
            // A new pane is built for every case, so its rows come from the flags as they are now
            // and not from an earlier pane.
            auto pane = QVAutoInspectorController::makeWithSceneNodes<QVAutoPropertiesTabController>({title});
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(timingRows(*pane, timing), 1) << where;
            // The lighting folder must have a row exactly when it is not hidden. This catches a
            // pane that avoids the second Timing heading by dropping other folders too.
            EXPECT_EQ(pane->getControllerForChan(&title->getLightingFolder()) != nullptr,
                      !title->getLightingFolder().testFlag(kQVChannelFlagHidden))
                << where << ": the other folders keep their rows";
        }
}

// The sample's still is given a made-up layered clip, and the pop-up built for it is then read,
// used and undone.
TEST_F(AutoInspectorHelloTest, ALayeredStillShowsItsLayersInTheLayerPopUp)
{
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    auto* element = dynamic_cast<QVImageElement*>(scene().getNode(10009));
    ASSERT_NE(element, nullptr) << "the sample's still";
    // A file of three layers: Background (1), Logo (2), Title (3).
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/layered.psd")));
    clip->setVideo(64, 48, 1, CMTimeMake(1, 30));
    FLLayerDescription background, logo, title;
    background.name = "Background";
    logo.name = "Logo";
    title.name = "Title";
    clip->setLayers({background, logo, title});
    auto* footage = new QVFootage(nullptr, "layered", 0);
    scene().addRootNodeBefore(footage, nullptr);
    // The footage gets its clip before the element takes the footage, and the pane is built after
    // both, so the layer names are there when the pop-up is filled. The last argument, 2, picks
    // Logo, as the checks below confirm.
    footage->setClip(clip);
    element->setFootage(footage, false, 2);

    auto pane = QVAutoInspectorController::makeWithNode<QVAutoPropertiesTabController>(element);
    ASSERT_NE(pane, nullptr);
    QVChannelBase* layer = element->getPropertiesFolder().getChildWithID(308);
    ASSERT_NE(layer, nullptr);
    ASSERT_FALSE(layer->testFlag(kQVChannelFlagHidden)) << "a file of several layers shows the choice";
    auto* row = dynamic_cast<QVChanEnumLayerController*>(pane->getControllerForChan(layer));
    ASSERT_NE(row, nullptr) << "the layer row is the layer pop-up";
    WGPopUpButton* popUp = row->popUp();
    ASSERT_NE(popUp, nullptr);
    std::vector<std::string> titles;
    for (int i = 0; i < popUp->numberOfItems(); ++i)
        titles.push_back(popUp->itemAtIndex(i)->isSeparator() ? std::string("-") : popUp->itemAtIndex(i)->title());
    // The named layers are listed from the highest number down, after the merged entry and a
    // separator. Items 2, 3 and 4 are therefore layers 3, 2 and 1.
    EXPECT_EQ(titles, (std::vector<std::string>{QVLocalizedUTF8("Channel Image Element Merged Layer"), "-", "Title",
                                                "Logo", "Background"}));
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Logo");

    // Choosing a layer shows it, and undo brings the other back.
    undo().closeEventGroup();
    // Item 4 is Background, which is layer 1. The index counts the separator and is not the
    // layer's number.
    row->selectItem(4);
    undo().closeEventGroup();
    EXPECT_EQ(element->getLayerNumber(), 1);
    undo().undo();
    EXPECT_EQ(element->getLayerNumber(), 2);
}
