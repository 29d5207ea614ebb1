// The warnings a group gives when it switches off lights or cameras it may
// not hold: handed to the canvas of the document's window.

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <runtime/Interaction.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands for the document's window: a window document without a project of
// its own.
QVObjCDocument& alertWindow()
{
    // Made on first use and kept until the program ends, so the pointer given to each test's
    // document stays valid and the hook can compare against one address.
    static QVObjCDocument window(nullptr);
    return window;
}

// Expected texts go through the same lookup as the keys in the alert, so the tests do not depend
// on the language in use.
std::string localized(const char* key) { return QVLocalizedString(key).toUTF8(); }

// Keeps two ways of alerting apart: alerts handed to the window's canvas land in `shown`, those
// run in place are recorded by `interaction`. The tests expect the first and require the second to
// be empty. Both the interaction and the hooks are shared by the whole process, so the destructor
// has to put them back.
class QVGroupAlertsTest : public ::testing::Test {
protected:
    QVGroupAlertsTest()
    {
        rt::Interaction::install(&interaction);
        _savedHooks = QVObjCDocument::interfaceHooks();
        // Works on a copy of the current hooks, so that replacing showAlert leaves the others as
        // they were.
        QVDocumentInterfaceHooks hooks = _savedHooks;
        hooks.showAlert = [this](QVObjCDocument& window, const Alert& alert) {
            EXPECT_EQ(static_cast<void*>(&window), static_cast<void*>(&alertWindow()));
            shown.push_back(alert);
        };
        QVObjCDocument::setInterfaceHooks(hooks);
        document.setObjCDocument(&alertWindow());
        scene = new QVScene(&document);
    }
    ~QVGroupAlertsTest() override
    {
        // The scene was built on the document, so it goes first, while the document, its window
        // and the hooks are still in place. The hook captures this fixture and must be replaced
        // before the fixture's members are destroyed.
        delete scene;
        document.setObjCDocument(nullptr);
        QVObjCDocument::setInterfaceHooks(_savedHooks);
        rt::Interaction::install(nullptr);
    }
    using Alert = std::map<std::string, std::string>;

    // A 2D group at the root holding `lights` lights and `cameras` cameras
    // (one of them inside a nested group).
    QVGroup* flatGroup(int lights, int cameras)
    {
        auto* group = new QVGroup(nullptr, "G", 0);
        scene->addRootNode(group);
        auto* inner = new QVGroup(nullptr, "Inner", 0);
        group->addDescendantBefore(inner, nullptr);
        for (int i = 0; i < lights; ++i)
            group->addDescendantBefore(new QVLight(nullptr, "L", 0), nullptr);
        for (int i = 0; i < cameras; ++i)
            (i == 0 ? inner : group)->addDescendantBefore(new QVCamera(nullptr, "C", 0), nullptr);
        // Set last, when the lights and cameras are already inside, so that the switch to 2D meets
        // them. It may disable them and warn, which is why the tests clear their records after
        // this call.
        group->setDimensionType(QVGroup::kDimension2D, false);
        return group;
    }

    rt::ScriptedInteraction interaction;
    std::vector<Alert> shown;
    QVDocumentInterfaceHooks _savedHooks;
    QVDocument document{false};
    QVScene* scene = nullptr;
};

TEST_F(QVGroupAlertsTest, SwitchedOffCamerasWarnOncePerCall)
{
    QVGroup* group = flatGroup(0, 2);
    // Assigning a fresh object empties the record but keeps the address, so the interaction
    // installed by the constructor stays the one in use.
    interaction = rt::ScriptedInteraction();
    shown.clear();
    // Switch on again whatever turning 2D switched off.
    std::vector<QVCamera*> cameras;
    // Descends through nested groups, because the first camera sits inside \"Inner\" and a loop
    // over the direct members would miss it. The function captures itself by reference in order to
    // recurse.
    std::function<void(QVSceneNodeList&)> collect = [&](QVSceneNodeList& list) {
        for (QVSceneNode* node : list) {
            if (auto* c = dynamic_cast<QVCamera*>(node))
                cameras.push_back(c);
            if (node)
                collect(node->descendantList());
        }
    };
    collect(group->descendantList());
    ASSERT_EQ(cameras.size(), 2u);
    for (QVCamera* c : cameras)
        static_cast<QVObjectManipulator*>(c)->enable(false);
    group->checkCameras();
    for (QVCamera* c : cameras)
        EXPECT_FALSE(c->isEnabled(false, false));
    // Two cameras were switched off, one of them nested, yet a single alert is expected. The
    // assertion stops the test before shown[0] is read from an empty list.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (Alert{{"title", localized("Disabled cameras title")},
                               {"ok", localized("Disabled cameras OK")},
                               {"info", localized("Disabled cameras information")}}));
    EXPECT_TRUE(interaction.alerts().empty()) << "no alert run in place";

    // Nothing left to switch off: no warning.
    group->checkCameras();
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(QVGroupAlertsTest, SwitchedOffLightsWarn)
{
    QVGroup* group = flatGroup(2, 0);
    interaction = rt::ScriptedInteraction();
    shown.clear();
    for (QVSceneNode* node : group->descendantList())
        if (auto* light = dynamic_cast<QVLight*>(node))
            static_cast<QVObjectManipulator*>(light)->enable(false);
    // Besides what its name says, this call is expected to switch the group's lights off and to
    // give the warning.
    group->setLightChannels();
    for (QVSceneNode* node : group->descendantList())
        if (auto* light = dynamic_cast<QVLight*>(node)) {
            EXPECT_FALSE(light->isEnabled(false, false));
        }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (Alert{{"title", localized("Disabled lights title")},
                               {"ok", localized("Disabled lights OK")},
                               {"info", localized("Disabled lights information")}}));
    EXPECT_TRUE(interaction.alerts().empty()) << "no alert run in place";
}

// Lights outside a flattened 3D group force it to precompose while the
// viewer shows lighting and the group is lit, its own switch or, where it
// follows them, its owners' deciding.
TEST_F(QVGroupAlertsTest, OutsideLightsForceAPrecompositionOfALitGroup)
{
    QVViewerState* viewer = document.getViewerState(0);
    ASSERT_NE(viewer, nullptr) << "the document's viewer state";
    auto* light = new QVLight(nullptr, "L", 0);
    // The light stands at the root beside \"Outer\", which puts it outside both groups.
    scene->addRootNode(light);
    light->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    auto* outer = new QVGroup(nullptr, "Outer", 0);
    scene->addRootNode(outer);
    outer->setDimensionType(QVGroup::kDimension3D, false);
    outer->setIsFlattened(false);
    auto* group = new QVGroup(nullptr, "G", 0);
    outer->addDescendantBefore(group, nullptr);
    group->setDimensionType(QVGroup::kDimension3D, false);
    group->setIsFlattened(true);
    // Without an outside light the cases expecting false would pass for the wrong reason.
    ASSERT_TRUE(group->hasExternalLight());
    struct Case {
        const char* what;
        bool showLighting;
        QVElement::eLighting own;
        QVElement::eLighting owner;
        bool forced;
    };
    // In the first two rows the owner is set against the group's own switch, so a group that
    // wrongly followed its owner would fail. The last row has both lit, leaving the viewer's
    // setting as the sole reason for false.
    const Case cases[] = {
        {"lit", true, QVElement::kLightingLit, QVElement::kLightingNotLit, true},
        {"not lit", true, QVElement::kLightingNotLit, QVElement::kLightingLit, false},
        {"as its lit owner", true, QVElement::kLightingAsParent, QVElement::kLightingLit, true},
        {"as its unlit owner", true, QVElement::kLightingAsParent, QVElement::kLightingNotLit, false},
        {"lighting not shown", false, QVElement::kLightingLit, QVElement::kLightingLit, false},
    };
    // One group serves all rows, and each row sets all three inputs, so no result depends on the
    // row before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer->setShowLighting(c.showLighting);
        group->setIsLit(kCMTimeZero, c.own);
        outer->setIsLit(kCMTimeZero, c.owner);
        EXPECT_EQ(group->lightingForcesPrecomp(), c.forced);
    }
}

// The scene has no document and therefore no window to hand an alert to. The camera must still be
// switched off, and the warning must not fall back to an alert run in place.
TEST(QVGroupAlerts, NoWindowNoWarning)
{
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    QVScene scene(nullptr);
    auto* group = new QVGroup(nullptr, "G", 0);
    scene.addRootNode(group);
    auto* camera = new QVCamera(nullptr, "C", 0);
    group->addDescendantBefore(camera, nullptr);
    group->setDimensionType(QVGroup::kDimension2D, false);
    static_cast<QVObjectManipulator*>(camera)->enable(false);
    group->checkCameras();
    // Asks for the light warning directly, so the group needs no lights for this path.
    group->displayLightAlert();
    EXPECT_FALSE(camera->isEnabled(false, false));
    EXPECT_TRUE(interaction.alerts().empty());
    // Without the fixture's destructor, the local interaction has to be taken out by hand before
    // it goes out of scope.
    rt::Interaction::install(nullptr);
}

} // namespace
