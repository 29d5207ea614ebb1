// The interface's colour wells and the shared colour panel: on every well a
// drag in the panel is one undo step that one Undo takes back whole, and a
// colour the program sets while the panel is open on a well (an undo, a
// keyframe reached by moving the playhead) shows in the panel without coming
// back as a change.

#include "ProjectWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/UI/QVEnableFolderParamCtrl.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVProjectHUDCtlr.h>
#include <Talvex/UI/QVProjectPropertiesCtlr.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVYtChanColorController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <kernwell/KWColor.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <widgetry/WGColorWell.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace colourpanelwells_test {

KWUUID factoryOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

ui::Event click()
{
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 1;
    return e;
}

/// One well of the interface: what holds it, the well, and the colour it
/// edits as red, green and blue.
struct Well {
    std::shared_ptr<void> owner;
    WGColorWell* well = nullptr;
    std::function<std::array<float, 3>()> colour;
    /// What the owner does when the document tells it of a change.
    std::function<void()> refresh;
    /// The name of the undo step a change on the well makes.
    std::string undoName;
};

class ColourPanelWellsTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    ColourPanelWellsTest() : delegate(scene), inspector(false, KWString("org.plexa.Talvex"))
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        inspector.setDelegate(&delegate);
        inspector.setShouldDisplayAnimIndicator(false);
        doc->setUndoRegistered(true);
        app.setCurrentDoc(doc);
        rt::Interaction::install(&panel);
        QVSceneNode* node = app.createSceneNode(factoryOf("QVImageElement_Factory"), KWString("Layer"), 0);
        scene->addRootNodeAfter(node, nullptr);
        element = dynamic_cast<QVElement*>(node);
        for (QVSceneNode* each : *scene)
            if (auto* p = dynamic_cast<QVProjectNode*>(each))
                project = p;
    }
    ~ColourPanelWellsTest() override
    {
        rt::Interaction::install(nullptr);
        app.setCurrentDoc(nullptr);
    }
    rt::UndoManager& undo() { return *document->undoManager(); }
    std::array<float, 3> shadow() const
    {
        const KWColor c = element->getDropShadowColorChannel().getColor(scene->getCurrentTime());
        return {c.getRed(), c.getGreen(), c.getBlue()};
    }
    std::array<float, 3> background() const
    {
        const KWColor& c = scene->getSettings().backgroundColor;
        return {c.getRed(), c.getGreen(), c.getBlue()};
    }

    /// Every well of the interface that edits the document, by name.
    /// A row's undo step is named for the channel its colour goes to.
    std::string channelStep() const
    {
        std::string format = QVLocalizedString("Undo Description Text").toUTF8();
        const std::string name = element->getDropShadowColorChannel().getName().toUTF8();
        if (const std::size_t at = format.find("%@"); at != std::string::npos)
            format.replace(at, 2, name);
        return format;
    }
    std::string backgroundStep() const
    {
        return QVLocalizedString("Undo Change Project Background Color").toUTF8();
    }

    std::vector<std::pair<std::string, std::function<Well()>>> wells()
    {
        return {
            {"inspector colour row",
             [this] {
                 auto row = std::make_shared<QVYtChanColorController>(&element->getDropShadowColorChannel(), &inspector);
                 return Well{row, row->colorWell(), [this] { return shadow(); }, [row] { row->update(); },
                             channelStep()};
             }},
            {"switch and colour row",
             [this] {
                 auto row = std::make_shared<QVEnableColorParamCtrl>(&element->getDropShadowFolder(),
                                                                     &element->getDropShadowColorChannel(), &inspector);
                 return Well{row, row->colorWell(), [this] { return shadow(); }, [row] { row->update(); },
                             channelStep()};
             }},
            {"project pane",
             [this] {
                 std::shared_ptr<QVProjectPropertiesCtlr> pane =
                     QVAutoInspectorController::makeWithSceneNodes<QVProjectPropertiesCtlr>({project});
                 WGColorWell* well = pane ? pane->_pBackgroundColorWell.get() : nullptr;
                 return Well{pane, well, [this] { return background(); }, [pane] { pane->notify(0x1000); },
                             backgroundStep()};
             }},
            {"project HUD",
             [this] {
                 std::shared_ptr<QVProjectHUDCtlr> hud = QVHUDController::make<QVProjectHUDCtlr>({project});
                 if (hud)
                     hud->view();
                 return Well{hud, hud ? hud->colorWell() : nullptr, [this] { return background(); },
                             [hud] { hud->notify(0x1000); }, backgroundStep()};
             }},
        };
    }

    QVYtViewCtlrDelegate delegate;
    YNBuildContext inspector;
    rt::ScriptedInteraction panel;
    QVElement* element = nullptr;
    QVProjectNode* project = nullptr;
};

TEST_F(ColourPanelWellsTest, ThreeColoursAndAClosedPanelAreOneUndoStepOnEveryWell)
{
    ASSERT_NE(element, nullptr);
    ASSERT_NE(project, nullptr);
    for (const auto& [name, make] : wells()) {
        Well w = make();
        ASSERT_NE(w.well, nullptr) << name;
        loop.runUntilIdle();
        undo().closeEventGroup();
        const std::size_t steps = undo().undoCount();
        const std::array<float, 3> before = w.colour();
        w.well->mouseDown(click());
        ASSERT_EQ(panel.colorPanelOwner(), w.well) << name;
        // A drag across the panel over several passes of the main loop,
        // then the panel closed with the button still down.
        panel.colorPanelWillBeginChanges();
        for (double red : {0.9, 0.8, 0.7}) {
            panel.colorPanelDidChangeColor({red, 0.3, 0.2, 1});
            loop.runUntilIdle();
        }
        panel.colorPanelDidClose();
        loop.runUntilIdle();
        undo().closeEventGroup();
        EXPECT_FALSE(w.well->isTracking()) << name;
        EXPECT_NE(w.colour(), before) << name;
        EXPECT_NEAR(w.well->color().red, 0.7, 1e-6) << name;
        EXPECT_EQ(undo().undoCount(), steps + 1) << name << ": the drag is one step";
        EXPECT_EQ(undo().groupingLevel(), 0) << name;
        EXPECT_EQ(undo().undoActionName(), w.undoName) << name << ": the step's name";
        undo().undo();
        loop.runUntilIdle();
        EXPECT_EQ(w.colour(), before) << name << ": one Undo puts the colour before the drag back";
        w = Well{};
        loop.runUntilIdle();
        EXPECT_EQ(panel.colorPanelOwner(), nullptr) << name;
    }
}

// The panel open on a well shows what the well shows: a colour the program
// sets there (the drag undone) is in the panel as soon as the well's owner
// shows it, and it is no change: no undo step, the redo kept, nothing sent
// back to the model.
TEST_F(ColourPanelWellsTest, AColourTheProgramSetsShowsInTheOpenPanelAndIsNoChange)
{
    ASSERT_NE(element, nullptr);
    ASSERT_NE(project, nullptr);
    for (const auto& [name, make] : wells()) {
        Well w = make();
        ASSERT_NE(w.well, nullptr) << name;
        loop.runUntilIdle();
        undo().closeEventGroup();
        const ui::Color shown = w.well->color();
        w.well->mouseDown(click());
        panel.colorPanelWillBeginChanges();
        panel.colorPanelDidChangeColor({0.9, 0.3, 0.2, 1});
        panel.colorPanelDidEndChanges();
        loop.runUntilIdle();
        undo().closeEventGroup();
        EXPECT_NEAR(panel.colorPanel().color[0], 0.9, 1e-6) << name;
        const std::size_t steps = undo().undoCount();
        undo().undo();
        w.refresh();
        loop.runUntilIdle();
        undo().closeEventGroup();
        EXPECT_EQ(panel.colorPanelOwner(), w.well) << name << ": the panel stays on the well";
        EXPECT_NEAR(panel.colorPanel().color[0], shown.red, 1e-6) << name << ": the panel shows the undone colour";
        EXPECT_NEAR(panel.colorPanel().color[1], shown.green, 1e-6) << name;
        EXPECT_NEAR(panel.colorPanel().color[2], shown.blue, 1e-6) << name;
        EXPECT_EQ(undo().undoCount(), steps - 1) << name << ": no step of its own";
        EXPECT_EQ(undo().redoCount(), 1u) << name << ": the redo is kept, nothing was changed";
        EXPECT_FALSE(w.well->isTracking()) << name;
        w = Well{};
        loop.runUntilIdle();
        undo().removeAllActions();
    }
}

// A keyframe the playhead reaches while the panel is open on the shadow's
// colour row: the row shows the keyframe's colour and so does the panel.
TEST_F(ColourPanelWellsTest, AKeyframeThePlayheadReachesShowsInThePanel)
{
    ASSERT_NE(element, nullptr);
    QVChannelColorNoAlpha& colour = element->getDropShadowColorChannel();
    const auto space = colour.getColorSpace();
    scene->getSettings().setAnimateFlag(true);
    colour.setColor(frames(0), KWColor(0.1f, 0.2f, 0.3f, 1.0f, space), true);
    colour.setColor(frames(10), KWColor(0.6f, 0.5f, 0.4f, 1.0f, space), true);
    scene->getSettings().setAnimateFlag(false);
    ASSERT_NEAR(colour.getColor(frames(0)).getRed(), 0.1, 1e-6) << "two keyframes";
    QVYtChanColorController row(&colour, &inspector);
    ASSERT_NE(row.colorWell(), nullptr);
    row.update();
    row.colorWell()->mouseDown(click());
    ASSERT_EQ(panel.colorPanelOwner(), row.colorWell());
    EXPECT_NEAR(panel.colorPanel().color[0], 0.1, 1e-6);
    loop.runUntilIdle();
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    scene->setCurrentTime(frames(10));
    row.update();
    loop.runUntilIdle();
    undo().closeEventGroup();
    EXPECT_NEAR(panel.colorPanel().color[0], 0.6, 1e-6);
    EXPECT_NEAR(panel.colorPanel().color[2], 0.4, 1e-6);
    EXPECT_EQ(undo().undoCount(), steps);
    EXPECT_NEAR(colour.getColor(frames(0)).getRed(), 0.1, 1e-6) << "nothing came back as an edit";
}

} // namespace colourpanelwells_test
