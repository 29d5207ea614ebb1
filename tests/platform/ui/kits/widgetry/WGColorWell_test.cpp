// The colour well and the shared colour panel: a click opens the panel on
// the well, the panel's colours reach the well's action inside its
// continuous-change bracket, one well is edited at a time, and a well that
// is deactivated or freed leaves the panel without a target.

#include <widgetry/WGColorWell.h>

#include <runtime/Interaction.h>

#include <ui/Event.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wgcolorwell_test {

ui::Event click(const ui::View& view)
{
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 1;
    e.locationInWindow = view.convertToWindow(ui::Point{5, 5});
    return e;
}

/// A well whose begin, action and end are written into a log.
struct LoggedWell {
    std::vector<std::string> log;
    WGColorWell well{ui::Rect(0, 0, 44, 20)};

    LoggedWell()
    {
        well.setAction([this](WGColorWell& w) { log.push_back("set " + std::to_string(w.color().red)); });
        well.setTrackingActions([this](WGColorWell&) { log.push_back("begin"); },
                                [this](WGColorWell&) { log.push_back("end"); });
    }
};

class WGColorWellTest : public ::testing::Test {
protected:
    void SetUp() override { rt::Interaction::install(&panel); }
    void TearDown() override { rt::Interaction::install(nullptr); }
    rt::ScriptedInteraction panel;
};

TEST_F(WGColorWellTest, AClickOpensThePanelOnTheWellsColourAndAnotherClickDeactivates)
{
    LoggedWell w;
    w.well.setShowsAlpha(false);
    w.well.setColor(ui::Color{0.25, 0.5, 0.75, 0.4});
    w.well.mouseDown(click(w.well));
    EXPECT_TRUE(w.well.isActive());
    EXPECT_EQ(WGColorWell::activeWell(), &w.well);
    ASSERT_TRUE(panel.isColorPanelShown());
    EXPECT_EQ(panel.colorPanelOwner(), &w.well);
    EXPECT_EQ(panel.colorPanel().color, (std::array<double, 4>{0.25, 0.5, 0.75, 1}));
    EXPECT_FALSE(panel.colorPanel().showsAlpha);
    w.well.mouseDown(click(w.well));
    EXPECT_FALSE(w.well.isActive());
    EXPECT_EQ(WGColorWell::activeWell(), nullptr);
    EXPECT_TRUE(panel.isColorPanelShown()) << "the panel stays, editing nothing";
    EXPECT_EQ(panel.colorPanelOwner(), nullptr);
    EXPECT_TRUE(w.log.empty());

    // A disabled well takes no click.
    w.well.setEnabled(false);
    w.well.mouseDown(click(w.well));
    EXPECT_FALSE(w.well.isActive());
}

TEST_F(WGColorWellTest, APanelDragIsOneBracketAndASingleChangeIsItsOwn)
{
    LoggedWell w;
    w.well.mouseDown(click(w.well));
    panel.colorPanelWillBeginChanges();
    EXPECT_TRUE(w.log.empty()) << "the bracket opens with the first colour";
    panel.colorPanelDidChangeColor({0.5, 0, 0, 1});
    panel.colorPanelDidChangeColor({0.75, 0, 0, 1});
    EXPECT_TRUE(w.well.isTracking());
    panel.colorPanelDidEndChanges();
    panel.colorPanelDidChangeColor({1, 0, 0, 1}); // typed into a field
    EXPECT_EQ(w.log, (std::vector<std::string>{"begin", "set 0.500000", "set 0.750000", "end", "begin",
                                              "set 1.000000", "end"}));
    EXPECT_EQ(w.well.color().red, 1);
    // A drag without a colour sends nothing.
    w.log.clear();
    panel.colorPanelWillBeginChanges();
    panel.colorPanelDidEndChanges();
    EXPECT_TRUE(w.log.empty());
}

TEST_F(WGColorWellTest, ClosingThePanelOrDeactivatingEndsTheChangeUnderWay)
{
    for (const bool close : {true, false}) {
        LoggedWell w;
        w.well.mouseDown(click(w.well));
        panel.colorPanelWillBeginChanges();
        panel.colorPanelDidChangeColor({0.5, 0, 0, 1});
        if (close) {
            panel.colorPanelDidClose();
        } else {
            w.well.deactivate();
        }
        EXPECT_EQ(w.log, (std::vector<std::string>{"begin", "set 0.500000", "end"})) << close;
        EXPECT_FALSE(w.well.isActive()) << close;
        EXPECT_EQ(panel.isColorPanelShown(), !close);
        // What the panel does afterwards reaches no well.
        panel.colorPanelDidChangeColor({0.25, 0, 0, 1});
        panel.colorPanelDidEndChanges();
        EXPECT_EQ(w.log.size(), 3u) << close;
        EXPECT_EQ(w.well.color().red, 0.5);
    }
}

TEST_F(WGColorWellTest, ThePanelEditsOneWellAtATime)
{
    LoggedWell a, b;
    a.well.mouseDown(click(a.well));
    panel.colorPanelWillBeginChanges();
    panel.colorPanelDidChangeColor({0.5, 0, 0, 1});
    b.well.setColor(ui::Color{0, 0, 1, 1});
    b.well.mouseDown(click(b.well));
    EXPECT_FALSE(a.well.isActive());
    EXPECT_TRUE(b.well.isActive());
    EXPECT_EQ(a.log.back(), "end") << "the first well's change ended when the second took the panel";
    EXPECT_EQ(panel.colorPanelOwner(), &b.well);
    EXPECT_EQ(panel.colorPanel().color, (std::array<double, 4>{0, 0, 1, 1}));
    panel.colorPanelDidChangeColor({0, 1, 0, 1});
    EXPECT_EQ(a.well.color().red, 0.5);
    EXPECT_EQ(b.well.color().green, 1);
    EXPECT_EQ(a.log.size(), 3u);
}

TEST_F(WGColorWellTest, AWellFreedWhileActiveLeavesThePanelWithoutATarget)
{
    int sent = 0;
    auto well = std::make_unique<WGColorWell>(ui::Rect(0, 0, 44, 20));
    well->setAction([&](WGColorWell&) { ++sent; });
    well->setTrackingActions([&](WGColorWell&) { ++sent; }, [&](WGColorWell&) { ++sent; });
    well->mouseDown(click(*well));
    panel.colorPanelWillBeginChanges();
    panel.colorPanelDidChangeColor({0.5, 0, 0, 1});
    EXPECT_EQ(sent, 2);
    well.reset();
    EXPECT_EQ(sent, 2) << "a freed well sends nothing";
    EXPECT_EQ(WGColorWell::activeWell(), nullptr);
    EXPECT_TRUE(panel.isColorPanelShown());
    EXPECT_EQ(panel.colorPanelOwner(), nullptr);
    panel.colorPanelDidChangeColor({1, 0, 0, 1});
    panel.colorPanelDidEndChanges();
    panel.colorPanelDidClose();
    EXPECT_EQ(sent, 2);
    EXPECT_FALSE(panel.isColorPanelShown());
}

// A colour the program gives the well the panel edits shows in the panel and
// is no change: nothing is sent, no bracket opens, a drag under way goes
// on. Another well's colour, or an inactive well's, leaves the panel alone.
TEST_F(WGColorWellTest, TheProgramsColourOnTheActiveWellShowsInThePanelAndSendsNothing)
{
    LoggedWell a, b;
    a.well.setShowsAlpha(false);
    a.well.mouseDown(click(a.well));
    a.well.setColor(ui::Color{0.2, 0.4, 0.6, 0.5});
    EXPECT_EQ(panel.colorPanel().color, (std::array<double, 4>{0.2, 0.4, 0.6, 1})) << "no alpha shown: opaque";
    EXPECT_TRUE(a.log.empty());
    EXPECT_FALSE(a.well.isTracking());
    b.well.setColor(ui::Color{1, 1, 1, 1});
    EXPECT_EQ(panel.colorPanel().color[0], 0.2) << "not the panel's well";

    panel.colorPanelWillBeginChanges();
    panel.colorPanelDidChangeColor({0.5, 0, 0, 1});
    a.well.setColor(ui::Color{0.75, 0, 0, 1}); // another row set the same channel
    EXPECT_EQ(panel.colorPanel().color[0], 0.75);
    EXPECT_TRUE(a.well.isTracking()) << "the drag goes on";
    panel.colorPanelDidChangeColor({0.25, 0, 0, 1});
    panel.colorPanelDidEndChanges();
    EXPECT_EQ(a.log, (std::vector<std::string>{"begin", "set 0.500000", "set 0.250000", "end"}));

    a.well.deactivate();
    a.well.setColor(ui::Color{0, 1, 0, 1});
    EXPECT_EQ(panel.colorPanel().color[1], 0) << "the panel edits no well now";
}

} // namespace wgcolorwell_test
