// The enable-folder and enable-colour rows over a multiple selection.

#include <Talvex/UI/QVEnableFolderParamCtrl.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <widgetry/WGButton.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace enablefolder_test {

/// A shadow folder with its colour (ID 7), of one object.
struct Shadow {
    explicit Shadow(bool on, bool alpha = true)
    {
        folder.enable(on, false);
        if (alpha)
            colour = new QVChannelColor(KWString("Color"), &folder, 7, 0);
        else
            colour = new QVChannelColorNoAlpha(KWString("Color"), &folder, 7, 0);
    }
    QVChannelFolder folder{nullptr, KWString("Drop Shadow"), nullptr, 300, 0};
    QVChannelColorNoAlpha* colour;
};

/// Records the hooks an edit calls, in order, with the channel each names.
struct RecordingDelegate final : QVYtViewCtlrDelegate {
    RecordingDelegate() : QVYtViewCtlrDelegate(nullptr) {}
    void startCaptureModifiedChannels(const KWString&) override { calls.push_back("start"); }
    void endCaptureModifiedChannels() override { calls.push_back("end"); }
    void controllerWillChangeChannel(QVViewController*, QVChannelBase* c) override { record("willChange", c); }
    void stopPlaybackForChannel(QVChannelBase* c) override { record("stop", c); }
    void controllerWillSetChannelValue(QVViewController*, QVChannelBase* c) override { record("willSet", c); }
    void controllerDidSetChannelValue(QVViewController*, QVChannelBase* c) override { record("didSet", c); }
    void controllerDidChangeChannel(QVViewController*, QVChannelBase* c) override { record("didChange", c); }
    void controllerPostNotification(QVViewController*, std::uint32_t flags) override
    {
        calls.push_back("post " + std::to_string(flags));
    }
    void record(const char* what, QVChannelBase* c)
    {
        calls.push_back(std::string(what) + " " + (c ? c->getName().toUTF8() : std::string("-")));
    }
    std::vector<std::string> calls;
};

} // namespace enablefolder_test

using namespace enablefolder_test;

TEST(QVEnableFolderParamCtrl, AMixedSelectionShowsMixedAndAClickSetsEveryFolder)
{
    YNBuildContext context(false, KWString("test"));
    Shadow a(true), b(false);
    QVEnableFolderParamCtrl row(&a.folder, &context);
    ASSERT_NE(row.checkButton(), nullptr);
    EXPECT_EQ(row.checkButton()->title(), "Drop Shadow");
    EXPECT_EQ(row.checkButton()->state(), WGButton::kOnState);
    row.addAssociatedChannel(&b.folder);
    row.notify(0x8);
    EXPECT_EQ(row.checkButton()->state(), WGButton::kOnState) << "only 0x8000 refreshes the box";
    row.notify(0x8000);
    EXPECT_EQ(row.checkButton()->state(), WGButton::kMixedState);
    row.checkButton()->performClick();
    EXPECT_EQ(a.folder.isEnabled(), b.folder.isEnabled());
    EXPECT_EQ(row.checkButton()->state() == WGButton::kOnState, a.folder.isEnabled());
    EXPECT_TRUE(row.areAllChannelsEqual());

    // In a HUD a hidden folder's box is disabled; in the inspector it is not.
    a.folder.setFlag(kQVChannelFlagHidden);
    row.updateEnableState();
    EXPECT_TRUE(row.checkButton()->isEnabled());
    YNBuildContext hud(true, KWString("test"));
    QVEnableFolderParamCtrl hudRow(&a.folder, &hud);
    hudRow.updateEnableState();
    EXPECT_FALSE(hudRow.checkButton()->isEnabled());
    hudRow.setIsLabelHidden(true);
    EXPECT_EQ(hudRow.checkButton()->title(), "");
    hudRow.setIsLabelHidden(false);
    EXPECT_EQ(hudRow.checkButton()->title(), "Drop Shadow");
}

TEST(QVEnableColorParamCtrl, AColourGoesToEveryFoldersColourChannel)
{
    YNBuildContext context(false, KWString("test"));
    Shadow a(true), b(true), c(true);
    QVChannelFolder stranger(nullptr, KWString("Other"), nullptr, 300, 0); // no colour 7 below it
    QVEnableColorParamCtrl row(&a.folder, a.colour, &context);
    ASSERT_NE(row.colorWell(), nullptr);
    EXPECT_TRUE(row.colorWell()->showsAlpha());
    row.addAssociatedChannel(&b.folder);
    row.addAssociatedChannel(&stranger);
    row.addAssociatedChannel(&c.folder);
    row.colorWell()->takeColor(ui::Color::rgb(0.25, 0.5, 0.75, 1));
    for (Shadow* s : {&a, &b, &c}) {
        const KWColor k = s->colour->getColor(kCMTimeZero);
        EXPECT_FLOAT_EQ(k.getRed(), 0.25f);
        EXPECT_FLOAT_EQ(k.getBlue(), 0.75f);
    }
    // The width the row needs: its title measured as the box draws it
    // (after the box, 11-point text), the gap to the well and the well's
    // part; a title of wide letters needs more than one of narrow letters
    // of the same length.
    const ui::Rect box = row.checkButton()->frame(), well = row.colorWell()->frame();
    const double rest = (well.minX() - box.maxX()) + (row.view()->frame().width() - well.minX());
    for (const char* title : {"Drop Shadow", "WWWWWW", "iiiiii"}) {
        row.checkButton()->setTitle(title);
        const double measured = row.checkButton()->titleTextWidth();
        EXPECT_GT(measured, 0.0) << title;
        EXPECT_FLOAT_EQ(static_cast<float>(row.suggestedMinParamWidth()),
                        static_cast<float>(box.minX() + WGButton::kCheckBoxTitleInset + measured + rest))
            << title;
    }
    row.checkButton()->setTitle("WWWWWW");
    const double wide = row.suggestedMinParamWidth();
    row.checkButton()->setTitle("iiiiii");
    EXPECT_GT(wide, row.suggestedMinParamWidth() + 10) << "measured, not counted";

    Shadow plain(true, false);
    QVEnableColorParamCtrl noAlpha(&plain.folder, plain.colour, &context);
    EXPECT_FALSE(noAlpha.colorWell()->showsAlpha()) << "a colour without alpha gets no alpha";
}

// A click on the mixed box of two selected shadows switches both on in the
// edit order: the controller's capture opened, the main folder's change
// announced, every folder set between will-set and did-set, 0x8 posted once,
// the capture closed.
TEST(QVEnableFolderParamCtrl, AClickSwitchesEveryFolderInTheEditOrderAndPostsEightOnce)
{
    RecordingDelegate recording;
    YNBuildContext context(false, KWString("test"));
    context.setDelegate(&recording);
    Shadow a(true), b(false);
    a.folder.setName(KWString("Shadow A"));
    QVEnableFolderParamCtrl row(&a.folder, &context);
    row.setDelegate(&recording);
    row.addAssociatedChannel(&b.folder);
    row.update();
    ASSERT_EQ(row.checkButton()->state(), WGButton::kMixedState);
    recording.calls.clear();
    row.checkButton()->performClick();
    EXPECT_TRUE(a.folder.isEnabled());
    EXPECT_TRUE(b.folder.isEnabled());
    EXPECT_EQ(row.checkButton()->state(), WGButton::kOnState);
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"start", "willChange Shadow A", "stop Shadow A",
                                                          "willSet Shadow A", "didSet Shadow A", "post 8",
                                                          "didChange Shadow A", "end"}));
    // And off again, both of them.
    recording.calls.clear();
    row.checkButton()->performClick();
    EXPECT_FALSE(a.folder.isEnabled());
    EXPECT_FALSE(b.folder.isEnabled());
    EXPECT_EQ(std::count(recording.calls.begin(), recording.calls.end(), "post 8"), 1);
}

// Outside a HUD the box's right end lines up with the value column (the row
// width less the column's right offset, 3 points further); in a HUD it keeps
// the nib's place. The row is never narrower than 150 and the box carries
// its accessibility tag, not a tool tip.
TEST(QVEnableFolderParamCtrl, TheBoxLinesUpWithTheValueColumnAndCarriesItsAccessibilityTag)
{
    for (const bool hud : {false, true}) {
        SCOPED_TRACE(hud ? "HUD" : "inspector");
        YNBuildContext context(hud, KWString("test"));
        Shadow a(true);
        QVEnableFolderParamCtrl row(&a.folder, &context);
        ASSERT_NE(row.view(), nullptr);
        const ui::Rect box = row.checkButton()->frame();
        if (hud) {
            EXPECT_EQ(box.minX(), YNBuildContext::kLabelWidth) << "where the nib puts it";
        } else {
            EXPECT_DOUBLE_EQ(box.minX(), row.view()->frame().width() - context.valueMaxXRightOffset() - box.width() + 3);
        }
        EXPECT_EQ(row.minWidth(), 150);
        EXPECT_EQ(row.checkButton()->accessibilityHelp(), "Check box");
        EXPECT_EQ(row.checkButton()->accessibilityDescription(), "check box");
        EXPECT_EQ(row.checkButton()->toolTip(), "") << "nothing pops up under the pointer";
    }
    Shadow c(true);
    YNBuildContext context(false, KWString("test"));
    QVEnableColorParamCtrl colour(&c.folder, c.colour, &context);
    EXPECT_EQ(colour.minWidth(), 150);
}

// A shadow of an object whose root reports Rec. 2020 for parameter colours
// while the shadow's colour keeps sRGB: the well works in the root's space
// (the channel's colour shown converted into it), and a colour chosen there
// reaches every selected shadow converted back into sRGB.
TEST(QVEnableColorParamCtrl, TheWellTakesTheColourSpaceTheColourChannelsRootReports)
{
    class WideRoot final : public QVChannelObjectRootBase {
    public:
        WideRoot() : QVChannelObjectRootBase(nullptr, KWString("Layer"), 2) {}
        std::uint32_t getDefaultParameterColorSpaceID() const override { return KWColorSpaceCache::kRec2020; }
    };
    const KWColorSpaceHandle srgb = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
    const KWColorSpaceHandle wide = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec2020);
    WideRoot rootA, rootB;
    std::vector<QVChannelFolder*> folders;
    std::vector<QVChannelColor*> colours;
    for (WideRoot* root : {&rootA, &rootB}) {
        auto* folder = new QVChannelFolder(nullptr, KWString("Drop Shadow"), root, 300, 0);
        auto* colour = new QVChannelColor(KWString("Color"), folder, 7, 0);
        colour->setColorSpaceID(KWColorSpaceCache::kSRGB);
        colour->setColor(kCMTimeZero, KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb), false);
        folders.push_back(folder);
        colours.push_back(colour);
    }
    YNBuildContext context(false, KWString("test"));
    QVEnableColorParamCtrl row(folders[0], colours[0], &context);
    row.addAssociatedChannel(folders[1]);
    ASSERT_NE(row.colorWell(), nullptr);
    EXPECT_EQ(row.colorWell()->colorSpaceID(), KWColorSpaceCache::kRec2020);
    float r = 0, g = 0, b = 0, a = 0;
    KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb).getRGBA(wide, r, g, b, a);
    ASSERT_GT(std::abs(r - 0.8f), 0.02f) << "the two spaces give different components";
    EXPECT_NEAR(row.colorWell()->color().red, r, 1e-5);
    EXPECT_NEAR(row.colorWell()->color().green, g, 1e-5);
    EXPECT_NEAR(row.colorWell()->color().blue, b, 1e-5);

    row.colorWell()->takeColor(ui::Color::rgb(0.8, 0.4, 0.2, 1));
    KWColor(0.8f, 0.4f, 0.2f, 1.0f, wide).getRGBA(srgb, r, g, b, a);
    for (QVChannelColor* colour : colours) {
        const KWColor stored = colour->getColor(kCMTimeZero);
        EXPECT_NEAR(stored.getRed(), r, 1e-4);
        EXPECT_NEAR(stored.getGreen(), g, 1e-4);
        EXPECT_NEAR(stored.getBlue(), b, 1e-4);
    }
    row.update();
    EXPECT_NEAR(row.colorWell()->color().red, 0.8, 1e-4) << "shown back as chosen";

    // A shadow outside any object keeps its colour's own space.
    Shadow loose(true);
    loose.colour->setColorSpaceID(KWColorSpaceCache::kSRGB);
    QVEnableColorParamCtrl looseRow(&loose.folder, loose.colour, &context);
    EXPECT_EQ(looseRow.colorWell()->colorSpaceID(), KWColorSpaceCache::kSRGB);
}
