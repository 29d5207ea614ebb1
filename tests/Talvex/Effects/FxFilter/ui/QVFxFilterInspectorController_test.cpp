// The inspector controllers of plug-in effects, built without a window: the
// filter's heading and rows, custom parameters with the plug-in's own view
// and their decorations, the colour-correction row and its resizing, the
// absolute-point sliders, and the components that make the controllers.

#include <Talvex/Effects/FxFilter/QVChannelColorCorrection.h>
#include <Talvex/Effects/FxFilter/ui/QVExtendaColorCorrectionController.h>
#include <Talvex/Effects/FxFilter/ui/QVExtendaCustomParameterController.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/ui/QVFxFilterInspectorController.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Effects/FxFilter/ui/QVFxGeneratorInspectorController.h>
#include <Talvex/Effects/FxFilter/ui/RBEffectWarningController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <extenda/ADNAddonry.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWRect.h>
#include <paneline/QVAnimStatusCell.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBlindData.h>
#include <paramlink/QVChannelFolder.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVInspNumberFormatter.h>
#include <runtime/Interaction.h>
#include <runtime/NotificationCenter.h>
#include <widgetry/WGButton.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace inspectortest {

// SetUp creates the filter from this identifier, so a plug-in that carries it must be found in the
// scanned test folder.
constexpr const char* kFilterUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
// These are parameter ids as the test plug-in declares them. They are passed to channelWithID, so
// they must stay in step with the plug-in.
enum : std::uint32_t { kFloat = 1, kPoint = 7, kCustom = 10 };

// Counts the controllers held directly by the given one whose type is T or derives from it. Nested
// groups are not searched, so a count of 0 says nothing about deeper levels.
template <class T>
int countOf(const QVViewController& controller)
{
    int count = 0;
    // Each comparison yields a bool, which adds 0 or 1 to the count.
    for (const auto& held : controller.controllers())
        count += dynamic_cast<const T*>(held.get()) != nullptr;
    return count;
}

class InspectorTest : public ::testing::Test {
protected:
    // The shared registry outlives a single test, so it is emptied before the scan. The scan has
    // to precede the filter, which looks its plug-in up by identifier. A failed assertion here
    // makes the framework skip the test body, so tests may use the filter without checking it
    // again.
    void SetUp() override
    {
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        filter = std::make_unique<QVFxFilter>(nullptr, KWString(kFilterUUID), 0, -1, false);
        ASSERT_NE(filter->getPlugInObject(), nullptr);
    }
    // The filter goes first, so that it no longer holds its plug-in object when the registry is
    // reset.
    void TearDown() override
    {
        filter.reset();
        ADNAddonry::sharedAddonry().reset();
    }
    // The returned pointer is borrowed from the filter's parameters and must not be used after the
    // filter is gone.
    QVChannelBase* channel(std::uint32_t id) { return filter->getParameterHandler().channelWithID(id); }

    std::unique_ptr<QVFxFilter> filter;
    // The two contexts differ in the first argument alone: false for the inspector, true for the
    // HUD. Rows keep to the context they are given, so a test picks the presentation by picking
    // the pointer.
    YNBuildContext inspector{false, KWString("org.plexa.Talvex")};
    YNBuildContext hud{true, KWString("org.plexa.Talvex")};
};

TEST_F(InspectorTest, TheFilterHasAHeadingAndARowPerShownParameterWithThePlugInsViewForTheCustomOne)
{
    QVFxFilterInspectorController controller(filter.get());
    ASSERT_EQ(controller.controllers().size(), 1u);
    auto* folder = dynamic_cast<QVFolderGroupController*>(controller.controllers().front().get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->heading()->channel(), filter->getRootChannel());
    // The filter is not in colour-correction mode here, so its heading must not ask for an
    // animation control.
    EXPECT_FALSE(dynamic_cast<QVLabeledParamController*>(folder->heading())->hasAnimControlInBrickHeading());
    EXPECT_EQ(controller.context().boolValue("UseAbsolutePoints"), false);

    // A row per channel that is not hidden (0x2); the host's point
    // conventions (flip, input points: 0x410020) have theirs kept out of
    // sight, the mix slider's shows.
    int rows = 0;
    // The two counts differ by the channels that carry 0x400000 without 0x2. A channel with
    // 0x410020 counts in rows but not in shown: it gets a controller whose view is hidden.
    int shown = 0;
    for (const QVChannelBase* child : filter->getRootChannel()->getChildren()) {
        rows += !child->testFlag(0x2);
        shown += !child->testFlag(0x2 | 0x400000);
    }
    ASSERT_EQ(folder->group()->controllers().size(), std::size_t(rows));
    int visible = 0;
    for (const auto& row : folder->group()->controllers()) {
        // A row may have no view at all, so the pointer is tested before isHidden is called. Such
        // a row counts as not visible.
        visible += row->view() && !row->view()->isHidden();
        const QVChannelBase* of = row->channel();
        // Rows without a channel are passed over. Among the standard ids the mix is the one that
        // must be visible, and the test runs both ways: a visible flip row fails just as a hidden
        // mix row does.
        if (of && QVExtendaParameterHandler::isStandardID(of->getID())) {
            EXPECT_EQ(row->view() && !row->view()->isHidden(), of->getID() == QVExtendaParameterHandler::kMixID)
                << of->getName().toUTF8();
        }
    }
    EXPECT_EQ(visible, shown);
    // The row is found by its channel, not by its position, so other parameters can be added to
    // the plug-in. If the row has another type the cast leaves null, which the assertion below
    // reports.
    QVExtendaCustomParameterController* custom = nullptr;
    for (const auto& row : folder->group()->controllers())
        if (row->channel() == channel(kCustom))
            custom = dynamic_cast<QVExtendaCustomParameterController*>(row.get());
    ASSERT_NE(custom, nullptr) << "the custom parameter's row is the plug-in's view";
    ASSERT_NE(custom->customView(), nullptr);
    EXPECT_EQ(custom->customView()->width(), 200.0);
    // Not keyframable: the reset pull-down only.
    EXPECT_EQ(countOf<YNAnimController>(*custom), 0);
    EXPECT_EQ(countOf<YNParamPulldownCtlr>(*custom), 1);
    // The row is as wide as its parts: the plug-in's view of 200 plus the pull-down, with nothing
    // added for an animation control.
    EXPECT_EQ(custom->view()->frame().width(), 200.0 + YNParamPulldownCtlr::defaultWidth());
    EXPECT_EQ(custom->view()->frame().height(), 50.0);
    EXPECT_EQ(custom->autoresizingMask(), 0x12);
    EXPECT_EQ(custom->customViewAutoresizingMask(), 0x12);
    EXPECT_EQ(custom->customViewHolder()->superview(), custom->view());
    EXPECT_EQ(custom->plugin(), filter->getPlugInObject());
    EXPECT_EQ(custom->suggestedMaxParamWidth(), 3.4028235e38);
    // The rows stand one below the other in the group.
    EXPECT_EQ(folder->group()->view()->subviews().size(), std::size_t(rows));

    // The mark is cleared first, so that a mark found afterwards can only come from update().
    custom->view()->clearNeedsDisplay();
    custom->update();
    EXPECT_TRUE(custom->customViewHolder()->needsDisplay()) << "the whole row is marked";

    // The row's own controllers (its decorations) are updated with it.
    struct Counted : QVViewController {
        using QVViewController::QVViewController;
        int updates = 0;
        void update() override
        {
            ++updates;
            QVViewController::update();
        }
    };
    auto counted = std::make_unique<Counted>(channel(kCustom), &inspector);
    // The raw pointer is taken before the move empties the unique_ptr. The row owns the controller
    // from then on, so the pointer is good while the row holds it.
    Counted* decoration = counted.get();
    custom->addController(std::move(counted), false);
    custom->update();
    // Exactly one: the earlier update() ran before this controller was added, and a second call in
    // one pass would be caught as well.
    EXPECT_EQ(decoration->updates, 1);
}

TEST_F(InspectorTest, AMisbehavingPlugInsHeadingWarnsAndItsButtonExplains)
{
    // The scripted interaction records alerts in place of showing them, which lets the test read
    // what the user would be told.
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    // The installed pointer refers to a local object. The guard is declared after it and so is
    // destroyed before it, which uninstalls the pointer while it is still valid, also when an
    // assertion leaves the test early.
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    struct Case {
        const char* name;
        bool disabled;
        bool warns;
    };
    // The order of the cases matters: disabling the channels is not undone, so the working plug-in
    // has to be checked first.
    for (const Case c : {Case{"a plug-in at work", false, false}, Case{"a misbehaving one", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.disabled)
            filter->getParameterHandler().softDisableAllChannels();
        // Disabling makes the root channel name another class for its label controller. The
        // inspector reads that name while it builds the heading, so the controller below is
        // created after the disabling.
        EXPECT_EQ(filter->getRootChannel()->getLabelCtlrClassName(), c.warns ? "RBEffectWarningController" : "");
        QVFxFilterInspectorController controller(filter.get());
        auto* folder = dynamic_cast<QVFolderGroupController*>(controller.controllers().front().get());
        ASSERT_NE(folder, nullptr);
        auto* warning = dynamic_cast<RBEffectWarningController*>(folder->heading());
        EXPECT_EQ(warning != nullptr, c.warns);
        EXPECT_EQ(folder->heading()->isKindOfClass("RBEffectWarningController"), c.warns);
        // The working plug-in has an ordinary heading, so the checks of label, button and alert do
        // not apply to it.
        if (!warning)
            continue;
        const std::string name = filter->getRootChannel()->getName().toUTF8();
        EXPECT_EQ(warning->warningLabel(), name + " (off: its plug-in stopped responding)");
        ASSERT_NE(warning->labelController(), nullptr);
        EXPECT_EQ(warning->labelController()->customLabelString().toUTF8(), warning->warningLabel());
        ASSERT_NE(warning->warningButton(), nullptr);
        // The number of alerts is taken just before the click, so the check shows that the click
        // itself raised one, and only one.
        const std::size_t before = interaction.alerts().size();
        warning->warningButton()->performClick();
        ASSERT_EQ(interaction.alerts().size(), before + 1) << "no window: an alert of its own";
        const rt::Alert& told = interaction.alerts().back();
        EXPECT_EQ(told.title, "A plug-in stopped working");
        // The name is looked for with its quotation marks, so the same letters elsewhere in the
        // text would not satisfy the check.
        EXPECT_NE(told.informativeText.find("\"" + name + "\""), std::string::npos) << told.informativeText;
    }
}

TEST_F(InspectorTest, DecorationsFollowTheContextAndTheChannel)
{
    struct Case {
        const char* name;
        std::uint32_t id;
        YNBuildContext* context;
        bool animIndicator;
        double width;
        int anim, reset;
    };
    // Widths are written as sums of their parts. With both decorations a row is 200 + 20 + 16 =
    // 236 wide; without the animation indicator the 20 drops out and 216 remain. In the HUD the
    // plug-in's view is 120 wide and nothing is added, even though the indicator is switched on.
    const Case cases[] = {
        {"keyframable, inspector", kFloat, &inspector, true, 200 + 20 + 16, 1, 1},
        {"keyframable, no animation indicator", kFloat, &inspector, false, 200 + 16, 0, 1},
        {"HUD: the plug-in's HUD view, no decorations", kFloat, &hud, true, 120, 0, 0},
        {"custom in a HUD", kCustom, &hud, true, 120, 0, 0},
    };
    for (const Case& c : cases) {
        // The indicator is set before the row is built, because the decorations are chosen during
        // construction.
        c.context->setShouldDisplayAnimIndicator(c.animIndicator);
        QVExtendaCustomParameterController row(channel(c.id), c.context);
        ASSERT_NE(row.customView(), nullptr) << c.name;
        EXPECT_EQ(row.view()->frame().width(), c.width) << c.name;
        EXPECT_EQ(countOf<YNAnimController>(row), c.anim) << c.name;
        EXPECT_EQ(countOf<YNParamPulldownCtlr>(row), c.reset) << c.name;
        c.context->setShouldDisplayAnimIndicator(true);
    }
}

TEST_F(InspectorTest, RowsWithoutAViewOfThePlugIn)
{
    // Hidden in the inspector for the moment.
    channel(kCustom)->setFlag(0x400000);
    // The row is a temporary that lives until the end of the statement, long enough for its view
    // to be compared with null.
    EXPECT_EQ(QVExtendaCustomParameterController(channel(kCustom), &inspector).customView(), nullptr);
    channel(kCustom)->resetFlag(0x400000);
    // A parameter the plug-in has no view for.
    EXPECT_EQ(QVExtendaCustomParameterController(channel(kPoint), &inspector).customView(), nullptr);
    // A channel no plug-in instance owns.
    QVChannelBlindData loose(KWString("Loose"), nullptr, 0, nullptr, kCustom, 0);
    // This channel has the same id as the custom parameter but no parent folder. The id alone must
    // therefore not lead to a plug-in, and the row has to cope with having none.
    QVExtendaCustomParameterController free(&loose, &inspector);
    EXPECT_EQ(free.plugin(), nullptr);
    EXPECT_EQ(free.customView(), nullptr);
}

// Only a custom parameter the plug-in declared with bit 0x40 gets the row
// that embeds the plug-in's view; one declared without it names no row.
TEST_F(InspectorTest, OnlyACustomParameterDeclaredWithItsViewBitGetsThePlugInsRow)
{
    auto made = QVFxFilterInspectorController::makeRow(channel(kCustom), &inspector);
    EXPECT_NE(dynamic_cast<QVExtendaCustomParameterController*>(made.get()), nullptr) << "declared with 0x40";
    QVChannelBlindData plain(KWString("Plain"), nullptr, 0, nullptr, kCustom, 0);
    // The channel has the custom parameter's id but flags of 0, so its id cannot earn it the
    // plug-in's row. Assigning to made also destroys the row built before.
    made = QVFxFilterInspectorController::makeRow(&plain, &inspector);
    EXPECT_EQ(dynamic_cast<QVExtendaCustomParameterController*>(made.get()), nullptr) << "declared without it";
}

TEST_F(InspectorTest, TheColourCorrectionRowHasNoDecorationsAndTakesTheHeightThePlugInAsks)
{
    QVChannelColorCorrection::Register();
    const std::uint32_t bytes = 1;
    // The channel is created inside the filter's root folder, and the next assertion relies on
    // that: through its parents it reaches the same object manipulator as the filter. The test
    // itself never deletes it.
    auto* correction = new QVChannelColorCorrection(KWString("Correction"), &bytes, sizeof bytes,
                                                    filter->getRootChannel(), 8888, 0);
    ASSERT_EQ(correction->getObjectManipulator(), filter->getObjectManipulator());
    // Made through its component, found along the channel's factory chain.
    std::unique_ptr<QVViewController> made = QVFxFilterInspectorController::makeRow(correction, &inspector);
    // This pointer stays in use after made is moved into the parent group below, which then owns
    // the row.
    auto* row = dynamic_cast<QVExtendaColorCorrectionController*>(made.get());
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->customView(), nullptr);
    EXPECT_EQ(countOf<YNAnimController>(*row) + countOf<YNParamPulldownCtlr>(*row), 0);
    EXPECT_EQ(row->view()->frame().height(), 50.0);

    // The row is put into a group before any notification is sent, so that a change of its height
    // can be followed into the parent.
    QVViewControllerGroup parent(filter->getRootChannel(), &inspector);
    parent.addController(std::move(made), true);
    // The notification carries text, so the view is identified by its address written as a decimal
    // number. The row compares it with its own view.
    const std::string view = std::to_string(reinterpret_cast<std::uintptr_t>(row->customView()));
    // Posts a resize with the filter's plug-in object as sender. View and height are passed as
    // text so that the cases below can send values that do not fit.
    auto post = [&](const std::string& viewText, const std::string& height) {
        rt::NotificationCenter::defaultCenter().post(QVExtendaColorCorrectionController::kResizedNotification,
                                                     filter->getPlugInObject(), {{"view", viewText}, {"height", height}});
    };
    // The row goes from 50 to 80 and the parent has to follow by the same 30.
    post(view, "80");
    EXPECT_EQ(row->view()->frame().height(), 80.0);
    EXPECT_EQ(parent.view()->frame().height(), 80.0) << "the parent grows by the change";
    post("12345", "120");
    EXPECT_EQ(row->view()->frame().height(), 80.0) << "another view";
    // From here the address is the right one again, so hiding is the sole reason why the height of
    // 120 is not taken.
    row->view()->setHidden(true);
    post(view, "120");
    EXPECT_EQ(row->view()->frame().height(), 80.0) << "a hidden row";
    // The row must be visible again for the last case, otherwise the text would be ignored for
    // being sent to a hidden row and the height would stay at 80.
    row->view()->setHidden(false);
    post(view, "tall");
    // Text that does not parse is taken as 0 and still applied, so the row collapses; the former
    // 80 is not kept.
    EXPECT_EQ(row->view()->frame().height(), 0.0) << "a height that is not a number";
}

TEST_F(InspectorTest, AColourCorrectionFilterAsksForTheAnimationControlInItsHeadingOnly)
{
    // The mode is set before the controller is built, since the heading gets its animation control
    // during construction.
    filter->getParameterHandler().setColorCorrection(true);
    QVFxFilterInspectorController controller(filter.get());
    auto* folder = dynamic_cast<QVFolderGroupController*>(controller.controllers().front().get());
    ASSERT_NE(folder, nullptr);
    auto* heading = dynamic_cast<QVLabeledParamController*>(folder->heading());
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->hasAnimControlInBrickHeading());
    // The request is meant for the heading and must not be passed on to the parameter rows, which
    // are built with the same context.
    for (const auto& row : folder->group()->controllers())
        if (auto* labelled = dynamic_cast<QVLabeledParamController*>(row.get())) {
            EXPECT_FALSE(labelled->hasAnimControlInBrickHeading());
        }
    // After construction the context has no value at all under this key, which differs from a
    // stored false such as the one UseAbsolutePoints keeps.
    EXPECT_FALSE(controller.context().boolValue("WantsAnimControlInBrickHeading").has_value());

    // The heading carries one animation control, for the whole folder, at
    // its right end; the heading's label stops short of it, also once the
    // columns are resized.
    ASSERT_EQ(countOf<YNAnimController>(*heading), 1);
    // The count above is 1, so the loop finds a single match. The pointer is borrowed from the
    // heading.
    YNAnimController* anim = nullptr;
    for (const auto& held : heading->controllers())
        if (auto* a = dynamic_cast<YNAnimController*>(held.get()))
            anim = a;
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->channel(), filter->getRootChannel());
    ASSERT_NE(anim->view(), nullptr);
    EXPECT_EQ(anim->view()->superview(), heading->view());
    ASSERT_NE(heading->headingLabel(), nullptr);
    // The first pass, with 0, checks the layout as it was built. The second resizes to a label
    // column of 100 and a parameter column of 200, for a total of 300.
    for (double total : {0.0, 300.0}) {
        SCOPED_TRACE(total);
        if (total > 0)
            heading->resizeColumnsLabelWidth(100.0, total - 100.0);
        const ui::Rect row = heading->view()->frame();
        const ui::Rect control = anim->view()->frame();
        EXPECT_EQ(control.width(), YNAnimController::defaultWidth());
        // The control is a subview of the heading, so its frame is in the heading's coordinates
        // and its right edge can be compared with the heading's width. At 300 it begins at 300
        // less its default width, and the label must end there or earlier.
        EXPECT_EQ(control.maxX(), row.width());
        EXPECT_LE(heading->headingLabel()->view()->frame().maxX(), control.minX());
    }
    EXPECT_EQ(heading->view()->frame().width(), 300.0);
    // The animation control reads the folder's keys: none set, one set.
    ASSERT_NE(anim->cell(), nullptr);
    // The cell's image is refreshed by update(), so it is called before each reading; without the
    // second call the cell would still show the state from before the key was added.
    anim->update();
    EXPECT_EQ(anim->cell()->imageNameForState(), "animNone");
    auto* amount = dynamic_cast<QVChannel*>(channel(kFloat));
    ASSERT_NE(amount, nullptr);
    // The key is set on one parameter while the control stands for the root folder, so the changed
    // image shows that keys of the folder's children are taken into account.
    amount->addKeypointAt(kCMTimeZero);
    anim->update();
    EXPECT_NE(anim->cell()->imageNameForState(), "animNone");

    // A filter that is not in colour-correction mode has none in its heading.
    filter->getParameterHandler().setColorCorrection(false);
    // A new controller is built after the mode is switched off, because the existing one already
    // has its control.
    QVFxFilterInspectorController plain(filter.get());
    auto* plainFolder = dynamic_cast<QVFolderGroupController*>(plain.controllers().front().get());
    ASSERT_NE(plainFolder, nullptr);
    EXPECT_EQ(countOf<YNAnimController>(*plainFolder->heading()), 0);
}

/// An instance whose bounds are a given rectangle.
class BoundedInstance : public QVExtendaSharedBase {
public:
    // The instance is made from the same test plug-in, so its parameters, the point among them,
    // are real and are created in the given folder. The bounds alone are replaced.
    BoundedInstance(QVChannelFolder* folder, KWRect<double> bounds)
        : QVExtendaSharedBase(KWString(kFilterUUID), folder, -1, false), _bounds(bounds)
    {
    }
    // The render state is ignored: the bounds are the same whatever time is asked for.
    void getPlugInBounds(KWRect<double>& rect, const QVRenderState&) override { rect = _bounds; }

private:
    KWRect<double> _bounds;
};

TEST_F(InspectorTest, AbsolutePointSlidersSpanTheBoundsInPixels)
{
    // The folder is declared before the instance that uses it, so it is destroyed after it.
    QVChannelFolder folder(nullptr, KWString("Parameters"), 1);
    BoundedInstance wide(&folder, KWRect<double>(0, 0, 1920, 1080));
    QVChannelBase* point = wide.getParameterHandler().channelWithID(kPoint);
    ASSERT_NE(point, nullptr);
    QVFxFilterInspectorController::adjustAbsolutePoint(*point, wide);
    // The point parameter is a folder whose x and y are separate number channels, each with its
    // own slider range and display conversion.
    auto* x = dynamic_cast<QVChannel*>(static_cast<QVChannelFolder*>(point)->getChildWithID(QVChannel2D::kXID));
    auto* y = dynamic_cast<QVChannel*>(static_cast<QVChannelFolder*>(point)->getChildWithID(QVChannel2D::kYID));
    // Shown in pixels from the centre; stored as fractions of the frame.
    EXPECT_EQ(x->toDisplayValue(x->getSliderMin()), -960.0);
    // A value v is displayed as (v - 0.5) times the frame size. For a width of 1920, 0 becomes
    // -960 and 1 becomes 960; for a height of 1080 the ends are -540 and 540.
    EXPECT_EQ(x->toDisplayValue(x->getSliderMax()), 960.0);
    EXPECT_EQ(x->getSliderMin(), 0.0);
    EXPECT_EQ(x->getSliderMax(), 1.0);
    EXPECT_EQ(y->toDisplayValue(y->getSliderMin()), -540.0);
    EXPECT_EQ(y->toDisplayValue(y->getSliderMax()), 540.0);

    // Bounds without area (a filter without input) leave the sliders alone.
    QVChannelFolder other(nullptr, KWString("Parameters"), 1);
    // The width and height of -1 stand for bounds that enclose nothing, so no pixel scale can be
    // derived from them.
    BoundedInstance empty(&other, KWRect<double>(0, 0, -1, -1));
    QVChannelBase* unchanged = empty.getParameterHandler().channelWithID(kPoint);
    auto* ux = dynamic_cast<QVChannel*>(static_cast<QVChannelFolder*>(unchanged)->getChildWithID(QVChannel2D::kXID));
    // The range is read before the call and compared with itself afterwards, so the test does not
    // depend on what the plug-in declares as its maximum.
    const double before = ux->getSliderMax();
    QVFxFilterInspectorController::adjustAbsolutePoint(*unchanged, empty);
    EXPECT_EQ(ux->getSliderMax(), before);
}

TEST_F(InspectorTest, AbsolutePointFieldsShowPixelsFromTheFrameCentre)
{
    struct Case {
        double width, height, x, y;
        const char* shownX;
        const char* shownY;
    };
    // The last row is off centre on both axes: x is (0.75 - 0.5) * 640 = 160 and y is (0.25 - 0.5)
    // * 480 = -120. The smaller frame also shows that the scale comes from the instance's bounds
    // and is not fixed.
    const Case cases[] = {
        {1920, 1080, 0.5, 0.5, "0.00", "0.00"},       // centre
        {1920, 1080, 0.0, 0.0, "-960.00", "-540.00"}, // one corner
        {1920, 1080, 1.0, 1.0, "960.00", "540.00"},   // the opposite one
        {1920, 1080, 0.0, 1.0, "-960.00", "540.00"},
        {640, 480, 1.0, 0.0, "320.00", "-240.00"},
        {640, 480, 0.75, 0.25, "160.00", "-120.00"},
    };
    for (const Case& c : cases) {
        // Folder and instance are made anew for each case, so no conversion from the previous
        // frame size is carried over.
        QVChannelFolder folder(nullptr, KWString("Parameters"), 1);
        BoundedInstance instance(&folder, KWRect<double>(0, 0, c.width, c.height));
        auto* point = static_cast<QVChannelFolder*>(instance.getParameterHandler().channelWithID(kPoint));
        ASSERT_NE(point, nullptr);
        auto* x = dynamic_cast<QVChannel*>(point->getChildWithID(QVChannel2D::kXID));
        auto* y = dynamic_cast<QVChannel*>(point->getChildWithID(QVChannel2D::kYID));
        // The values are stored before adjustAbsolutePoint runs, so the checks further down would
        // notice if it rescaled them.
        x->setValue(kCMTimeZero, c.x);
        y->setValue(kCMTimeZero, c.y);
        QVFxFilterInspectorController::adjustAbsolutePoint(*point, instance);
        const std::string what = std::to_string(c.width) + " " + std::to_string(c.x) + "," + std::to_string(c.y);
        EXPECT_EQ(QVChanDoubleController::formatterForChannel(x)->stringForValue(x->getValueAsDouble(kCMTimeZero)),
                  c.shownX)
            << what;
        EXPECT_EQ(QVChanDoubleController::formatterForChannel(y)->stringForValue(y->getValueAsDouble(kCMTimeZero)),
                  c.shownY)
            << what;
        // Showing changes nothing stored, and what is typed is stored back
        // as the fraction it shows.
        EXPECT_EQ(x->getValueAsDouble(kCMTimeZero), c.x) << what;
        EXPECT_EQ(y->getValueAsDouble(kCMTimeZero), c.y) << what;
        // The start value of -1 is none of the expected fractions, so a parse that reports success
        // without writing a result is caught.
        double typed = -1;
        ASSERT_TRUE(QVChanDoubleController::formatterForChannel(x)->valueForString(c.shownX, typed)) << what;
        // The text is converted back by dividing by the width and adding 0.5: "160.00" at 640
        // gives 0.25 + 0.5 = 0.75. The comparison allows for rounding in that division, while the
        // stored values above must match exactly.
        EXPECT_DOUBLE_EQ(typed, c.x) << what;
    }
}

TEST_F(InspectorTest, TheGeneratorHasAHeadingBrickAndAnIndentedGroupOfItsShownParameters)
{
    QVFxGenerator generator{nullptr, KWString(kFilterUUID), 0, -1, false};
    ASSERT_NE(generator.getPlugInObject(), nullptr);
    QVFxGeneratorInspectorController controller(&generator);
    // Unlike the filter, whose single folder controller holds both, the generator has its heading
    // and its group side by side, in this order.
    ASSERT_EQ(controller.controllers().size(), 2u);
    auto* heading = dynamic_cast<QVLabeledParamController*>(controller.controllers()[0].get());
    auto* group = dynamic_cast<QVViewControllerGroup*>(controller.controllers()[1].get());
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(heading->isBrick());
    EXPECT_TRUE(group->isIndented());
    EXPECT_TRUE(group->isLevelOneBrick());
    // Only 0x2 keeps a channel from getting a controller. One that carries 0x400000 alone is still
    // counted, as in the filter's rows.
    int shown = 0;
    for (const QVChannelBase* child : generator.getGeneratorFolder().getChildren())
        shown += !child->testFlag(0x2);
    EXPECT_EQ(group->controllers().size(), std::size_t(shown));
}

TEST_F(InspectorTest, TheComponentsOfTheTableMakeThePlugInControllers)
{
    // Both stay null if the table has no row for the class. The casts below then give null as
    // well, and the assertions report it.
    std::unique_ptr<QVUIComponent> filterComponent, generatorComponent;
    for (const QVUIComponentRow& row : QVCoreUIComponentRows()) {
        if (std::string(row.creates) == "QVFxFilterInspectorController")
            filterComponent = QVMakeCoreUIComponent(row);
        if (std::string(row.creates) == "QVFxGeneratorInspectorController")
            generatorComponent = QVMakeCoreUIComponent(row);
    }
    auto* effects = dynamic_cast<QVEffectInspectorComponent*>(filterComponent.get());
    auto* generators = dynamic_cast<QVGeneratorInspectorComponent*>(generatorComponent.get());
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(generators, nullptr);
    std::unique_ptr<QVUIObject> made = effects->create(filter.get());
    EXPECT_NE(dynamic_cast<QVFxFilterInspectorController*>(made.get()), nullptr);
    // Without an effect the component returns null and builds no controller.
    EXPECT_EQ(effects->create(nullptr), nullptr);
    QVFxGenerator generator{nullptr, KWString(kFilterUUID), 0, -1, false};
    // The controller is a temporary that is gone at the end of this statement, before the
    // generator it was made for.
    EXPECT_NE(dynamic_cast<QVFxGeneratorInspectorController*>(generators->create(&generator).get()), nullptr);
}

} // namespace inspectortest
