/*
 * Builds inspector panes from small trees of parameter channels and checks the rows, headings,
 * folders and menus that result. Most tests go the same way: a pane is made from one object's
 * folder, the matching channels of other objects are associated with its rows, a control is worked
 * by code, and then the channels and the recorded delegate calls are compared. The recording
 * delegate stands in for a document, counting outermost captures as undo steps. Namer, label
 * maker, localizer, interaction and main loop are process-wide hooks, so a test that installs one
 * takes it out again before its locals go. Later parts cover number formatting, rebinding by
 * identifier, label drags and colour spaces.
 */
#include "../../FakeBackend.h"

#include <paneline/QVAnimStatusCell.h>
#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVInspectorComponents.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVBlankController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <runtime/Interaction.h>
#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>

#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Responder.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kittest {

/// Records every hook the kit calls, in order, and keeps the capture depth
/// and the undo steps a document would make.
class RecordingDelegate : public QVViewCtlrDelegate {
public:
    // Tests compare this list in whole or by its tail, and clear it first to drop what building
    // the pane recorded.
    std::vector<std::string> calls;
    // Open captures at this moment. An end without its start would make it -1, so a check for 0
    // catches a missing end as well as one too many.
    int depth = 0;
    int steps = 0;
    // The flags of all posts joined by OR, while the call list keeps each post apart.
    std::uint32_t posted = 0;
    std::vector<std::string> stepNames;
    // Decides who holds the fold state: when true, folders are asked about through
    // isCollapsedForChannel, which always answers collapsed here; when false they fall back on
    // their own flag.
    bool collapsedStored = false;
    std::vector<std::pair<QVChannelBase*, bool>> collapses;

    KWString bundleID() override { return KWString("test"); }
    void abort() override { calls.push_back("abort"); }
    void abortAndWait() override { calls.push_back("abortAndWait"); }
    void controllerPostNotification(QVViewController*, std::uint32_t flags) override
    {
        posted |= flags;
        calls.push_back("post " + std::to_string(flags));
    }
    // Time stands still at zero, which is why the tests read, write and key their channels at
    // kCMTimeZero.
    CMTime currentTimeForChannel(QVChannelBase*) override { return kCMTimeZero; }
    void setCurrentTimeForChannel(const CMTime&, QVChannelBase*) override {}
    void stopPlaybackForChannel(QVChannelBase*) override {}
    bool isHUD() override { return false; }
    bool shouldSuppressWillDidChange() override { return false; }
    void controllerShowChannelInCurveEditor(QVViewController*, QVChannelBase*) override { calls.push_back("curves"); }
    bool isTextToolActive(QVViewController*) override { return false; }
    void startCaptureModifiedChannels(const KWString& name) override
    {
        // Only the outermost start makes a step and gives it its name. Two nested pairs, start
        // start end end, leave steps at 1 and depth at 0.
        if (depth++ == 0) {
            ++steps;
            stepNames.push_back(name.toUTF8());
        }
        calls.push_back("start");
    }
    void endCaptureModifiedChannels() override
    {
        --depth;
        calls.push_back("end");
    }
    bool willChangingValueKeyframe(QVViewController*) override { return false; }
    void controllerWillChangeChannel(QVViewController*, QVChannelBase*) override { calls.push_back("willChange"); }
    void controllerDidChangeChannel(QVViewController*, QVChannelBase*) override { calls.push_back("didChange"); }
    void controllerWillSetChannelValue(QVViewController*, QVChannelBase*) override { calls.push_back("willSet"); }
    void controllerDidSetChannelValue(QVViewController*, QVChannelBase*) override { calls.push_back("didSet"); }
    void controllerWillSetChannelFlags(QVViewController*, QVChannelBase*) override { calls.push_back("willFlags"); }
    void controllerDidSetChannelFlags(QVViewController*, QVChannelBase*) override { calls.push_back("didFlags"); }
    // The folder reset hooks leave no entry, so a reset shows up in the list only through its
    // captures and its channel hooks.
    void controllerWillResetChannelFolder(QVViewController*, QVChannelBase*, bool) override {}
    void controllerDidResetChannelFolder(QVViewController*, QVChannelBase*, bool) override {}
    void controllerSetName(QVViewController*, const KWString&) override {}
    void controllerWillDeleteChannel(QVViewController*, QVChannelBase*) override {}
    void select(bool, QVChannelBase*) override {}
    bool storesCollapsedStateForChannel(QVChannelBase*) override { return collapsedStored; }
    bool isCollapsedForChannel(QVChannelBase*) override { return true; }
    void setIsCollapsedForChannel(bool collapsed, QVChannelBase* channel) override
    {
        collapses.emplace_back(channel, collapsed);
    }
    bool controllerDoesOverrideName(QVViewController*) override { return false; }
    KWString controllerOverriddenName(QVViewController*) override { return KWString(); }
    int controllerCheckboxTypeForChannel(QVViewController*, QVChannelBase*) override { return 0; }
    // Dragging and dropping are refused here by default; a test that needs them derives a delegate
    // that accepts.
    bool controllerShouldDragChannel(QVViewController*, QVChannelBase*) override { return false; }
    void controllerWriteChannelsToPasteboard(QVViewController*, const std::vector<QVChannelBase*>&,
                                             const std::string&) override
    {
    }
    std::uint32_t controllerDraggingSourceOperationMask(QVViewController*, QVChannelBase*, bool) override { return 0; }
    std::vector<std::string> controllerDroppedTypes(QVViewController*) override { return {}; }
    std::uint32_t controllerValidateDrop(QVViewController*, const QVDraggingInfo&, std::uint32_t) override { return 0; }
    bool controllerPrepareForDragOperation(QVViewController*, const QVDraggingInfo&, std::uint32_t) override
    {
        return false;
    }
    bool controllerPerformDragOperation(QVViewController*, const QVDraggingInfo&, std::uint32_t) override
    {
        return false;
    }
};

/// Three objects with the same properties: an opacity, a switch, a choice
/// and a 2D position (the folders have the same IDs, as the same kind of
/// object's folders do).
struct PaneObject {
    explicit PaneObject(double opacity)
    {
        // The identifiers 300 to 304 are the same in each object, so a path taken from a channel
        // of one object leads to its counterpart in another.
        this->opacity = new QVChannelDouble(opacity, KWString("Opacity"), &root, 300, 0);
        shadow = new QVChannelBool(false, KWString("Drop Shadow"), &root, 301, 0);
        blend = new QVChannelEnum(KWString("Normal;Add;Multiply"), KWString("Blend Mode"), &root, 302, 0);
        position = new QVChannel2D(KWString("Position"), &root, 303, 0);
        // Hidden from the start, so this channel must never get a row; it keeps the count of rows
        // one below the count of channels.
        hidden = new QVChannelDouble(0.0, KWString("Hidden"), &root, 304, kQVChannelFlagHidden);
    }
    // Initialised before the constructor's body runs, so the channels made there can take it as
    // their parent.
    QVChannelFolder root{nullptr, KWString("Properties"), nullptr, 1, 0};
    QVChannelDouble* opacity;
    QVChannelBool* shadow;
    QVChannelEnum* blend;
    QVChannel2D* position;
    QVChannelDouble* hidden;
};

class KitTest : public ::testing::Test {
protected:
    // The false makes this an inspector context; tests that need a heads-up display build their
    // own with true.
    KitTest() : context(false, KWString("test"))
    {
        // With the indicator on, value rows carry a YNAnimController beside their field, which
        // some tests look for and others subtract from the row's width.
        context.setShouldDisplayAnimIndicator(true);
        context.setDelegate(&delegate);
    }
    // Makes one row per shown channel of the first object, then ties the other objects' channels
    // to those rows. The order of others becomes the order of each row's associated list. The rows
    // point into the objects, so the objects have to outlive the returned root.
    std::unique_ptr<QVViewCtlrRoot> pane(PaneObject& first, std::vector<PaneObject*> others = {})
    {
        auto root = std::make_unique<QVViewCtlrRoot>(nullptr, &context);
        root->setDelegate(&delegate);
        root->augmentUIWithFolder(&first.root, &context);
        for (PaneObject* other : others) {
            for (const auto& row : root->controllers()) {
                // A row without a channel, such as a blank one, has no counterpart to look for.
                if (row->channel()) {
                    // The channel's path is taken relative to the first object's root and followed
                    // from the other root: position in one leads to position in the other, since
                    // their identifiers agree.
                    EXPECT_TRUE(row->addAssociatedChannel(
                        QVChannelRef(row->channel(), &first.root).getChannel(&other->root)));
                }
            }
        }
        // Called last, when the rows and their associations are complete.
        root->didBuildUI();
        return root;
    }
    template <class T>
    T* row(QVViewController& root, QVChannelBase* channel)
    {
        // Null both when the channel has no row and when its row is of another class, so one check
        // on the result covers the two.
        return dynamic_cast<T*>(root.getControllerForChan(channel));
    }
    // Declared before the context, which holds a pointer to it, and therefore destroyed after it.
    RecordingDelegate delegate;
    YNBuildContext context;
};

double value(QVChannel* c)
{
    return c->getValueAsDouble(kCMTimeZero);
}

} // namespace kittest

using namespace kittest;

TEST_F(KitTest, TheKitMakesTheRowOfEachChannelKindAndLeavesHiddenChannelsOut)
{
    // Five channels of four kinds, one of them hidden: the kinds must map to four different rows
    // and the hidden one to none.
    PaneObject a(1.0);
    auto root = pane(a);
    EXPECT_NE(row<QVChanDoubleController>(*root, a.opacity), nullptr);
    EXPECT_NE(row<QVChanBoolController>(*root, a.shadow), nullptr);
    EXPECT_NE(row<QVChanEnumController>(*root, a.blend), nullptr);
    EXPECT_NE(row<QVChanCompoundController>(*root, a.position), nullptr);
    EXPECT_EQ(root->getControllerForChan(a.hidden), nullptr);
    // One stacked row per shown channel, each as high as its content.
    ASSERT_EQ(root->controllers().size(), 4u);
    // Running sum of the heights so far: each row must start exactly where the one above ended,
    // with no gap, and the pane must end with the last.
    double y = 0;
    for (const auto& r : root->controllers()) {
        EXPECT_EQ(r->view()->frame().minY(), y);
        y += r->view()->frame().height();
    }
    EXPECT_EQ(root->view()->frame().height(), y);
    // A channel that names a registered class gets that class.
    QVControllerClasses::registerClass("TestBlankRow", [](QVChannelBase*, YNBuildContext* c) {
        // The maker hands on the context alone, so the blank row has no channel; that is why the
        // search by channel finds nothing below while the row is there in second place.
        return std::make_unique<QVBlankRowController>(c);
    });
    // The namer captures the test's own object by reference and is kept process-wide, so it is
    // removed as soon as the pane is built.
    QVControllerClasses::setNamer([&a](const QVChannelBase* c) -> std::string {
        return c == a.shadow ? "TestBlankRow" : "";
    });
    auto named = pane(a);
    QVControllerClasses::setNamer(nullptr);
    // The switch is the folder's second shown channel, so its replacement stands at index 1.
    EXPECT_EQ(named->getControllerForChan(a.shadow), nullptr);
    EXPECT_NE(dynamic_cast<QVBlankRowController*>(named->controllers()[1].get()), nullptr);
    // A class the channel names itself comes before the namer's once it is
    // registered; an unknown one leaves the namer to answer.
    QVControllerClasses::setNamer([&a](const QVChannelBase* c) -> std::string {
        return c == a.blend ? "FromTheNamer" : "";
    });
    struct Case {
        const char* own;
        std::string want;
    };
    // In turn: a registered name of its own wins, an unregistered one falls through to the namer,
    // and so does an empty one.
    for (const Case& c : {Case{"TestBlankRow", "TestBlankRow"}, Case{"NoSuchRow", "FromTheNamer"}, Case{"", "FromTheNamer"}}) {
        a.blend->setParameterCtlrClassName(c.own);
        EXPECT_EQ(QVControllerClasses::classNameForChannel(a.blend), c.want) << c.own;
    }
    // Null clears the channel's own name to the empty string, so with the namer gone as well no
    // class is left to answer.
    a.blend->setParameterCtlrClassName(nullptr);
    EXPECT_EQ(a.blend->getParameterCtlrClassName(), "");
    QVControllerClasses::setNamer(nullptr);
    EXPECT_EQ(QVControllerClasses::classNameForChannel(a.blend), "");
}

/// A label of the application's own.
class OwnLabel final : public QVChanLabelController {
public:
    using QVChanLabelController::QVChanLabelController;
};

// A row's label comes from the application's label maker: its own label
// where it makes one, the kit's where it makes none, no view, or a folder's
// label (whose triangle heads a folder, never a value row).
TEST_F(KitTest, ARowsLabelIsTheOneTheApplicationsLabelMakerMakes)
{
    PaneObject a(1.0);
    EXPECT_NE(row<QVChanDoubleController>(*pane(a), a.opacity)->labelController(), nullptr) << "no maker: the kit's";
    // Asked for each row's label while the pane is built. It answers in three ways here: a label
    // of its own for opacity, a folder's label for the switch, and null for the choice.
    QVControllerClasses::setLabelMaker([&a](QVChannelBase* c, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
        if (c == a.opacity)
            return std::make_unique<OwnLabel>(c, context);
        if (c == a.shadow)
            return std::make_unique<QVFolderLabelController>(c, context);
        return nullptr;
    });
    auto root = pane(a);
    // Removed once the rows exist; they keep the labels they were given, so the checks below do
    // not need the maker.
    QVControllerClasses::setLabelMaker(nullptr);
    const struct {
        QVLabeledParamController* row;
        bool own;
        const char* what;
    } cases[] = {
        {row<QVChanDoubleController>(*root, a.opacity), true, "made by the application"},
        {row<QVChanBoolController>(*root, a.shadow), false, "a folder's label"},
        {row<QVChanEnumController>(*root, a.blend), false, "none made"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.row, nullptr) << c.what;
        QVChanLabelController* label = c.row->labelController();
        ASSERT_NE(label, nullptr) << c.what;
        // The cast tells the application's label from the kit's. Only opacity may have the former,
        // and a folder's label must not have got through for the switch.
        EXPECT_EQ(dynamic_cast<OwnLabel*>(label) != nullptr, c.own) << c.what;
        EXPECT_EQ(dynamic_cast<QVFolderLabelController*>(label), nullptr) << c.what;
        // Whoever made the label, the row has to be its parent, since a reset started on the label
        // is carried out by the row.
        EXPECT_EQ(label->parentController(), c.row) << c.what;
        EXPECT_EQ(label->labelText() ? label->labelText()->stringValue() : std::string(),
                  c.row->channel() ? c.row->channel()->getName().toUTF8() : std::string())
            << c.what;
    }
}

TEST_F(KitTest, AHUDBuildsOnlyTheChannelsOfferedInTheHUD)
{
    // Every channel is made offered in the HUD; one whose class takes the
    // offer back has a row in the inspector and none in a HUD.
    PaneObject a(1.0);
    // Taken back for two of the four shown channels, so the HUD case must differ from the
    // inspector in just those two rows.
    a.shadow->resetFlag(kQVChannelFlagInHUD, false);
    a.position->resetFlag(kQVChannelFlagInHUD, false);
    YNBuildContext hudContext(true, KWString("test"));
    hudContext.setDelegate(&delegate);
    struct Case {
        const char* what;
        YNBuildContext* context;
        bool shadowRow, positionRow;
    };
    // The same channels are built twice, and only the context changes; a difference in rows can
    // therefore come from nothing but the HUD.
    for (const Case& c : {Case{"inspector", &context, true, true}, Case{"HUD", &hudContext, false, false}}) {
        SCOPED_TRACE(c.what);
        QVViewCtlrRoot root(nullptr, c.context);
        root.setDelegate(&delegate);
        root.augmentUIWithFolder(&a.root, c.context);
        EXPECT_NE(root.getControllerForChan(a.opacity), nullptr);
        EXPECT_NE(root.getControllerForChan(a.blend), nullptr);
        EXPECT_EQ(root.getControllerForChan(a.shadow) != nullptr, c.shadowRow);
        EXPECT_EQ(root.getControllerForChan(a.position) != nullptr, c.positionRow);
        EXPECT_EQ(root.getControllerForChan(a.hidden), nullptr) << "hidden channels have no row in either";
    }
}

TEST_F(KitTest, TheKitsOwnRowClassesAreFoundByTheNamesChannelsGive)
{
    // One name already taken by the application stays the application's.
    QVControllerClasses::registerClass("QVBlankController", [](QVChannelBase*, YNBuildContext* c) {
        return std::make_unique<QVBlankRowController>(c);
    });
    QVInspectorComponents::addComponents();
    for (const std::string& name : QVInspectorComponents::classNames())
        EXPECT_TRUE(QVControllerClasses::hasClass(name)) << name;
    EXPECT_FALSE(QVInspectorComponents::addComponents()) << "a second call registers nothing";

    PaneObject a(1.0);
    QVChannelFolder& inner = *new QVChannelFolder(nullptr, KWString("Inner"), &a.root, 310, 0);
    // The function pointer tells whether the row made has the expected class. It is null where no
    // row is expected, so it may be called only after made was found true.
    struct Case {
        const char* name;
        QVChannelBase* channel;
        bool made;
        bool (*is)(QVViewController*);
    };
    const Case cases[] = {
        {"QVChanLabelController", a.opacity, true,
         [](QVViewController* c) { return dynamic_cast<QVChanLabelController*>(c) != nullptr; }},
        {"QVFolderLabelController", &inner, true,
         [](QVViewController* c) { return dynamic_cast<QVFolderLabelController*>(c) != nullptr; }},
        {"QVLabeledParamController", a.opacity, true,
         [](QVViewController* c) { return dynamic_cast<QVLabeledParamController*>(c) != nullptr; }},
        {"QVChanFolderController", &inner, true,
         [](QVViewController* c) { return dynamic_cast<QVChanFolderController*>(c) != nullptr; }},
        // A folder row for a channel that is no folder: none, the lookup goes on.
        {"QVChanFolderController", a.opacity, false, nullptr},
        {"QVBlankController", a.opacity, true,
         [](QVViewController* c) { return dynamic_cast<QVBlankRowController*>(c) != nullptr; }},
    };
    for (const Case& c : cases) {
        // Creation by name can answer null even for a known class, when the class does not fit the
        // channel.
        std::unique_ptr<QVViewController> made = QVControllerClasses::create(c.name, c.channel, &context);
        ASSERT_EQ(made != nullptr, c.made) << c.name;
        if (made) {
            EXPECT_TRUE(c.is(made.get())) << c.name;
        }
    }
    // Through a channel's own name: the opacity row becomes a plain label.
    QVControllerClasses::setNamer([&a](const QVChannelBase* c) -> std::string {
        // One name fits its channel and one does not: a label can stand for opacity, but a folder
        // row cannot be made for a switch, whose usual row must then appear.
        return c == a.opacity ? "QVChanLabelController" : (c == a.shadow ? "QVChanFolderController" : "");
    });
    auto named = pane(a);
    QVControllerClasses::setNamer(nullptr);
    EXPECT_NE(dynamic_cast<QVChanLabelController*>(named->controllers()[0].get()), nullptr);
    EXPECT_NE(row<QVChanBoolController>(*named, a.shadow), nullptr) << "no folder row for a switch";
}

TEST_F(KitTest, OneClickEditsEveryAssociatedChannelInTheEditOrderAsOneStep)
{
    // Three different values, so the row starts out mixed and shows a dash; after the edit all
    // three must be the same.
    PaneObject a(1.0), b(0.5), c(0.25);
    auto root = pane(a, {&b, &c});
    auto* opacity = row<QVChanDoubleController>(*root, a.opacity);
    ASSERT_NE(opacity, nullptr);
    EXPECT_EQ(opacity->associatedChannelList(), (std::vector<QVChannelBase*>{b.opacity, c.opacity}));
    EXPECT_FALSE(opacity->areAllChannelsEqual());
    EXPECT_EQ(opacity->displayedValue(), "-") << "mixed values show no number";
    // Building the pane may have left entries, and the comparison below is for the exact list.
    delegate.calls.clear();
    // One bracket stands around the whole edit: the three channels are written between a single
    // willSet and didSet, inside one capture. With a pair per channel the list would be longer.
    EXPECT_TRUE(opacity->field()->typeText("0.75"));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "willChange", "willSet", "didSet", "post 8",
                                                        "didChange", "end"}));
    for (QVChannel* ch : {static_cast<QVChannel*>(a.opacity), static_cast<QVChannel*>(b.opacity),
                          static_cast<QVChannel*>(c.opacity)})
        EXPECT_EQ(value(ch), 0.75);
    EXPECT_EQ(delegate.steps, 1);
    EXPECT_EQ(delegate.depth, 0);
    EXPECT_EQ(opacity->displayedValue(), "0.75");
    // Text that cannot be read is refused before a capture opens, so no empty step is left behind.
    EXPECT_FALSE(opacity->field()->typeText("lots")) << "a text that is no number changes nothing";
    EXPECT_EQ(delegate.steps, 1);
}

TEST_F(KitTest, ASliderDragIsOneCaptureAroundEveryStepAndPostsValuesChangedAtTheEnd)
{
    PaneObject a(1.0), b(1.0), c(1.0);
    auto root = pane(a, {&b, &c});
    auto* opacity = row<QVChanDoubleController>(*root, a.opacity);
    ASSERT_NE(opacity, nullptr);
    delegate.calls.clear();
    // Opens the capture that the three moves below fall into; without it each move would be a step
    // of its own.
    opacity->beginSliderDrag();
    for (double v : {0.9, 0.6, 0.3})
        opacity->sliderMovedTo(v);
    EXPECT_EQ(delegate.depth, 1) << "open until the release";
    opacity->endSliderDrag();
    EXPECT_EQ(delegate.depth, 0);
    EXPECT_EQ(delegate.steps, 1);
    EXPECT_EQ(delegate.stepNames.front(), "Undo Description Text") << "no string table installed";
    EXPECT_EQ(delegate.calls.back(), "end");
    // The post has to come while the capture is still open, so it is the last entry but one,
    // followed by the end.
    EXPECT_EQ(delegate.calls[delegate.calls.size() - 2], "post 8");
    EXPECT_EQ(value(c.opacity), 0.3);
    // The undo name carries the channel's name once a table fills the key.
    YNBuildContext::setLocalizer([](const KWString& key) {
        return key == KWString("Undo Description Text") ? KWString("Undo %@") : key;
    });
    EXPECT_EQ(QVViewController::undoNameForChannel(a.opacity).toUTF8(), "Undo Opacity");
    YNBuildContext::setLocalizer(nullptr);
    // An end without its start closes nothing.
    opacity->endSliderDrag();
    opacity->didChangeChannel();
    EXPECT_EQ(delegate.depth, 0);
}

// The colour row's well, clicked, opens the shared colour panel; a drag
// there is one capture around every colour, a single change its own, and a
// row freed while its well is active leaves the panel without a target.
TEST_F(KitTest, AColourRowsPanelDragIsOneCaptureAndAFreedRowLeavesThePanel)
{
    // Stands in for the system's colour panel, so the test can play the panel's begin, change and
    // end calls. It is installed process-wide and has to be removed before this local is
    // destroyed.
    rt::ScriptedInteraction panel;
    rt::Interaction::install(&panel);
    // The folder is declared before the root and stays when the root is freed, so the channel can
    // still be read afterwards.
    QVChannelFolder folder{nullptr, KWString("Properties"), nullptr, 1, 0};
    auto* colour = new QVChannelColor("Color", &folder, 310, 0);
    auto root = std::make_unique<QVViewCtlrRoot>(nullptr, &context);
    root->setDelegate(&delegate);
    root->augmentUIWithFolder(&folder, &context);
    root->didBuildUI();
    auto* row = dynamic_cast<QVChanColorController*>(root->getControllerForChan(colour));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->colorWell(), nullptr);
    ui::Event click;
    click.type = ui::EventType::leftMouseDown;
    click.clickCount = 1;
    // The click makes the well the panel's owner; from here on the panel's calls reach the row
    // through it.
    row->colorWell()->mouseDown(click);
    ASSERT_EQ(panel.colorPanelOwner(), row->colorWell());
    EXPECT_TRUE(panel.colorPanel().showsAlpha);
    delegate.calls.clear();
    // Three colours between begin and end make one step, and only the last, red 0.75 with alpha
    // 0.5, is what the channel keeps.
    panel.colorPanelWillBeginChanges();
    for (double red : {0.25, 0.5, 0.75})
        panel.colorPanelDidChangeColor({red, 0, 0, 0.5});
    EXPECT_EQ(delegate.depth, 1) << "open until the drag ends";
    panel.colorPanelDidEndChanges();
    EXPECT_EQ(delegate.depth, 0);
    EXPECT_EQ(delegate.steps, 1);
    EXPECT_NEAR(colour->getColor(kCMTimeZero).getRed(), 0.75, 1e-6);
    EXPECT_NEAR(colour->getColor(kCMTimeZero).getAlpha(), 0.5, 1e-6);
    // A change outside a begin and end pair has to open and close its own capture: depth is back
    // at 0 and steps goes from 1 to 2.
    panel.colorPanelDidChangeColor({1, 0, 0, 1}); // typed
    EXPECT_EQ(delegate.depth, 0);
    EXPECT_EQ(delegate.steps, 2);

    // Starts the third step and leaves it open, so that the row is freed in the middle of a drag.
    panel.colorPanelWillBeginChanges();
    panel.colorPanelDidChangeColor({0, 1, 0, 1});
    EXPECT_EQ(delegate.depth, 1);
    // Freeing the row must end the capture it had opened; otherwise the document would stay in an
    // edit that nobody closes.
    root.reset();
    EXPECT_EQ(delegate.depth, 0) << "the freed row ended its drag";
    EXPECT_EQ(panel.colorPanelOwner(), nullptr);
    EXPECT_TRUE(panel.isColorPanelShown());
    // The panel goes on without an owner. Had this blue reached the channel, its green would have
    // dropped from 1 to 0 and the steps risen to 4.
    panel.colorPanelDidChangeColor({0, 0, 1, 1});
    panel.colorPanelDidEndChanges();
    EXPECT_EQ(delegate.steps, 3);
    EXPECT_NEAR(colour->getColor(kCMTimeZero).getGreen(), 1, 1e-6);
    rt::Interaction::install(nullptr);
}

TEST_F(KitTest, SwitchesAndChoicesShowAMixedSelectionAndSetEveryChannel)
{
    PaneObject a(1.0), b(1.0);
    // Only the second object is changed, so its switch is on and its choice is 2 while the first
    // object's are off and 0.
    b.shadow->setValue(kCMTimeZero, 1.0);
    b.blend->setValue(kCMTimeZero, 2.0);
    auto root = pane(a, {&b});
    auto* shadow = row<QVChanBoolController>(*root, a.shadow);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->checkBox()->state(), WGButton::kMixedState);
    // A click on the mixed state settles it as on for both objects.
    shadow->checkBox()->performClick();
    EXPECT_EQ(value(a.shadow), 1.0);
    EXPECT_EQ(value(b.shadow), 1.0);
    EXPECT_EQ(shadow->checkBox()->state(), WGButton::kOnState);

    auto* blend = row<QVChanEnumController>(*root, a.blend);
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(blend->showsMixedItems());
    // Three choices plus two leading items that stand for the mixed selection. A choice's item
    // index is therefore its number plus 2 as long as the values differ.
    EXPECT_EQ(blend->popUp()->cell().numberOfItems(), 5);
    EXPECT_EQ(blend->displayedValue(), "Enum Unequal Multiselection");
    const int steps = delegate.steps;
    blend->selectItem(1);
    EXPECT_EQ(delegate.steps, steps) << "the second leading item names no choice";
    EXPECT_EQ(value(a.blend), 0.0);
    // Item 3 less the two leading ones is choice 1, "Add". Once both channels agree the leading
    // items go, and item indices equal choice numbers again.
    blend->selectItem(3); // choice 1
    EXPECT_EQ(value(a.blend), 1.0);
    EXPECT_EQ(value(b.blend), 1.0);
    EXPECT_FALSE(blend->showsMixedItems());
    EXPECT_EQ(blend->displayedValue(), "Add");
    // The title is matched without regard to case, so "multiply" finds choice 2. A title that is
    // not in the list is refused.
    EXPECT_TRUE(blend->setValueFromString("multiply"));
    EXPECT_EQ(value(b.blend), 2.0);
    EXPECT_FALSE(blend->setValueFromString("Screen"));
}

// A choice row follows its channel's strings: another list of as many
// choices replaces the titles at the next update, the choice kept.
TEST_F(KitTest, AChoiceRowTakesAnotherListOfAsManyStrings)
{
    PaneObject a(1.0);
    auto root = pane(a);
    auto* blend = row<QVChanEnumController>(*root, a.blend);
    ASSERT_NE(blend, nullptr);
    // The last choice is selected, so the check at the end shows that the index 2 was kept and not
    // set back to the first.
    a.blend->setValue(kCMTimeZero, 2.0);
    blend->update();
    EXPECT_EQ(blend->popUp()->titleOfSelectedItem(), "Multiply");
    // The new list has three strings like the old one, so a row that compared only the number of
    // items would go on showing the old titles.
    a.blend->clearStrings();
    a.blend->setStrings(KWString("Over;Under;Beside"));
    blend->update();
    WGPopUpButtonCell& cell = blend->popUp()->cell();
    ASSERT_EQ(cell.numberOfItems(), 3);
    EXPECT_EQ(cell.itemTitleAtIndex(0), "Over");
    EXPECT_EQ(cell.itemTitleAtIndex(1), "Under");
    EXPECT_EQ(cell.itemTitleAtIndex(2), "Beside");
    EXPECT_EQ(blend->popUp()->titleOfSelectedItem(), "Beside");
}

TEST_F(KitTest, ACompoundRowHasOneFieldPerSubChannelEditingTheAssociatedOnes)
{
    PaneObject a(1.0), b(1.0);
    auto root = pane(a, {&b});
    auto* position = row<QVChanCompoundController>(*root, a.position);
    ASSERT_NE(position, nullptr);
    // A 2D position has two sub-channels; the first field is X, as the identifier check below
    // confirms.
    ASSERT_EQ(position->fields().size(), 2u);
    QVChanDoubleController* x = position->fields()[0];
    EXPECT_EQ(x->channel(), a.position->getChildWithID(QVChannel2D::kXID));
    // The pane associated only the position channels themselves; the row has to pass this on to
    // its fields by pairing sub-channels of the same identifier.
    ASSERT_EQ(x->associatedChannelList().size(), 1u);
    EXPECT_EQ(x->associatedChannelList()[0], b.position->getChildWithID(QVChannel2D::kXID));
    // Typed into the first object's X field, the value must turn up in the second object's X.
    EXPECT_TRUE(x->setValueFromString("25"));
    EXPECT_EQ(value(dynamic_cast<QVChannel*>(b.position->getChildWithID(QVChannel2D::kXID))), 25.0);
}

TEST_F(KitTest, TheSelectedRowsAreGatheredDepthFirstAndAShallowSearchStopsAtEach)
{
    PaneObject a(1.0);
    auto root = pane(a);
    auto* opacity = row<QVChanDoubleController>(*root, a.opacity);
    auto* position = row<QVChanCompoundController>(*root, a.position);
    ASSERT_TRUE(opacity && position);
    ASSERT_EQ(position->fields().size(), 2u);
    QVChanDoubleController* x = position->fields()[0];
    QVChannelBase* xChannel = a.position->getChildWithID(QVChannel2D::kXID);
    // The first three flags say which channels are selected; shallow tells the search not to look
    // inside a row it has already taken.
    struct Case {
        bool opacity, position, x, shallow;
        std::vector<QVViewController*> expected;
    };
    const Case cases[] = {
        {false, false, false, false, {}},
        // A row's label, value and decorations share its channel: one row.
        {true, false, false, false, {opacity}},
        {true, true, true, false, {opacity, position, x}},
        {true, true, true, true, {opacity, position}},
        {false, false, true, true, {x}},
    };
    for (const Case& c : cases) {
        // Each case sets all three flags, on or off, so nothing is carried over from the case
        // before.
        a.opacity->setFlag(kQVChannelFlagSelected, c.opacity);
        a.position->setFlag(kQVChannelFlagSelected, c.position);
        xChannel->setFlag(kQVChannelFlagSelected, c.x);
        std::vector<QVViewController*> selected;
        // Taking position ends a shallow search there, so x is left out of the fourth case. In the
        // fifth, position is not selected, and the search goes on into it and finds x.
        root->getSelectedControllers(selected, c.shallow);
        EXPECT_EQ(selected, c.expected) << c.opacity << c.position << c.x << c.shallow;
    }
}

/// A row that adds one item of its own to the parameter menu.
class ItemRow : public QVChanDoubleController {
public:
    using QVChanDoubleController::QVChanDoubleController;
    // Called while the menu is put together; the item names a command and a target, and choosing
    // it goes to that target.
    void addCustomItemsToParameterPulldown(ui::Menu& menu) override
    {
        auto item = std::make_shared<ui::MenuItem>("Own Item", "ownItem:");
        // The item refers to a member of the row, so the row has to live at least as long as the
        // menu.
        item->setTarget(&target);
        menu.addItem(std::move(item));
    }
    // Public so that a test can add the command's handler to it.
    ui::Responder target;
};

TEST_F(KitTest, ARowsOwnParameterMenuItemsFollowTheKitsAndGoToTheirTarget)
{
    PaneObject a(1.0);
    ItemRow own(a.opacity, &context);
    int performed = 0;
    own.target.addCommand("ownItem:", [&performed](void*) { ++performed; });
    QVAnimStatusCell cell;
    // The row is handed over as the cell's controller; it is through this that the cell can ask it
    // for further items.
    cell.setChannels(a.opacity, {}, &own);
    auto menu = cell.menu();
    ui::MenuItem* item = menu->itemWithCommand("ownItem:");
    ASSERT_NE(item, nullptr);
    // The kit's own items come first: the row's item has to stand after the reset.
    EXPECT_GT(menu->indexOfItem(item), menu->indexOfItem(menu->itemWithCommand("resetParameter:")));
    // Passing the item lets the cell find the target. The plain cell below gets the same command
    // without one and has to answer false.
    EXPECT_TRUE(cell.performCommand("ownItem:", item));
    EXPECT_EQ(performed, 1);
    // The kit's rows add nothing; an unknown command without a target is
    // not the cell's.
    QVChanDoubleController plain(a.opacity, &context);
    QVAnimStatusCell plainCell;
    plainCell.setChannels(a.opacity, {}, &plain);
    EXPECT_EQ(plainCell.menu()->itemWithCommand("ownItem:"), nullptr);
    EXPECT_FALSE(plainCell.performCommand("ownItem:"));
}

TEST_F(KitTest, ARowsButtonSitsAtItsRightEndAndFollowsTheColumnsAndAHeadingKeepsItAsItsCustomButton)
{
    PaneObject a(1.0);
    // A row with its keyframe indicator (the context shows them): the
    // button sits left of it.
    QVChanDoubleController opacity(a.opacity, &context);
    ASSERT_NE(opacity.view(), nullptr);
    // The width the keyframe indicator takes at the right end of the row; the button's place is
    // counted from there.
    const double decorations = YNAnimController::defaultWidth();
    // The row is now 100 + 150 = 250 wide, the number the expected frame starts from.
    opacity.resizeColumnsLabelWidth(100, 150);
    auto button = std::make_shared<ui::View>(ui::Rect(0, 0, 30, 10));
    opacity.addButton(button, false);
    EXPECT_EQ(opacity.rowButton(), button.get());
    EXPECT_EQ(button->superview(), opacity.view());
    const double height = opacity.view()->bounds().height();
    // From the right: 250 less the indicator, less the button's 30, less a gap of 4. Vertically
    // the button's 10 points are centred in the row.
    EXPECT_EQ(button->frame(), ui::Rect(250 - decorations - 30 - 4, (height - 10) / 2, 30, 10));
    // The new width is 120 + 200 = 320, and the button has to move along without being added
    // again.
    opacity.resizeColumnsLabelWidth(120, 200);
    EXPECT_EQ(button->frame().minX(), 320 - decorations - 30 - 4);
    // A second button replaces the first; null takes it away.
    auto second = std::make_shared<ui::View>(ui::Rect(0, 0, 20, 10));
    // A row holds one button at a time, so the first must leave the view when the second comes in.
    opacity.addButton(second, true);
    EXPECT_EQ(button->superview(), nullptr);
    EXPECT_EQ(opacity.rowButton(), second.get());
    opacity.addButton(nullptr, false);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(opacity.rowButton(), nullptr);

    auto* folder = new QVChannelFolder(nullptr, KWString("Shadow"), &a.root, 400, 0);
    QVFolderLabelController heading(folder, &context);
    auto add = std::make_shared<ui::View>(ui::Rect(0, 0, 18, 16));
    // The same call on a folder's heading ends in its custom button, which is shown at once.
    heading.addButton(add, false);
    EXPECT_EQ(heading.customButton(), add.get());
    EXPECT_TRUE(heading.isDisplayingCustomButton());
}

TEST_F(KitTest, AFolderTwiddlesThroughTheDelegatesFoldStateAndTheRowsBelowMove)
{
    PaneObject a(1.0);
    auto* folder = new QVChannelFolder(nullptr, KWString("Shadow"), &a.root, 400, 0);
    // Two rows inside the folder: opening it must move what is below by exactly two row heights.
    new QVChannelDouble(1.0, KWString("Distance"), folder, 1, 0);
    new QVChannelDouble(1.0, KWString("Blur"), folder, 2, 0);
    auto after = new QVChannelDouble(1.0, KWString("After"), &a.root, 401, 0);
    // Set before the pane is built, because the folder takes its first state then; the delegate
    // answers collapsed.
    delegate.collapsedStored = true;
    auto root = pane(a);
    auto* rows = row<QVChanFolderController>(*root, folder);
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(rows->isCollapsed()) << "the delegate's state";
    QVViewController* afterRow = root->getControllerForChan(after);
    // Positions in the folded state, from which the open ones are reckoned.
    const double closedY = afterRow->view()->frame().minY();
    const double closedHeight = root->view()->frame().height();
    // The change is told to the delegate once, with the folder and false for open, and the row
    // below and the pane each gain two row heights.
    rows->twiddle();
    EXPECT_FALSE(rows->isCollapsed());
    ASSERT_EQ(delegate.collapses.size(), 1u);
    EXPECT_EQ(delegate.collapses[0], std::make_pair(static_cast<QVChannelBase*>(folder), false));
    EXPECT_EQ(afterRow->view()->frame().minY(), closedY + 2 * QVLabeledParamController::kRowHeight);
    EXPECT_EQ(root->view()->frame().height(), closedHeight + 2 * QVLabeledParamController::kRowHeight);
    rows->collapse(true);
    EXPECT_EQ(afterRow->view()->frame().minY(), closedY);
    // Without the delegate's state the folder keeps its own fold flag.
    delegate.collapsedStored = false;
    // A new pane on the same channels. This time the delegate stores nothing and the folder's own
    // flag is clear, so it starts open, and folding it sets the flag on the channel.
    auto other = pane(a);
    auto* own = row<QVChanFolderController>(*other, folder);
    EXPECT_FALSE(own->isCollapsed());
    own->twiddle();
    EXPECT_TRUE(folder->testFoldFlag(kQVFoldFlagCollapsed));
}

TEST_F(KitTest, HiddenChannelsLeaveTheStackAndComeBack)
{
    PaneObject a(1.0);
    auto root = pane(a);
    QVViewController* shadow = root->getControllerForChan(a.shadow);
    QVViewController* blend = root->getControllerForChan(a.blend);
    const double height = root->view()->frame().height();
    // This flag hides for now, unlike the one that keeps a channel out of the pane: the row stays
    // and can come back.
    a.shadow->setFlag(kQVChannelFlagHiddenForNow);
    root->updateHideShowState();
    EXPECT_TRUE(shadow->view()->isHidden());
    // Opacity fills the first row height, so blend moves up into the place the switch had.
    EXPECT_EQ(blend->view()->frame().minY(), QVLabeledParamController::kRowHeight);
    EXPECT_EQ(root->view()->frame().height(), height - QVLabeledParamController::kRowHeight);
    a.shadow->resetFlag(kQVChannelFlagHiddenForNow);
    root->updateHideShowState();
    EXPECT_FALSE(shadow->view()->isHidden());
    EXPECT_EQ(root->view()->frame().height(), height);
    // A channel hidden for the moment when the pane is built gets its row,
    // hidden, and shows once it is no longer hidden.
    a.shadow->setFlag(kQVChannelFlagHiddenForNow);
    auto later = pane(a);
    QVViewController* waiting = later->getControllerForChan(a.shadow);
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->view()->isHidden());
    EXPECT_EQ(later->view()->frame().height(), height - QVLabeledParamController::kRowHeight);
    a.shadow->resetFlag(kQVChannelFlagHiddenForNow);
    later->updateHideShowState();
    EXPECT_FALSE(waiting->view()->isHidden());
    EXPECT_EQ(later->view()->frame().height(), height);
    // A locked channel's row is disabled and takes no edit.
    a.opacity->setFlag(kQVChannelFlagLocked);
    root->updateEnableState();
    auto* opacity = row<QVChanDoubleController>(*root, a.opacity);
    EXPECT_FALSE(opacity->isEnabled());
    EXPECT_FALSE(opacity->setValueFromString("0.2"));
}

TEST_F(KitTest, AHiddenFolderRowThatChangesSizeMovesNoRow)
{
    // A hidden folder stands at the y of the row after it; opening and
    // closing it must not move that row nor the ones below, nor the pane.
    PaneObject a(1.0);
    // Hidden already when the pane is built, so it has a row that takes no room in the stack.
    auto* folder = new QVChannelFolder(nullptr, KWString("Shadow"), &a.root, 400, kQVChannelFlagHiddenForNow);
    new QVChannelDouble(1.0, KWString("Distance"), folder, 1, 0);
    new QVChannelDouble(1.0, KWString("Blur"), folder, 2, 0);
    auto* next = new QVChannelDouble(1.0, KWString("Next"), &a.root, 401, 0);
    auto* last = new QVChannelDouble(1.0, KWString("Last"), &a.root, 402, 0);
    auto root = pane(a);
    auto* rows = row<QVChanFolderController>(*root, folder);
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(rows->view()->isHidden());
    QVViewController* nextRow = root->getControllerForChan(next);
    QVViewController* lastRow = root->getControllerForChan(last);
    const double nextY = nextRow->view()->frame().minY();
    const double lastY = lastRow->view()->frame().minY();
    const double height = root->view()->frame().height();
    // Makes sure the rows compared below stand right after one another, with nothing in between.
    ASSERT_EQ(lastY, nextY + QVLabeledParamController::kRowHeight);
    // Three turns take the folder through both directions and leave it folded the other way than
    // it began. Each changes its own height while hidden, and nothing else may move.
    for (int i = 0; i < 3; ++i) {
        rows->twiddle();
        EXPECT_EQ(nextRow->view()->frame().minY(), nextY) << i;
        EXPECT_EQ(lastRow->view()->frame().minY(), lastY) << i;
        EXPECT_EQ(root->view()->frame().height(), height) << i;
    }
    // Shown again, it takes its room as it is now.
    folder->resetFlag(kQVChannelFlagHiddenForNow);
    root->updateHideShowState();
    // The room it now gets has to be its present height and not the one it had when it was hidden.
    EXPECT_EQ(nextRow->view()->frame().minY(), rows->view()->frame().maxY());
    EXPECT_EQ(lastRow->view()->frame().minY(), nextRow->view()->frame().maxY());
    EXPECT_EQ(root->view()->frame().height(), height + rows->view()->frame().height());
}

TEST_F(KitTest, ARowShiftedDownKeepsItsShiftWhenTheStackIsLaidOutAgain)
{
    PaneObject a(1.0);
    auto root = pane(a);
    QVViewController* shadow = root->getControllerForChan(a.shadow);
    QVViewController* blend = root->getControllerForChan(a.blend);
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(blend, nullptr);
    const double shadowY = shadow->view()->frame().minY();
    const double blendY = blend->view()->frame().minY();
    ASSERT_LT(shadowY, blendY);
    const double height = root->view()->frame().height();
    // The shift is remembered apart from the position, so that a later layout can add it to the y
    // it works out anew.
    blend->offsetY(1);
    EXPECT_EQ(blend->stackOffsetY(), 1);
    EXPECT_EQ(blend->view()->frame().minY(), blendY + 1);
    // Laid out again (a row above hidden and shown): the shift stays and the
    // pane reaches its lowest row.
    a.shadow->setFlag(kQVChannelFlagHiddenForNow);
    root->updateHideShowState();
    // With the switch hidden, blend moves up by one row height and keeps its single point of
    // shift.
    EXPECT_EQ(blend->view()->frame().minY(), blendY - QVLabeledParamController::kRowHeight + 1);
    a.shadow->resetFlag(kQVChannelFlagHiddenForNow);
    root->updateHideShowState();
    EXPECT_EQ(blend->view()->frame().minY(), blendY + 1);
    // The lowest bottom edge among the visible rows; hidden ones keep a frame but take no room.
    double lowest = 0;
    for (const auto& child : root->controllers())
        if (child->view() && !child->view()->isHidden())
            lowest = std::max(lowest, child->view()->frame().maxY());
    // A shift makes the pane higher only when the shifted row reaches below the normal end of the
    // stack.
    EXPECT_EQ(root->view()->frame().height(), std::max(height, lowest));
    // Back up by as much: the kit's layout again.
    blend->offsetY(-1);
    // The two offsets cancel to zero, and a fresh layout must give the very numbers from before
    // the shift.
    root->restack();
    EXPECT_EQ(blend->view()->frame().minY(), blendY);
    EXPECT_EQ(root->view()->frame().height(), height);
}

TEST_F(KitTest, AFolderAsksItsHeadingToHideTheDisclosureTriangle)
{
    PaneObject a(1.0);
    auto* folder = new QVChannelFolder(nullptr, KWString("Shadow"), &a.root, 400, 0);
    new QVChannelDouble(1.0, KWString("Distance"), folder, 1, 0);
    // Built directly, without a pane around it: the folder row has to work without a parent to lay
    // it out.
    QVChanFolderController rows(folder, &context);
    auto* heading = dynamic_cast<QVFolderLabelController*>(rows.heading());
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(heading->disclosureButton(), nullptr);
    EXPECT_FALSE(heading->disclosureButton()->isHidden());
    rows.setIsDisclosureButtonHidden(true);
    EXPECT_TRUE(heading->disclosureButton()->isHidden());
    // Still folds from code.
    rows.twiddle();
    EXPECT_TRUE(rows.isCollapsed());
    rows.setIsDisclosureButtonHidden(false);
    EXPECT_FALSE(heading->disclosureButton()->isHidden());
}

// An effect's inspector heads its rows with a plain labelled row of its root
// folder: that row shows the folder's name and enable box across the row,
// without a triangle (the rows below do not fold); a row that has its own
// content, or heads a channel that is no folder, keeps what it has.
TEST_F(KitTest, APlainRowHeadingAFolderShowsTheFoldersNameAndBox)
{
    PaneObject a(1.0);
    auto* folder = new QVChannelFolder(nullptr, KWString("Glow"), &a.root, 400, 0);
    folder->setFoldFlag(0x20000);
    auto* amount = new QVChannelDouble(1.0, KWString("Amount"), folder, 1, 0);

    auto heading = std::make_unique<QVLabeledParamController>(folder, &context);
    // Kept before the heading is moved into the group, which owns it from then on.
    QVLabeledParamController* row = heading.get();
    auto rows = std::make_unique<QVViewControllerGroup>(folder, &context);
    rows->augmentUIWithFolder(folder, &context);
    // Putting the heading and the rows together is what gives the plain row its folder label; it
    // had no content of its own before.
    QVFolderGroupController brick(std::move(heading), std::move(rows), &context);
    auto* label = dynamic_cast<QVFolderLabelController*>(row->headingLabel());
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->labelText(), nullptr);
    EXPECT_EQ(label->labelText()->stringValue(), "Glow");
    ASSERT_NE(label->enableButton(), nullptr);
    ASSERT_NE(label->disclosureButton(), nullptr);
    // The triangle exists but is hidden, since folding is not offered here.
    EXPECT_TRUE(label->disclosureButton()->isHidden());
    EXPECT_EQ(label->view()->superview(), row->view());
    EXPECT_DOUBLE_EQ(row->view()->frame().width(), YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth);
    // Label and value column together, 120 + 240 = 360: the folder's label runs across both and
    // not only over the label column.
    brick.resizeColumnsLabelWidth(120, 240);
    EXPECT_DOUBLE_EQ(row->view()->frame().width(), 360);
    EXPECT_DOUBLE_EQ(label->view()->frame().width(), 360);
    // The box takes its state from the folder on update, so this comes before the state is read.
    brick.update();
    EXPECT_EQ(label->enableButton()->state(), WGButton::kOnState);
    // The click goes through to the channel: the folder itself is switched off.
    label->enableButton()->performClick();
    EXPECT_FALSE(folder->isEnabled());

    // A row of a value channel and a row that built its own content.
    QVLabeledParamController plain(amount, &context);
    // For a channel that is no folder the call does nothing and the label stays null.
    plain.buildHeading(&context);
    EXPECT_EQ(plain.headingLabel(), nullptr);
    QVChanDoubleController slider(amount, &context);
    // The row already has its label and field, so the call must not add a child either.
    const std::size_t before = slider.controllers().size();
    slider.buildHeading(&context);
    EXPECT_EQ(slider.headingLabel(), nullptr);
    EXPECT_EQ(slider.controllers().size(), before);
}

// A heading's name starts after its disclosure triangle and its enable box
// in the inspector and in a HUD alike (a HUD's plain labels start nearer the
// edge); a triangle hidden gives its room back in a HUD, and the inspector's
// names keep their column.
TEST_F(KitTest, AHeadingsNameStartsAfterItsTriangleAndItsBox)
{
    YNBuildContext hud(true, KWString("test"));
    // The flags say whether a triangle is asked for, whether the folder has a box, and whether the
    // triangle is hidden afterwards; nameX is where the name must then begin.
    struct Case {
        const char* what;
        YNBuildContext* context;
        bool disclosure;
        bool box;
        bool hideTriangle;
        double nameX;
    };
    // A box moves the name from 18 to 34 in both contexts. Hiding the triangle brings it to 4 only
    // in a HUD without a box; with a box the name stays at 34, and in the inspector it stays at
    // 18.
    const Case cases[] = {
        {"inspector", &context, true, false, false, 18},
        {"inspector, box", &context, true, true, false, 34},
        {"inspector, box, no triangle", &context, false, true, false, 34},
        {"inspector, triangle hidden", &context, true, false, true, 18},
        {"HUD", &hud, true, false, false, 18},
        {"HUD, box", &hud, true, true, false, 34},
        {"HUD, box, no triangle", &hud, false, true, false, 34},
        {"HUD, triangle hidden", &hud, true, false, true, 4},
        {"HUD, box, triangle hidden", &hud, true, true, true, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVChannelFolder folder(nullptr, KWString("Drop Shadow"), nullptr, 7, 0);
        if (c.box)
            folder.setFoldFlag(0x20000);
        QVFolderLabelController heading(&folder, c.context, c.disclosure, false);
        // Hidden after the heading was built, so its layout has to follow a later change as well.
        if (c.hideTriangle)
            heading.setIsDisclosureButtonHidden(true);
        heading.resizeColumnsLabelWidth(90, 188);
        ASSERT_NE(heading.labelText(), nullptr);
        const ui::Rect name = heading.labelText()->frame();
        EXPECT_DOUBLE_EQ(name.minX(), c.nameX);
        EXPECT_EQ(heading.enableButton() != nullptr, c.box);
        // A hidden button may lie under the name, so only the visible ones are compared with its
        // left edge.
        for (WGButton* button : {heading.disclosureButton(), heading.enableButton()}) {
            if (button && !button->isHidden()) {
                EXPECT_LE(button->frame().maxX(), name.minX()) << "no button over the name";
            }
        }
        EXPECT_GT(name.width(), 0);
    }
}

TEST_F(KitTest, AFolderHeadingKeepsItsCustomButtonAtTheRightAndTellsOfThePointer)
{
    QVChannelFolder folder(nullptr, KWString("Layer"), nullptr, 7, 0);
    QVFolderLabelController heading(&folder, &context);
    ui::View* row = heading.view();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(heading.customButton(), nullptr);
    EXPECT_FALSE(heading.isDisplayingCustomButton());
    heading.setDisplayCustomButton(true); // nothing to show
    // The button brings its own size, 20 by 16; the heading decides just where it goes.
    auto button = std::make_shared<WGButton>(ui::Rect(0, 0, 20, 16));
    heading.setCustomButton(button);
    ASSERT_EQ(heading.customButton(), button.get());
    EXPECT_EQ(button->superview(), row);
    EXPECT_TRUE(heading.isDisplayingCustomButton());
    const ui::Rect r = row->bounds();
    // The left edge is the button's 20 points plus the margin of 4 from the right, which makes 24.
    EXPECT_EQ(button->frame(), ui::Rect(r.maxX() - 24, (r.height() - 16) / 2, 20, 16)) << "4 points from the right, centred";
    // The row grows: the button follows at the next update.
    row->setFrame(ui::Rect(row->frame().minX(), row->frame().minY(), r.width() + 100, r.height()));
    heading.update();
    EXPECT_EQ(button->frame().maxX(), r.width() + 100 - 4);
    // Hides the button without giving it up: it stays the custom button and can be shown again.
    heading.setDisplayCustomButton(false);
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(heading.isDisplayingCustomButton());
    heading.setDisplayCustomButton(true);
    EXPECT_FALSE(button->isHidden());

    // The pointer over the heading: told in and out, the clicks still the
    // heading's own views'.
    std::vector<bool> told;
    heading.setHoverHandler([&](bool inside) { told.push_back(inside); });
    // The follower is a view of its own, added last and therefore on top of the heading's other
    // views.
    ui::View* area = row->subviews().back().get();
    ASSERT_EQ(area->trackingAreas().size(), 1u);
    EXPECT_EQ(area->trackingAreas().front().rect, row->bounds());
    const ui::Rect b = button->frame();
    // The point is the button's centre given in the coordinates of the row's superview, hence the
    // row's own origin added in. The follower lies over the button and must let the hit through.
    EXPECT_EQ(row->hitTest(ui::Point{row->frame().minX() + b.minX() + b.width() / 2, row->frame().minY() + b.minY() + b.height() / 2}), button.get())
        << "the button still takes its clicks";
    ui::Event e;
    e.type = ui::EventType::mouseEntered;
    area->dispatch(e);
    e.type = ui::EventType::mouseExited;
    area->dispatch(e);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // An empty handler takes the follower away. The old pointer is only compared here and not
    // followed, as its view may be gone.
    heading.setHoverHandler({});
    EXPECT_NE(row->subviews().back().get(), area) << "no longer followed";
    heading.setCustomButton(nullptr);
    EXPECT_EQ(button->superview(), nullptr);
}

// A controller follows the pointer over its view for an owner (its view's
// bounds, whatever they become), stops when asked or when it goes, and a
// heading's top channel controller is its folder's; a root that is not
// interactive records no animations.
TEST_F(KitTest, AControllerFollowsThePointerOverItsViewForAnOwner)
{
    // Stands for the owner: it only writes down what the watched controller passes on.
    struct Follower : QVViewController {
        using QVViewController::QVViewController;
        void mouseEntered(const ui::Event&) override { told.push_back(true); }
        void mouseExited(const ui::Event&) override { told.push_back(false); }
        std::vector<bool> told;
    };
    Follower follower(nullptr, &context);
    auto row = std::make_unique<QVViewController>(nullptr, &context);
    QVViewController* rowPtr = row.get();
    // A share of the view, so that it outlives its controller further down and its tracking areas
    // can still be counted.
    std::shared_ptr<ui::View> view = rowPtr->sharedView();
    EXPECT_FALSE(rowPtr->isViewTrackingAreaEnabled());
    rowPtr->enableViewTrackingArea(&follower);
    ASSERT_TRUE(rowPtr->isViewTrackingAreaEnabled());
    ASSERT_EQ(view->trackingAreas().size(), 1u);
    // Copied, because the view's list changes when tracking is switched on again or off.
    const ui::TrackingArea area = view->trackingAreas().front();
    EXPECT_TRUE(area.options & ui::kTrackInVisibleRect);
    ASSERT_NE(area.owner, nullptr);
    ui::Event e;
    e.type = ui::EventType::mouseEntered;
    // The event goes to the area's owner as the system would deliver it, and from there it has to
    // arrive at the follower.
    area.owner->dispatch(e);
    e.type = ui::EventType::mouseExited;
    area.owner->dispatch(e);
    EXPECT_EQ(follower.told, (std::vector<bool>{true, false}));
    // Enabling again replaces the area; null stops; the controller going
    // takes its area with it (the view lives on in its tree).
    rowPtr->enableViewTrackingArea(&follower);
    EXPECT_EQ(view->trackingAreas().size(), 1u);
    rowPtr->enableViewTrackingArea(nullptr);
    EXPECT_TRUE(view->trackingAreas().empty());
    EXPECT_FALSE(rowPtr->isViewTrackingAreaEnabled());
    rowPtr->enableViewTrackingArea(&follower);
    // Only the controller goes; the view is still held here and must be left without an area that
    // points to it.
    row.reset();
    EXPECT_TRUE(view->trackingAreas().empty());

    // A heading's top channel controller is its folder's; a row of another
    // channel is its own.
    PaneObject object(1.0);
    std::unique_ptr<QVViewCtlrRoot> root = pane(object);
    EXPECT_EQ(root->topChannelController(), root.get());
    root->setAnimationEnabled(true);
    EXPECT_TRUE(root->isInteractive());
    // Starts hidden, so that the first animation's effect, a view that is shown, can be seen.
    auto shown = std::make_shared<ui::View>();
    shown->setHidden(true);
    root->addAnimation({shown.get(), false, true});
    EXPECT_EQ(root->animations().size(), 1u);
    EXPECT_FALSE(shown->isHidden());
    // From now on a change is applied without being added to the list: the count stays at 1
    // although the view is hidden again.
    root->setIsInteractive(false);
    root->addAnimation({shown.get(), true, false});
    EXPECT_EQ(root->animations().size(), 1u) << "not recorded";
    EXPECT_TRUE(shown->isHidden()) << "but at once";
}

TEST_F(KitTest, AssociationRefusesAChannelOfAnotherKind)
{
    PaneObject a(1.0), b(1.0);
    QVChanDoubleController opacity(a.opacity, &context);
    // A double row cannot edit a switch, so the channel is refused and the list stays as it was.
    EXPECT_FALSE(opacity.addAssociatedChannel(b.shadow));
    EXPECT_TRUE(opacity.associatedChannelList().empty());
    EXPECT_TRUE(opacity.addAssociatedChannel(b.opacity));
    EXPECT_TRUE(opacity.addAssociatedChannel(b.opacity)) << "taken, not added twice";
    EXPECT_EQ(opacity.associatedChannelList().size(), 1u);
    // Null with the last argument true empties the list; the call counts as a success.
    EXPECT_TRUE(opacity.addOrResetAssociatedChannel(nullptr, false, false, true));
    EXPECT_TRUE(opacity.associatedChannelList().empty());
}

// abortAndDirty: the delegate stops its renders and the view is marked for
// display; without a delegate only the view is marked.
TEST_F(KitTest, AbortAndDirtyStopsTheRendersAndMarksTheView)
{
    PaneObject a(1.0);
    for (const bool withDelegate : {true, false}) {
        SCOPED_TRACE(withDelegate ? "with a delegate" : "without one");
        // A context that was given no delegate, for the second round.
        YNBuildContext bare(false, KWString("test"));
        QVChanDoubleController opacity(a.opacity, withDelegate ? &context : &bare);
        opacity.view()->setFrame(ui::Rect(0, 0, 200, 22));
        // Cleared after the frame is set, since changing the frame may itself ask for display; the
        // mark checked below is then the call's own.
        opacity.view()->clearNeedsDisplay();
        ASSERT_FALSE(opacity.view()->needsDisplay());
        delegate.calls.clear();
        opacity.abortAndDirty();
        // The abort is the only call the delegate hears: no capture is opened and no value is
        // announced.
        EXPECT_EQ(delegate.calls, withDelegate ? std::vector<std::string>{"abort"} : std::vector<std::string>{});
        EXPECT_TRUE(opacity.view()->needsDisplay());
    }
}

TEST_F(KitTest, TheStatusCellShowsKeysAndItsMenuSetsThem)
{
    PaneObject a(1.0);
    auto root = pane(a);
    auto* opacity = row<QVChanDoubleController>(*root, a.opacity);
    // The indicator is one of the row's children and is found by its class.
    YNAnimController* anim = nullptr;
    for (const auto& child : opacity->controllers())
        if (auto* found = dynamic_cast<YNAnimController*>(child.get()))
            anim = found;
    ASSERT_NE(anim, nullptr);
    QVAnimStatusCell* cell = anim->cell();
    ASSERT_NE(cell, nullptr);
    cell->updateState(opacity);
    // Without a key the state is 0; with a key at the current time, which the delegate keeps at
    // zero, it is 2.
    EXPECT_EQ(cell->animState(), 0);
    auto menu = cell->menu();
    ASSERT_NE(menu->itemWithCommand("addKeyframe:"), nullptr);
    EXPECT_EQ(menu->itemWithCommand("showInCurveEditor:"), nullptr) << "the kit's cell does not allow it";
    const int steps = delegate.steps;
    // Adding a key is an edit of the document and therefore one undo step.
    EXPECT_TRUE(cell->performCommand("addKeyframe:"));
    EXPECT_EQ(delegate.steps, steps + 1);
    EXPECT_TRUE(a.opacity->hasKeypointAt(kCMTimeZero));
    // The cell keeps its state until it is told to look again.
    cell->updateState(opacity);
    EXPECT_EQ(cell->animState(), 2);
    EXPECT_NE(cell->menu()->itemWithCommand("removeKeyframe:"), nullptr);
    // The key removed was the only one, so the channel is no longer animated at all.
    EXPECT_TRUE(cell->performCommand("removeKeyframe:"));
    EXPECT_FALSE(a.opacity->isAnimated());
}

// A Reset from a row's label, or from the keyframe cell's menu, resets the
// channel of every selected object as one step; a label that stands alone
// resets its own channel only.
TEST_F(KitTest, AResetFromTheLabelOrTheKeyframeMenuResetsEveryAssociatedChannelAsOneStep)
{
    PaneObject a(1.0), b(1.0), c(1.0);
    auto root = pane(a, {&b, &c});
    auto* opacity = row<QVChanDoubleController>(*root, a.opacity);
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(opacity->labelController(), nullptr);
    // The label reaches the associated channels through this parent; the lone label at the end has
    // none.
    ASSERT_EQ(opacity->labelController()->parentController(), opacity);
    ASSERT_EQ(opacity->associatedChannelList().size(), 2u);
    YNAnimController* anim = nullptr;
    for (const auto& child : opacity->controllers())
        if (auto* found = dynamic_cast<YNAnimController*>(child.get()))
            anim = found;
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(anim->cell(), nullptr);
    ASSERT_NE(anim->cell()->menu()->itemWithCommand("resetParameter:"), nullptr);

    // Both ways of resetting are run through the same checks; the calls are kept as functions so
    // that they happen only inside the loop.
    struct Case {
        const char* what;
        std::function<void()> reset;
    };
    const Case cases[] = {
        {"label", [&] { opacity->labelController()->resetChannel(a.opacity); }},
        {"keyframe menu", [&] { EXPECT_TRUE(anim->cell()->performCommand("resetParameter:")); }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        // Moved off the default again for each round, since the round before put them back;
        // otherwise the second way could pass without doing anything.
        a.opacity->setValue(kCMTimeZero, 0.25);
        b.opacity->setValue(kCMTimeZero, 0.5);
        c.opacity->setValue(kCMTimeZero, 0.75);
        const int steps = delegate.steps;
        cs.reset();
        // Three channels are reset, but inside one capture, so the count rises by one and not by
        // three.
        EXPECT_EQ(delegate.steps, steps + 1) << "one step";
        EXPECT_EQ(delegate.depth, 0);
        for (QVChannel* ch : {static_cast<QVChannel*>(a.opacity), static_cast<QVChannel*>(b.opacity),
                              static_cast<QVChannel*>(c.opacity)})
            EXPECT_DOUBLE_EQ(value(ch), 1.0) << "every object's channel is back at its default";
    }

    // A label of its own: only its channel, bracketed.
    a.opacity->setValue(kCMTimeZero, 0.25);
    // Both channels are off their default, so it can be seen which of the two the lone label
    // touches.
    b.opacity->setValue(kCMTimeZero, 0.5);
    QVChanLabelController lone(b.opacity, &context);
    // Without a row above it, the label brackets the edit itself and needs the delegate for that.
    lone.setDelegate(&delegate);
    const int steps = delegate.steps;
    delegate.calls.clear();
    lone.resetChannel(b.opacity);
    EXPECT_EQ(delegate.steps, steps + 1);
    EXPECT_DOUBLE_EQ(value(b.opacity), 1.0);
    EXPECT_DOUBLE_EQ(value(a.opacity), 0.25) << "the other object's channel is not this label's";
    EXPECT_NE(std::find(delegate.calls.begin(), delegate.calls.end(), "willSet"), delegate.calls.end());
    EXPECT_NE(std::find(delegate.calls.begin(), delegate.calls.end(), "didChange"), delegate.calls.end());
}

// augmentUIWithChan answers the row it made and added; augmentUIWithFolder
// the first of the rows it made, or null when it made none.
TEST_F(KitTest, TheRowsTheKitMakesAreReturned)
{
    PaneObject a(1.0);
    // Made by hand and not through pane(), to see what each call returns and adds.
    QVViewCtlrRoot root(nullptr, &context);
    root.setDelegate(&delegate);
    QVViewController* made = root.augmentUIWithChan(a.blend, &context);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->channel(), a.blend);
    EXPECT_NE(dynamic_cast<QVChanEnumController*>(made), nullptr);
    ASSERT_EQ(root.controllers().size(), 1u);
    EXPECT_EQ(root.controllers().front().get(), made) << "and added to the group";

    // The folder's four shown channels follow the one row already there, which makes five; blend
    // then has two rows, as nothing looks for an earlier one.
    QVViewController* first = root.augmentUIWithFolder(&a.root, &context);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->channel(), a.opacity) << "the folder's first shown channel";
    EXPECT_EQ(root.controllers().size(), 5u);
    EXPECT_EQ(root.controllers()[1].get(), first);

    QVChannelFolder empty(nullptr, KWString("Empty"), nullptr, 9, 0);
    // The folder is not empty, but its only channel is hidden, so no row can be made and null is
    // returned.
    new QVChannelDouble(0.0, KWString("Hidden"), &empty, 1, kQVChannelFlagHidden);
    EXPECT_EQ(root.augmentUIWithFolder(&empty, &context), nullptr) << "nothing shown, nothing made";
    EXPECT_EQ(root.augmentUIWithFolder(a.opacity, &context), nullptr) << "not a folder";
    EXPECT_EQ(root.controllers().size(), 5u);
}

TEST(QVInspNumberFormatter, ShowsScaledValuesWithSuffixAndReadsThemBack)
{
    // Each case goes both ways: value to shown, and typed to read. The two are independent
    // numbers, not a round trip.
    struct Case {
        double scale;
        const char* suffix;
        int digits;
        double value;
        const char* shown;
        const char* typed;
        double read;
    };
    // 0.5 times 100 gives "50.0%", and "25%" divided by 100 reads as 0.25. Blanks around a number
    // and a missing suffix are accepted, and -0.001 with two digits must show as "0.00" without a
    // minus sign.
    const Case cases[] = {
        {100, "%", 1, 0.5, "50.0%", "25%", 0.25},
        {180 / M_PI, "°", 1, M_PI / 2, "90.0°", "45", M_PI / 4},
        {1, "", 0, 12.4, "12", " 7 ", 7},
        {1, "", 2, -0.001, "0.00", "-3.5", -3.5},
    };
    for (const Case& c : cases) {
        QVInspNumberFormatter f;
        f.setScale(c.scale);
        f.setSuffix(c.suffix);
        f.setDigits(c.digits);
        EXPECT_EQ(f.stringForValue(c.value), c.shown);
        double read = 0;
        ASSERT_TRUE(f.valueForString(c.typed, read)) << c.typed;
        EXPECT_NEAR(read, c.read, 1e-12) << c.typed;
    }
    QVInspNumberFormatter limited;
    limited.setMinimum(0);
    limited.setMaximum(1);
    double read = 0;
    // A number beyond the limits is not refused but brought to the nearest one: 4 becomes 1.
    EXPECT_TRUE(limited.valueForString("4", read));
    EXPECT_EQ(read, 1);
    // Made whole in one call: suffix, limits and digits.
    const auto percent = QVInspNumberFormatter::formatterWithSuffix("%", 0, 100, 2);
    EXPECT_EQ(percent->stringForValue(12.5), "12.50%");
    EXPECT_TRUE(percent->valueForString("140%", read));
    EXPECT_EQ(read, 100);
    EXPECT_TRUE(percent->valueForString("-3", read));
    EXPECT_EQ(read, 0);
    // What is no number at all is refused, and "nan" counts among it although a plain text
    // conversion may accept it.
    EXPECT_FALSE(limited.valueForString("", read));
    EXPECT_FALSE(limited.valueForString("nan", read));
    // Decibels are 20 times the base-ten logarithm of the value: 1 gives 0.0, zero has no
    // logarithm and shows as -inf, and -6.0206 reads back as 10 to the power -6.0206/20, about
    // 0.5.
    QVDecibelFormatter db;
    EXPECT_EQ(db.stringForValue(0), "-inf dB");
    EXPECT_EQ(db.stringForValue(1), "0.0 dB");
    ASSERT_TRUE(db.valueForString("-6.0206 dB", read));
    EXPECT_NEAR(read, 0.5, 1e-4);
}

// An edit of a channel's flags is bracketed for the delegate as a value's
// is, with the row's own channel; without a delegate nothing is told.
TEST_F(KitTest, AFlagsEditIsBracketedForTheDelegate)
{
    PaneObject a(1.0);
    auto root = pane(a);
    auto* shadow = root->getControllerForChan(a.shadow);
    ASSERT_NE(shadow, nullptr);
    delegate.calls.clear();
    // The pair is called directly; between the two a real edit would change the flags.
    shadow->willSetChannelFlags();
    shadow->didSetChannelFlags();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"willFlags", "didFlags"}));
    YNBuildContext bare(false, KWString("bare"));
    // Its context has no delegate, so the recording one must hear nothing and both calls must
    // simply return.
    QVViewController lone(a.shadow, &bare);
    delegate.calls.clear();
    lone.willSetChannelFlags();
    lone.didSetChannelFlags();
    EXPECT_TRUE(delegate.calls.empty());
}

// A row's view put inside a box: the box takes the view's frame and its
// place in the superview, the view sits at the box's origin with its size,
// and a second call changes nothing; a controller without a view has
// nothing to enclose.
TEST_F(KitTest, ARowsViewIsEnclosedInABoxOfItsFrameOnce)
{
    QVViewController row(nullptr, &context);
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300));
    // Held here because the controller's own view becomes the box; the test still has to look at
    // the view inside.
    std::shared_ptr<ui::View> inner = row.sharedView();
    ASSERT_NE(inner, nullptr);
    // An origin other than zero shows the split: the box takes over 12 and 30, and the view inside
    // goes to 0, 0.
    inner->setFrame(ui::Rect(12, 30, 200, 22));
    parent->addSubview(inner);
    ASSERT_FALSE(row.isEnclosedInBox());
    row.encloseViewInBox();
    EXPECT_TRUE(row.isEnclosedInBox());
    ui::View* box = row.view();
    ASSERT_NE(box, inner.get()) << "the box is the row's view now";
    EXPECT_EQ(box->frame(), ui::Rect(12, 30, 200, 22)) << "with the view's frame";
    EXPECT_EQ(box->superview(), parent.get()) << "in the view's place";
    EXPECT_EQ(inner->superview(), box);
    EXPECT_EQ(inner->frame(), ui::Rect(0, 0, 200, 22)) << "the view at the box's origin, its size kept";
    ASSERT_EQ(parent->subviews().size(), 1u) << "the view left its superview for the box";

    // Were this not guarded, each call would put another box around the last.
    row.encloseViewInBox();
    EXPECT_EQ(row.view(), box) << "once only: no box around the box";
    EXPECT_EQ(inner->superview(), box);

    // A view that is in no superview yet is boxed all the same.
    QVViewController loose(nullptr, &context);
    loose.sharedView()->setFrame(ui::Rect(0, 0, 80, 16));
    // The old view is followed after the call; it is still there because the new box holds it.
    ui::View* before = loose.view();
    loose.encloseViewInBox();
    ASSERT_NE(loose.view(), before);
    EXPECT_EQ(loose.view()->superview(), nullptr);
    EXPECT_EQ(loose.view()->frame(), ui::Rect(0, 0, 80, 16));
    EXPECT_EQ(before->superview(), loose.view());
}

// The width a row asks for its value column is the minimum it was given
// (none to start with); a later width replaces the earlier one.
TEST_F(KitTest, ARowsMinimumWidthIsTheValueColumnItAsksFor)
{
    QVViewController row(nullptr, &context);
    EXPECT_EQ(row.minWidth(), 0.0);
    EXPECT_EQ(row.suggestedMinParamWidth(), 0.0);
    // The minimum is passed on as the suggested width of the value column, here 150.
    row.setMinWidth(150);
    EXPECT_EQ(row.minWidth(), 150.0);
    EXPECT_EQ(row.suggestedMinParamWidth(), 150.0);
    // A smaller number shows that the last value counts and not the largest.
    row.setMinWidth(54);
    EXPECT_EQ(row.suggestedMinParamWidth(), 54.0) << "replaced, not widened";
}

// A folder's heading edits the rows' channels below it when told so; with
// recurse every folder below takes the setting, also those inside plain
// groups, and switching it off with recurse clears them all; without
// recurse only the folder itself changes.
TEST_F(KitTest, AFolderTargetsTheChannelsOfItsRowsAndTellsTheFoldersBelowWhenAsked)
{
    // Builds a folder from its rows. Heading and rows have no channels, as only the passing on of
    // the setting matters here.
    const auto folder = [&](std::vector<std::unique_ptr<QVViewController>> rows) {
        auto group = std::make_unique<QVViewControllerGroup>(nullptr, &context);
        for (auto& r : rows)
            group->addController(std::move(r), true);
        return std::make_unique<QVFolderGroupController>(std::make_unique<QVViewController>(nullptr, &context),
                                                         std::move(group), &context);
    };
    std::vector<std::unique_ptr<QVViewController>> deepest;
    deepest.push_back(std::make_unique<QVViewController>(nullptr, &context));
    auto innermost = folder(std::move(deepest));
    // Taken before the folder is moved away; the outermost owns the whole tree in the end and
    // keeps these pointers valid.
    QVFolderGroupController* c = innermost.get();
    // A plain group between the middle folder and the innermost one.
    auto plain = std::make_unique<QVViewControllerGroup>(nullptr, &context);
    // The tree is a, then b, then a plain group, then c. The plain group has no setting of its own
    // and must only hand it down.
    plain->addController(std::move(innermost), true);
    std::vector<std::unique_ptr<QVViewController>> middleRows;
    middleRows.push_back(std::make_unique<QVViewController>(nullptr, &context));
    middleRows.push_back(std::move(plain));
    auto middle = folder(std::move(middleRows));
    QVFolderGroupController* b = middle.get();
    std::vector<std::unique_ptr<QVViewController>> outerRows;
    outerRows.push_back(std::move(middle));
    auto outer = folder(std::move(outerRows));
    QVFolderGroupController* a = outer.get();

    struct Case {
        QVFolderGroupController* target;
        bool on, recurse;
        bool a, b, c;
        const char* what;
    };
    // The cases build on each other. After the second all three are on; the third switches off b
    // alone, so c is still on when the fourth sends off down from b, although b itself is off
    // already.
    const Case cases[] = {
        {a, true, false, true, false, false, "the folder alone"},
        {a, true, true, true, true, true, "every folder below, through the plain group"},
        {b, false, false, true, false, true, "the middle one alone off"},
        {b, false, true, true, false, false, "the middle one and those below it off"},
        {a, false, true, false, false, false, "all off"},
        {c, true, true, false, false, true, "a folder with no folder below"},
    };
    for (const Case& k : cases) {
        // The setting only goes down: the last case turns on c and must leave a and b off.
        k.target->setIsTargetingSubctlrChans(k.on, k.recurse);
        EXPECT_EQ(a->isTargetingSubctlrChans(), k.a) << k.what;
        EXPECT_EQ(b->isTargetingSubctlrChans(), k.b) << k.what;
        EXPECT_EQ(c->isTargetingSubctlrChans(), k.c) << k.what;
    }
}

// The Reset of a folder heading's label resets the folder, unless the
// folder targets its rows' channels: then the channels of the rows below
// (through a folder below, its heading not a row) go back to their
// defaults, one edit of the heading, and a channel of the folder that no
// row shows is left as it is.
TEST_F(KitTest, TheResetOfAFolderThatTargetsItsRowsResetsTheRowsChannelsAsOneEdit)
{
    class HeadingRow final : public QVLabeledParamController {
    public:
        HeadingRow(QVChannelBase* channel, YNBuildContext* context) : QVLabeledParamController(channel, context)
        {
            // Called by the row itself to get a label, since this base does not build its content
            // alone.
            buildRow(context, true, false);
        }
    };
    // The same tree is reset in both modes, and only the channel without a row may come out
    // differently.
    for (bool targeting : {false, true}) {
        SCOPED_TRACE(targeting);
        QVChannelFolder root(nullptr, KWString("Brick"), nullptr, 1, 0);
        // Three channels with a default of 0: one with a row, one with a row inside the inner
        // folder, and one with none.
        auto* shown = new QVChannelDouble(0.0, KWString("Shown"), &root, 2, 0);
        auto* inner = new QVChannelFolder(nullptr, KWString("Inner"), &root, 3, 0);
        auto* deeper = new QVChannelDouble(0.0, KWString("Deeper"), inner, 4, 0);
        auto* unshown = new QVChannelDouble(0.0, KWString("Unshown"), &root, 5, 0);
        auto innerGroup = std::make_unique<QVViewControllerGroup>(inner, &context);
        innerGroup->addController(std::make_unique<QVChanDoubleController>(deeper, &context), true);
        auto group = std::make_unique<QVViewControllerGroup>(&root, &context);
        group->addController(std::make_unique<QVChanDoubleController>(shown, &context), true);
        group->addController(std::make_unique<QVFolderGroupController>(std::make_unique<HeadingRow>(inner, &context),
                                                                       std::move(innerGroup), &context),
                             true);
        auto heading = std::make_unique<HeadingRow>(&root, &context);
        HeadingRow* row = heading.get();
        QVFolderGroupController brick(std::move(heading), std::move(group), &context);
        brick.setIsTargetingSubctlrChans(targeting, true);
        if (targeting) {
            // In the order of the rows. The inner folder itself is not listed; its row gives way
            // to the channel shown inside it.
            EXPECT_EQ(brick.subcontrollerChannels(), (std::vector<QVChannelBase*>{shown, deeper}));
        }
        // All three are moved off their default, so a reset and an untouched channel can be told
        // apart: 0 against 5.
        for (QVChannelDouble* c : {shown, deeper, unshown})
            c->setValue(kCMTimeZero, 5.0);
        const int steps = delegate.steps;
        ASSERT_NE(row->labelController(), nullptr);
        // Started on the heading's label, as the Reset in its menu would be, with the folder as
        // the channel.
        row->labelController()->resetChannel(&root);
        EXPECT_EQ(value(shown), 0.0);
        EXPECT_EQ(value(deeper), 0.0);
        // Without targeting the folder is reset as a whole, and this channel with it; with
        // targeting only what the rows show is reset, so the 5 stays.
        EXPECT_EQ(value(unshown), targeting ? 5.0 : 0.0) << "a channel no row shows";
        EXPECT_EQ(delegate.steps, steps + 1) << "one edit";
        EXPECT_EQ(delegate.depth, 0);
    }
}

// Below such a heading, a row that shows a whole object or a folder as one
// switch is reset as that row's own Reset would: switched on, with the
// object's parameters left as they are.
TEST_F(KitTest, TheHeadingsResetSwitchesOnTheObjectsAndFoldersItsRowsShowAsUnits)
{
    class HeadingRow final : public QVLabeledParamController {
    public:
        HeadingRow(QVChannelBase* channel, YNBuildContext* context) : QVLabeledParamController(channel, context)
        {
            buildRow(context, true, false);
        }
    };
    QVChannelFolder root(nullptr, KWString("Brick"), nullptr, 1, 0);
    // A whole object below the brick, shown further down by a single plain row.
    auto* layer = new QVChannelObjectRootBase(nullptr, KWString("Layer"), &root, 2, 0);
    auto* layerX = new QVChannelDouble(0.0, KWString("X"), layer, 3, 0);
    auto* unit = new QVChannelFolder(nullptr, KWString("Unit"), &root, 4, 0);
    // With the enable check box the folder counts as one switch; the bit is added to those it
    // already has.
    unit->setFoldFlags(unit->getFoldFlags() | kQVFoldFlagEnableCheckBox);
    auto* unitAmount = new QVChannelDouble(0.0, KWString("Amount"), unit, 5, 0);
    auto* value = new QVChannelDouble(0.0, KWString("Value"), &root, 6, 0);
    auto group = std::make_unique<QVViewControllerGroup>(&root, &context);
    // These two rows do not show the parameters inside the object and the folder, so a reset has
    // no business with those.
    group->addController(std::make_unique<QVViewController>(layer, &context), true);
    group->addController(std::make_unique<QVViewController>(unit, &context), true);
    group->addController(std::make_unique<QVChanDoubleController>(value, &context), true);
    auto heading = std::make_unique<HeadingRow>(&root, &context);
    HeadingRow* row = heading.get();
    QVFolderGroupController brick(std::move(heading), std::move(group), &context);
    brick.setIsTargetingSubctlrChans(true, true);
    for (QVChannelDouble* c : {layerX, unitAmount, value})
        c->setValue(kCMTimeZero, 5.0);
    // Both are switched off, so that the reset has something to put back.
    layer->enable(false);
    unit->enable(false);
    const int steps = delegate.steps;
    ASSERT_NE(row->labelController(), nullptr);
    row->labelController()->resetChannel(&root);
    EXPECT_TRUE(layer->isEnabled());
    EXPECT_TRUE(unit->isEnabled());
    EXPECT_EQ(layerX->getValueAsDouble(kCMTimeZero), 5.0) << "the object's own parameters are not the row's";
    EXPECT_EQ(unitAmount->getValueAsDouble(kCMTimeZero), 5.0);
    // The ordinary value row beside them is reset to its default in the same edit.
    EXPECT_EQ(value->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(delegate.steps, steps + 1) << "one edit";
}

// A drop on a row's label lands onto the row, unless the row is one of a
// list a drop reorders: then before it over the upper half of its view and
// after it over the lower half, wherever the row sits in its window.
TEST_F(KitTest, ADropOnARowThatReordersLandsBeforeOrAfterItByTheHalfUnderThePointer)
{
    class ListRow final : public QVViewController {
    public:
        using QVViewController::QVViewController;
        // Marks the row as one of a list that can be reordered, which turns a drop onto it into a
        // drop beside it.
        bool dropsBesideRow() const override { return true; }
    };
    QVChannelFolder folder(nullptr, KWString("Folder"), nullptr, 1, 0);
    ui::View window(ui::Rect(0, 0, 300, 200));
    QVViewController plain(&folder, &context);
    ListRow listed(&folder, &context);
    for (QVViewController* c : {&plain, static_cast<QVViewController*>(&listed)}) {
        // The rows start at 20 and 60, so a place in the window is not the same number as a place
        // in the row; the location must come from the row's own coordinates.
        c->view()->setFrame(ui::Rect(0, c == &plain ? 20 : 60, 300, 20));
        window.addSubview(c->sharedView());
    }
    struct Case {
        QVViewController* row;
        double y; // in the row's view
        std::uint32_t location;
        const char* what;
    };
    // Location 1 means onto, 2 before and 3 after. The rows are 20 high, so the middle is 10: 9.5
    // is still before and 10 itself already after.
    const Case cases[] = {
        {&plain, 2, 1, "an ordinary row: onto"},
        {&plain, 18, 1, "onto, whatever the half"},
        {&listed, 0, 2, "the top edge: before"},
        {&listed, 9.5, 2, "just above the middle: before"},
        {&listed, 10, 3, "the middle: after"},
        {&listed, 19, 3, "the lower half: after"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.row->dropLocationAt(c.row->view()->convertToWindow(ui::Point{150, c.y})), c.location) << c.what;
}

namespace kittest {

/// Objects found by identifier: each has a folder (ID 5) of like parts, each
/// part an opacity at "./300" of the part.
struct PartedObject {
    explicit PartedObject(std::vector<double> opacities)
    {
        for (std::size_t i = 0; i < opacities.size(); ++i) {
            // Each part has its own identifier from 600 up, while the opacity inside is 300 in all
            // of them, so one path fits every part.
            auto* part = new QVChannelFolder(nullptr, KWString("Part"), &parts, static_cast<std::uint32_t>(600 + i), 0);
            opacity.push_back(new QVChannelDouble(opacities[i], KWString("Opacity"), part, 300, 0));
        }
        // Has the same identifier as the parts' opacities but lies directly below the root: the
        // same path ends here when no folder path is given.
        own = new QVChannelDouble(1.0, KWString("Own Opacity"), &root, 300, 0);
    }
    QVChannelFolder root{nullptr, KWString("Object"), nullptr, 1, 0};
    // Declared after root, because it is made with root as its parent.
    QVChannelFolder parts{nullptr, KWString("Parts"), &root, 5, 0};
    std::vector<QVChannelDouble*> opacity;
    QVChannelDouble* own;
};

class ObjectsByIDDelegate : public RecordingDelegate {
public:
    std::map<std::uint32_t, QVChannelBase*> roots;
    // Stands for the document's look-up of an object; an identifier that is not in the map gives
    // null, as for an object that was deleted.
    QVChannelBase* channelObjectRootForID(std::uint32_t id) const override
    {
        auto found = roots.find(id);
        return found == roots.end() ? nullptr : found->second;
    }
};

} // namespace kittest

// A row bound by object identifier and channel path finds its channels
// again: below each part of the folder path, or below the object's root;
// the first becomes its own, the rest are edited with it, and a binding to
// other objects drops the channels of the last one.
TEST_F(KitTest, ARowBoundByIdentifierAndPathFindsItsChannelsAgain)
{
    // Two parts against three, so the lists found also show which object they came from.
    PartedObject first({0.1, 0.2}), second({0.3, 0.4, 0.5});
    ObjectsByIDDelegate objects;
    objects.roots = {{11, &first.root}, {12, &second.root}};
    // The fixture's context lives longer than this local delegate, so the usual one is put back at
    // the end.
    context.setDelegate(&objects);
    auto root = std::make_unique<QVViewCtlrRoot>(nullptr, &context);
    root->setDelegate(&objects);
    // The row is made for the first part's opacity alone; the second part joins only through the
    // binding.
    auto* row = dynamic_cast<QVChanDoubleController*>(root->augmentUIWithChan(first.opacity[0], &context));
    ASSERT_NE(row, nullptr);

    std::vector<QVChannelBase*> shown;
    EXPECT_FALSE(row->reassociateChannels(shown)) << "no identifiers nor path yet";
    // With false the identifier replaces the list, with true it is added to it.
    row->addOrResetAssociatedID(11, false);
    EXPECT_FALSE(row->reassociateChannels(shown)) << "no path yet";
    row->setAssociatedChanPath(KWString("./300"));
    row->setAssociatedFolderChanPath(KWString("./5"));
    // The folder path leads to the parts and the other path from each part to its opacity, which
    // gives two channels: the first is the row's own, the second is associated.
    EXPECT_TRUE(row->reassociateChannels(shown));
    EXPECT_EQ(shown, (std::vector<QVChannelBase*>{first.opacity[0], first.opacity[1]}));
    EXPECT_EQ(row->channel(), first.opacity[0]);
    EXPECT_EQ(row->associatedChannelList(), (std::vector<QVChannelBase*>{first.opacity[1]}));

    // The other object instead: its parts only, and a typed value reaches
    // each of them and nothing of the first object.
    row->addOrResetAssociatedID(12, false);
    row->addOrResetAssociatedID(12, true);
    // 12 replaced 11, and adding it a second time left just one entry.
    EXPECT_EQ(row->associatedSceneNodeIDs(), (std::vector<std::uint32_t>{12}));
    shown.clear();
    // The channel shown so far is not among those found, so the first of the new ones takes its
    // place.
    EXPECT_TRUE(row->reassociateChannels(shown));
    EXPECT_EQ(row->channel(), second.opacity[0]);
    EXPECT_EQ(row->associatedChannelList(), (std::vector<QVChannelBase*>{second.opacity[1], second.opacity[2]}));
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(row->displayedValue(), "-") << "the parts differ";
    // Reaches the three parts of the second object; the first object's 0.1 and 0.2 show that the
    // old association is really gone.
    EXPECT_TRUE(row->field()->typeText("0.75"));
    for (QVChannelDouble* c : second.opacity)
        EXPECT_EQ(value(c), 0.75);
    EXPECT_EQ(value(first.opacity[0]), 0.1);
    EXPECT_EQ(value(first.opacity[1]), 0.2);

    // Both objects: every part of each, in the identifiers' order; the
    // channel the row shows is found again and stays its own.
    row->addOrResetAssociatedID(11, false);
    // Added to the 11 that has just replaced the list, so the order is 11, then 12.
    row->addOrResetAssociatedID(12, true);
    shown.clear();
    EXPECT_TRUE(row->reassociateChannels(shown));
    EXPECT_EQ(shown, (std::vector<QVChannelBase*>{first.opacity[0], first.opacity[1], second.opacity[0],
                                                  second.opacity[1], second.opacity[2]}));
    // It is the third of the five found, yet it stays the row's own, as the row was showing it
    // before. The associated list is the other four in their order.
    EXPECT_EQ(row->channel(), second.opacity[0]);
    EXPECT_EQ(row->associatedChannelList(), (std::vector<QVChannelBase*>{first.opacity[0], first.opacity[1],
                                                                         second.opacity[1], second.opacity[2]}));

    // Without a folder path the path is below each object's root.
    row->setAssociatedFolderChanPath(KWString());
    shown.clear();
    EXPECT_TRUE(row->reassociateChannels(shown));
    // Each object's own opacity now answers to the path, one per object; the part shown before is
    // not among them, so the first object's becomes the row's.
    EXPECT_EQ(shown, (std::vector<QVChannelBase*>{first.own, second.own}));

    // An object that is gone (or a path that leads nowhere) leaves the row
    // as it was.
    row->addOrResetAssociatedID(99, false);
    shown.clear();
    // Identifier 99 has replaced the list and leads to no object. The answer is false, and the row
    // keeps its last channels instead of being left with none.
    EXPECT_FALSE(row->reassociateChannels(shown));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(row->channel(), first.own);
    EXPECT_EQ(row->associatedChannelList(), (std::vector<QVChannelBase*>{second.own}));
    context.setDelegate(&delegate);
}

namespace kittest {

/// A delegate that lets selected channels be dragged, writes their names on
/// the board, and takes drops of its type on any row, writing each down.
class DraggingDelegate : public RecordingDelegate {
public:
    // What the last drag put on the board, kept as pointers so that the order and the objects can
    // be compared.
    std::vector<QVChannelBase*> written;
    std::vector<std::pair<QVChannelBase*, std::uint32_t>> drops;
    int selections = 0;

    // Keeps the selection as a flag on the channel, which is what the question about dragging
    // below looks at.
    void select(bool on, QVChannelBase* channel) override
    {
        ++selections;
        if (on)
            channel->setFlag(kQVChannelFlagSelected);
        else
            channel->resetFlag(kQVChannelFlagSelected);
    }
    bool controllerShouldDragChannel(QVViewController*, QVChannelBase* channel) override
    {
        // A channel that is not selected may not be dragged, so the row has to select its channels
        // before it asks.
        return channel && channel->testFlag(kQVChannelFlagSelected);
    }
    void controllerWriteChannelsToPasteboard(QVViewController*, const std::vector<QVChannelBase*>& channels,
                                             const std::string& name) override
    {
        written = channels;
        // The board is named by the caller; a name other than the drag board's means the general
        // one.
        rt::Pasteboard& board = name == rt::Pasteboard::drag().name() ? rt::Pasteboard::drag() : rt::Pasteboard::general();
        // The type has to be declared before a string is set for it.
        board.declareTypes({"QVPasteListType"});
        std::string names;
        for (QVChannelBase* c : channels)
            names += c->getName().toUTF8() + ";";
        board.setString(names, "QVPasteListType");
    }
    std::uint32_t controllerDraggingSourceOperationMask(QVViewController*, QVChannelBase*, bool) override
    {
        return ui::kDragOperationCopy;
    }
    std::vector<std::string> controllerDroppedTypes(QVViewController*) override { return {"QVPasteListType"}; }
    std::uint32_t controllerValidateDrop(QVViewController*, const QVDraggingInfo& info, std::uint32_t) override
    {
        // Gives copy when the source offers it and 0, which refuses the drop, when it does not.
        return info.sourceOperationMask & ui::kDragOperationCopy;
    }
    bool controllerPrepareForDragOperation(QVViewController*, const QVDraggingInfo&, std::uint32_t) override
    {
        return true;
    }
    bool controllerPerformDragOperation(QVViewController* controller, const QVDraggingInfo& info,
                                        std::uint32_t location) override
    {
        // Without the type, or with an empty list, the drop fails and is not written down.
        if (!info.pasteboard || info.pasteboard->stringForType("QVPasteListType").value_or("").empty())
            return false;
        drops.emplace_back(controller->associatedChannel(), location);
        return true;
    }
};

ui::Event labelMouse(ui::EventType type, const ui::View& label, double dx = 0)
{
    ui::Event e;
    e.type = type;
    // A press counts as one click, a drag event as none.
    e.clickCount = type == ui::EventType::leftMouseDragged ? 0 : 1;
    // The label's centre, moved sideways by dx: a press with 0 and a drag with 10 are 10 points
    // apart, whatever the label's size.
    e.locationInWindow = label.convertToWindow(ui::Point{label.bounds().width() / 2 + dx, label.bounds().height() / 2});
    return e;
}

} // namespace kittest

// A drag from the label of a parameter row: a move of less than 4 points
// drags nothing; further, the row's channels (its own, then those of the
// other selected objects) are selected and put on the drag board, and the
// drag, over another row's label, drops there: the delegate performs the
// drop for that row onto it (location 1). A row of a heads-up display and
// a row the delegate refuses drag nothing.
TEST_F(KitTest, ARowsLabelDraggedCarriesTheRowsChannelsToTheRowItIsDroppedOn)
{
    DraggingDelegate dragging;
    context.setDelegate(&dragging);
    rt::ManualLoop loop;
    // The loop is installed process-wide and removed at the end, before the local goes.
    rt::MainLoop::install(&loop);
    uitest::FakeBackend backend;
    ui::Application application(backend, loop);
    PaneObject a(1.0), b(0.5);
    auto root = std::make_unique<QVViewCtlrRoot>(nullptr, &context);
    // Built by hand because the fixture's own helper would give the root the plain recording
    // delegate, which refuses drags.
    root->setDelegate(&dragging);
    root->augmentUIWithFolder(&a.root, &context);
    for (const auto& each : root->controllers())
        if (each->channel()) {
            EXPECT_TRUE(each->addAssociatedChannel(QVChannelRef(each->channel(), &a.root).getChannel(&b.root)));
        }
    root->didBuildUI();
    ui::Window window(application, ui::Rect(0, 0, 400, 600));
    window.setContentView(root->sharedView());
    // Null when the channel has no labelled row or the row no label; the callers check before they
    // use it.
    auto labelOf = [&](QVChannelBase* channel) -> QVLabelText* {
        auto* r = dynamic_cast<QVLabeledParamController*>(root->getControllerForChan(channel));
        return r && r->labelController() ? r->labelController()->labelText() : nullptr;
    };
    QVLabelText* opacity = labelOf(a.opacity);
    QVLabelText* blend = labelOf(a.blend);
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(blend, nullptr);
    QVViewController* source = opacity->controller();

    opacity->mouseDown(labelMouse(ui::EventType::leftMouseDown, *opacity));
    // Three points stay under the limit of 4, so there is no session yet and the selection is left
    // alone.
    opacity->mouseDragged(labelMouse(ui::EventType::leftMouseDragged, *opacity, 3));
    EXPECT_EQ(source->dragSession(), nullptr) << "3 points are a click";
    EXPECT_FALSE(a.opacity->testFlag(kQVChannelFlagSelected)) << "a press selects nothing";
    // Ten points from the press go past the limit, and the drag starts from the same press.
    opacity->mouseDragged(labelMouse(ui::EventType::leftMouseDragged, *opacity, 10));
    ui::DragSession* session = source->dragSession();
    ASSERT_NE(session, nullptr) << "the row's drag";
    EXPECT_TRUE(a.opacity->testFlag(kQVChannelFlagSelected));
    EXPECT_TRUE(b.opacity->testFlag(kQVChannelFlagSelected));
    // The row's own channel comes first and the other object's after it; both have the same name,
    // which is why the board reads "Opacity;Opacity;".
    EXPECT_EQ(dragging.written, (std::vector<QVChannelBase*>{a.opacity, b.opacity}));
    EXPECT_EQ(session->pasteboard().stringForType("QVPasteListType").value_or(""), "Opacity;Opacity;");
    const ui::Point over = blend->convertToWindow(ui::Point{blend->bounds().width() / 2, blend->bounds().height() / 2});
    // The move has to find the blend label in the window and get the delegate's consent; copy is
    // the operation both sides allow.
    EXPECT_EQ(session->moveTo(window, over, 0), ui::kDragOperationCopy);
    EXPECT_EQ(session->destinationView(), blend);
    EXPECT_EQ(session->drop(), ui::kDragOperationCopy);
    // Lets the work the drop has left on the loop finish before its results are read.
    loop.runUntilIdle();
    ASSERT_EQ(dragging.drops.size(), 1u);
    EXPECT_EQ(dragging.drops[0].first, a.blend) << "dropped on the row under the pointer";
    // An ordinary row is not part of a list that reorders, so the drop lands onto it.
    EXPECT_EQ(dragging.drops[0].second, 1u);
    EXPECT_EQ(source->dragSession(), nullptr) << "the drag ended";

    // The delegate refuses the channels: nothing is dragged.
    struct Refusing : DraggingDelegate {
        bool controllerShouldDragChannel(QVViewController*, QVChannelBase*) override { return false; }
    } refusing;
    // Only the answer about dragging changes. The move is the same 10 points as before, so it is
    // the refusal that stops it.
    root->setDelegate(&refusing);
    opacity->mouseDown(labelMouse(ui::EventType::leftMouseDown, *opacity));
    opacity->mouseDragged(labelMouse(ui::EventType::leftMouseDragged, *opacity, 10));
    EXPECT_EQ(source->dragSession(), nullptr);
    EXPECT_TRUE(refusing.written.empty());
    // Put back before the part that follows, which works with the dragging delegate again.
    root->setDelegate(&dragging);

    // A heads-up display's row: a drag there is no row drag.
    YNBuildContext hud(true, KWString("test"));
    hud.setDelegate(&dragging);
    auto hudRoot = std::make_unique<QVViewCtlrRoot>(nullptr, &hud);
    hudRoot->setDelegate(&dragging);
    hudRoot->augmentUIWithFolder(&a.root, &hud);
    hudRoot->didBuildUI();
    auto* hudRow = dynamic_cast<QVLabeledParamController*>(hudRoot->getControllerForChan(a.blend));
    ASSERT_NE(hudRow, nullptr);
    QVLabelText* hudLabel = hudRow->labelController() ? hudRow->labelController()->labelText() : nullptr;
    // Where a HUD row has no label there is nothing to press, and this part is passed over.
    if (hudLabel) {
        ui::Window hudWindow(application, ui::Rect(0, 0, 300, 400));
        hudWindow.setContentView(hudRoot->sharedView());
        // Still holds the channels of the first drag, which would hide whether this one writes.
        dragging.written.clear();
        hudLabel->mouseDown(labelMouse(ui::EventType::leftMouseDown, *hudLabel));
        hudLabel->mouseDragged(labelMouse(ui::EventType::leftMouseDragged, *hudLabel, 10));
        EXPECT_EQ(hudLabel->controller()->dragSession(), nullptr);
        EXPECT_TRUE(dragging.written.empty());
    }
    // The pane goes while the loop is still installed, and the fixture's context gets back a
    // delegate that outlives it.
    root.reset();
    rt::MainLoop::install(nullptr);
    context.setDelegate(&delegate);
}

// A colour channel of an object whose root reports Rec. 2020 for its
// parameter colours while the channel keeps sRGB: the row's well works in
// the root's space, showing the channel's colour converted into it, and a
// colour chosen there reaches the channel converted back.
TEST_F(KitTest, AColourRowsWellTakesTheColourSpaceItsObjectsRootReports)
{
    class WideRoot final : public QVChannelObjectRootBase {
    public:
        WideRoot() : QVChannelObjectRootBase(nullptr, KWString("Layer"), 2) {}
        // Overrides what an ordinary object root would report; the row has to find this root above
        // the channel and ask it.
        std::uint32_t getDefaultParameterColorSpaceID() const override { return KWColorSpaceCache::kRec2020; }
    };
    WideRoot root;
    auto* properties = new QVChannelFolder(nullptr, KWString("Properties"), &root, 3, 0);
    auto* colour = new QVChannelColor("Color", properties, 310, 0);
    // The channel's own space differs from the root's on purpose, so using the wrong one shows in
    // the numbers.
    colour->setColorSpaceID(KWColorSpaceCache::kSRGB);
    const KWColorSpaceHandle srgb = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
    const KWColorSpaceHandle wide = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec2020);
    colour->setColor(kCMTimeZero, KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb), false);

    QVChanColorController row(colour, &context);
    ASSERT_NE(row.colorWell(), nullptr);
    EXPECT_EQ(row.colorWell()->colorSpaceID(), KWColorSpaceCache::kRec2020);
    float r = 0, g = 0, b = 0, a = 0;
    // The expected components are worked out by the colour class itself, from sRGB into the wide
    // space.
    KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb).getRGBA(wide, r, g, b, a);
    // A check on the test: if the two spaces gave nearly the same red, the comparisons below would
    // pass without a conversion.
    ASSERT_GT(std::abs(r - 0.8f), 0.02f) << "the two spaces give different components";
    const ui::Color shown = row.colorWell()->color();
    EXPECT_NEAR(shown.red, r, 1e-5);
    EXPECT_NEAR(shown.green, g, 1e-5);
    EXPECT_NEAR(shown.blue, b, 1e-5);

    // (0.8, 0.4, 0.2) chosen in the well is a Rec. 2020 colour.
    row.colorWell()->takeColor(ui::Color::rgb(0.8, 0.4, 0.2, 1));
    // The other way round: the chosen numbers are read as wide and turned into sRGB, which is what
    // the channel must hold.
    KWColor(0.8f, 0.4f, 0.2f, 1.0f, wide).getRGBA(srgb, r, g, b, a);
    const KWColor stored = colour->getColor(kCMTimeZero);
    EXPECT_NEAR(stored.getRed(), r, 1e-4);
    EXPECT_NEAR(stored.getGreen(), g, 1e-4);
    EXPECT_NEAR(stored.getBlue(), b, 1e-4);
    // There and back again, 0.8 has to come out as 0.8 within the rounding of two conversions.
    EXPECT_NEAR(row.colorWell()->color().red, 0.8, 1e-4) << "shown back as chosen";

    // A channel outside any object: the well keeps the channel's own space.
    QVChannelFolder loose{nullptr, KWString("Loose"), nullptr, 1, 0};
    auto* plain = new QVChannelColor("Color", &loose, 311, 0);
    plain->setColorSpaceID(KWColorSpaceCache::kSRGB);
    plain->setColor(kCMTimeZero, KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb), false);
    QVChanColorController looseRow(plain, &context);
    EXPECT_EQ(looseRow.colorWell()->colorSpaceID(), KWColorSpaceCache::kSRGB);
    // With one space on both sides there is no conversion, so the red is the 0.8 that was stored.
    EXPECT_NEAR(looseRow.colorWell()->color().red, 0.8, 1e-6);
}
