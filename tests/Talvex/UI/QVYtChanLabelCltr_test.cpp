// Folder and channel labels: which label a folder gets, the badge, the
// selection query and renaming.

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include "LayerDocumentFixture.h"

#include <Talvex/UI/QVYtAnimStatusCell.h>
#include <Talvex/UI/QVYtChanLabelCltr.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <widgetry/WGImageView.h>
#include <widgetry/WGTextField.h>

#include <ui/View.h>
#include <ui/Window.h>

#include <typeinfo>

namespace {

// Builds label controllers directly for hand-made channels and folders and reads the outcome off
// their views: class, frames, hidden flags and names. The fixture's two contexts are the main
// switch, since the same folder can get a different label in a HUD. State changes reach a label in
// steps: a test changes a value or a flag, calls update() or resizeColumnsLabelWidth(), and only
// then measures. The subclass here replaces the badge decision with a plain bool, so the badge can
// be toggled without arranging real channel state.
class BadgedFolderLabel : public QVYtFolderLabelCtlr {
public:
    using QVYtFolderLabelCtlr::QVYtFolderLabelCtlr;
    // Starts false, so a new label comes up with its badge hidden; the tests follow a change with
    // update() before looking at the views.
    bool wantsBadge = false;
    bool enableBadge() override { return wantsBadge; }
};

class LabelTest : public layerdoc::LayerDocumentFixture {
protected:
    // The two contexts differ only in the first argument, so when one folder gets different labels
    // from them, the HUD setting is the reason.
    YNBuildContext inspector{false, KWString("test")};
    YNBuildContext hud{true, KWString("test")};
};

} // namespace

TEST_F(LabelTest, AFolderGetsAFolderLabelOnlyWhenItHasSomethingToShow)
{
    QVChannelFolder full(nullptr, KWString("Shadow"), nullptr, 300, 0);
    // The channel joins the folder through its parent argument, which is what makes this folder
    // count as having something to show.
    new QVChannelDouble(1.0, KWString("Blur"), &full, 1, 0);
    QVChannelFolder empty(nullptr, KWString("Empty"), nullptr, 301, 0);
    QVChannelFolder kept(nullptr, KWString("Kept"), nullptr, 302, 0);
    // Apart from name and id, this flag is the only difference from the folder above, so the two
    // rows together tie the label to the flag.
    kept.setFoldFlag(0x800000, true);
    QVBehavior* b = behavior(layer("A"), "Spin");

    struct Case {
        const char* what;
        QVChannelBase* channel;
        YNBuildContext* context;
        bool folderLabel;
    };
    const Case cases[] = {
        {"a folder with channels", &full, &inspector, true},
        {"the same in a HUD", &full, &hud, false},
        {"an empty folder", &empty, &inspector, false},
        {"an empty folder marked 0x800000", &kept, &inspector, true},
        {"an empty behaviour root", b->getRootChannel(), &inspector, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QVChanLabelController> label = QVYtFolderLabelCtlr::make(c.channel, c.context);
        // The cast gives null for any other label class and also for a null result, so a false row
        // says only that no folder label was made.
        EXPECT_EQ(dynamic_cast<QVYtFolderLabelCtlr*>(label.get()) != nullptr, c.folderLabel) << c.what;
    }
    QVYtChanLabelCltr inHUD(&full, &hud);
    EXPECT_EQ(inHUD.badge(), nullptr) << "no badge in a HUD";
}

TEST_F(LabelTest, TheBadgeNarrowsTheLabelOnceAndGivesTheWidthBack)
{
    QVChannelFolder folder(nullptr, KWString("Lighting"), nullptr, 300, 0);
    new QVChannelDouble(1.0, KWString("Shading"), &folder, 1, 0);
    BadgedFolderLabel label(&folder, &inspector);
    ASSERT_NE(label.badge(), nullptr);
    // The badge exists from construction, merely hidden, with its left edge at 116; once it shows,
    // the name has to end at that same 116.
    EXPECT_EQ(label.badge()->frame().minX(), 116);
    EXPECT_TRUE(label.badge()->isHidden());
    const ui::Rect wide = label.labelText()->frame();
    label.wantsBadge = true;
    label.update();
    const ui::Rect narrow = label.labelText()->frame();
    EXPECT_FALSE(label.badge()->isHidden());
    EXPECT_EQ(narrow.maxX(), 116);
    // The second update finds the badge already showing. If every update took the badge's width
    // off again, the name would shrink a little with each refresh.
    label.update();
    EXPECT_EQ(label.labelText()->frame().width(), narrow.width()) << "showing it again changes nothing";
    label.wantsBadge = false;
    label.update();
    EXPECT_TRUE(label.badge()->isHidden());
    // The restored width is compared with the build context's standard text frame, so hiding must
    // bring back the full layout width and not merely something wider than before.
    EXPECT_EQ(label.labelText()->frame().width(), YNBuildContext::labelTextViewFrame(22, false).width());
    (void)wide;
}

// A channel's label laid out for a wider label column: its own view takes
// the column's width inside the kit's box, so the whole name shows; the
// badge keeps to the right edge, ends the name while it shows and gives the
// column's room back when it goes.
TEST_F(LabelTest, AChannelsLabelWidensWithItsColumnAndTheBadgeKeepsToItsRightEdge)
{
    QVChannelFolder folder(nullptr, KWString("Blending"), nullptr, 300, 0);
    // The value given here, 1.0, is the one at which the badge stays hidden; the test later moves
    // away from it and back.
    auto* opacity = new QVChannelDouble(1.0, KWString("Preserve Opacity Of Everything"), &folder, 1,
                                        kQVChannelFlagForceRasterize);
    QVYtChanLabelCltr label(opacity, &inspector);
    ASSERT_NE(label.badge(), nullptr);
    ASSERT_NE(label.view(), nullptr);
    // The size is asserted before front() is used, because front() on an empty list is undefined.
    ASSERT_EQ(label.view()->subviews().size(), 1u) << "the label's view in the kit's box";
    const ui::View& own = *label.view()->subviews().front();
    const double narrowColumn = label.view()->frame().width();
    EXPECT_EQ(label.badge()->frame().maxX(), narrowColumn) << "at the right edge";

    const double column = narrowColumn + 60;
    label.resizeColumnsLabelWidth(column, 200);
    EXPECT_EQ(label.view()->frame().width(), column);
    EXPECT_EQ(own.frame().width(), column) << "the label's own view takes the column";
    EXPECT_EQ(label.badge()->frame().maxX(), column) << "the badge keeps to the right edge";
    // The text's left edge is read after the resize and reused below. With the badge hidden the
    // name runs from x to 4 short of the column's edge, hence column - x - 4.
    const double x = label.labelText()->frame().minX();
    EXPECT_EQ(label.labelText()->frame().width(), column - x - 4);

    opacity->setValue(kCMTimeZero, 0.5);
    label.update();
    ASSERT_FALSE(label.badge()->isHidden()) << "a changed value forces the rasterising";
    EXPECT_EQ(label.labelText()->frame().maxX(), label.badge()->frame().minX()) << "the name ends at the badge";
    // Resizing with the badge showing moves two things together: the badge's right edge goes 20
    // further and the name must follow the badge's left edge, not the column's.
    label.resizeColumnsLabelWidth(column + 20, 200);
    EXPECT_EQ(label.badge()->frame().maxX(), column + 20);
    EXPECT_EQ(label.labelText()->frame().maxX(), label.badge()->frame().minX()) << "and still after a resize";

    opacity->setValue(kCMTimeZero, 1.0);
    label.update();
    EXPECT_TRUE(label.badge()->isHidden());
    // The width must come from the current column, not from one remembered when the badge
    // appeared: the column is now narrowColumn + 80, so the name gets narrowColumn + 76 - x.
    EXPECT_EQ(label.labelText()->frame().width(), column + 20 - x - 4) << "the column's room comes back";
}

TEST_F(LabelTest, TheApplicationsLabelTextNamesItsStatusCellClass)
{
    // A channel row of the application carries the application's label
    // text, whose rows show the application's status cell.
    QVChannelDouble channel(1.0, KWString("Opacity"), nullptr, 1, 0);
    QVYtChanLabelCltr label(&channel, &inspector);
    EXPECT_NE(dynamic_cast<QVYtLabelText*>(label.labelText()), nullptr);
    // Comparing type ids tests the exact class; a dynamic_cast would also accept a derived cell.
    EXPECT_EQ(QVYtLabelText::animStatusClass(), typeid(QVYtAnimStatusCell));
    EXPECT_NE(QVYtLabelText::animStatusClass(), typeid(QVAnimStatusCell)) << "not the kit's cell";
}

TEST_F(LabelTest, ASelectedSubFolderAloneIsNoSelectedChannel)
{
    QVChannelFolder folder(nullptr, KWString("Top"), nullptr, 300, 0);
    auto* sub = new QVChannelFolder(nullptr, KWString("Sub"), &folder, 1, 0);
    auto* inner = new QVChannelDouble(1.0, KWString("Inner"), sub, 1, 0);
    // Only the sub-folder carries the flag at this point, so a search that counted folders would
    // wrongly answer true.
    sub->setFlag(kQVChannelFlagSelected);
    EXPECT_FALSE(QVYtFolderLabelCtlr::anyChannelSelected(&folder));
    // The channel sits two levels below the folder asked about, so the search has to go down
    // through sub-folders to find it.
    inner->setFlag(kQVChannelFlagSelected);
    EXPECT_TRUE(QVYtFolderLabelCtlr::anyChannelSelected(&folder));
}

TEST_F(LabelTest, RenamingThroughAnEditableLabelRenamesTheObject)
{
    QVBehavior* b = behavior(layer("A"), "Spin");
    new QVChannelDouble(1.0, KWString("Rate"), b->getRootChannel(), 900, 0);
    QVYtViewCtlrDelegate delegate(&scene());
    inspector.setDelegate(&delegate);
    QVYtFolderEditableLabelCtlr label(b->getRootChannel(), &inspector);
    EXPECT_TRUE(delegate.controllerDoesOverrideName(&label));
    // Both labels stand for the same root channel, so the different answers depend on the kind of
    // controller and not on the channel.
    QVChanLabelController plain(b->getRootChannel(), &inspector);
    EXPECT_FALSE(delegate.controllerDoesOverrideName(&plain));
    EXPECT_TRUE(delegate.controllerOverriddenName(&plain).empty());
    // This field belongs to no window, so the rename must work without a first responder to give
    // up.
    WGTextField field;
    field.setStringValue("Turn");
    label.setChannelName(field);
    EXPECT_EQ(b->getName().toUTF8(), "Turn");
    EXPECT_FALSE(field.isEditable());
    EXPECT_EQ(delegate.controllerOverriddenName(&label).toUTF8(), "Turn");

    // Typed in a window: the field gives up the keyboard after the rename.
    ui::Window window(application, ui::Rect(0, 0, 300, 40));
    auto typed = std::make_shared<WGTextField>(ui::Rect(0, 0, 200, 20));
    window.contentView()->addSubview(typed);
    typed->setEditable(true);
    // The field is made editable and given the keyboard first, and both steps are asserted;
    // without real focus here, the last check of the test would pass without proving anything.
    ASSERT_TRUE(window.makeFirstResponder(typed.get()));
    ASSERT_EQ(window.firstResponder(), typed.get());
    typed->setStringValue("Wheel");
    label.setChannelName(*typed);
    EXPECT_EQ(b->getName().toUTF8(), "Wheel");
    EXPECT_FALSE(typed->isEditable());
    EXPECT_NE(window.firstResponder(), typed.get()) << "the field resigned first responder";
}

// The editable heading of a behaviour: the enable box only for a folder
// marked 0x20000, the disclosure triangle as asked; the folder labels make
// it for behaviour and effect roots outside a HUD and for no other folder.
TEST_F(LabelTest, ABehavioursHeadingIsEditableAndShowsItsEnableBoxOnlyWhenMarked)
{
    QVBehavior* b = behavior(layer("A"), "Spin");
    QVChannelFolder* root = b->getRootChannel();
    struct Case {
        bool marked, disclosure;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Case& c : cases) {
        // The same root serves all four rows, so the mark is written explicitly each time, before
        // the label is built, and no row inherits it from the one before.
        root->setFoldFlag(0x20000, c.marked);
        QVYtFolderEditableLabelCtlr label(root, &inspector, c.disclosure);
        EXPECT_EQ(label.enableButton() != nullptr, c.marked) << "marked " << c.marked;
        EXPECT_EQ(label.disclosureButton() != nullptr, c.disclosure) << "disclosure " << c.disclosure;
    }
    // The last row left the root unmarked, yet a heading is still expected: the mark decides the
    // enable box, not whether the label is editable.
    auto heading = QVYtFolderEditableLabelCtlr::makeHeading(root, &inspector);
    EXPECT_NE(dynamic_cast<QVYtFolderEditableLabelCtlr*>(heading.get()), nullptr);
    EXPECT_NE(dynamic_cast<QVYtFolderEditableLabelCtlr*>(QVYtFolderLabelCtlr::make(root, &inspector).get()), nullptr);
    EXPECT_EQ(QVYtFolderEditableLabelCtlr::makeHeading(root, &hud), nullptr) << "a HUD keeps its plain labels";
    QVChannelFolder plain(nullptr, KWString("Shadow"), nullptr, 300, 0);
    new QVChannelDouble(1.0, KWString("Blur"), &plain, 1, 0);
    EXPECT_EQ(QVYtFolderEditableLabelCtlr::makeHeading(&plain, &inspector), nullptr);
    // A folder with a channel does get a folder label, as the first test shows, but it must not be
    // the editable kind.
    EXPECT_EQ(dynamic_cast<QVYtFolderEditableLabelCtlr*>(QVYtFolderLabelCtlr::make(&plain, &inspector).get()), nullptr);
}
