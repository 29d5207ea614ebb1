// Group dimensions, host queries, the abort token and the two flags that
// render threads share with the main thread.

#include "QVSceneCanvasTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannelFolder.h>
#include <reelbase/RBHostObject.h>
#include <reelbase/RBObservableFolder.h>
#include <reelbase/RBScheduleToken.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <thread>

using namespace qvcanvastest;

namespace {

// Builds a group that belongs to no scene yet and sets its dimension type at once. The tests don't
// delete the result: each one hands it on to a scene or to a parent group.
QVGroup* hostMakeGroup(const char* name, int type)
{
    auto* group = new QVGroup(nullptr, KWString(name), 0);
    group->setDimensionType(type, false);
    return group;
}

/// root2D, root3D (holding nested2D), root360; in that order.
struct HostGroupScene {
    // The member initialisers create the scene and all four groups before the constructor body
    // runs, so the body only has to link them.
    QVScene scene{nullptr};
    QVGroup* root2D = hostMakeGroup("root2D", QVGroup::kDimension2D);
    QVGroup* root3D = hostMakeGroup("root3D", QVGroup::kDimension3D);
    QVGroup* nested2D = hostMakeGroup("nested2D", QVGroup::kDimension2D);
    QVGroup* root360 = hostMakeGroup("root360", QVGroup::kDimension360);
    HostGroupScene()
    {
        // A null reference node adds at the end of the roots, so the order of these calls is the
        // scene order.
        scene.addRootNodeBefore(root2D, nullptr);
        scene.addRootNodeBefore(root3D, nullptr);
        root3D->addDescendantAfter(nested2D, nullptr);
        scene.addRootNodeBefore(root360, nullptr);
    }
    // Reads the four types in a fixed order: root2D, root3D, nested2D, root360. An untouched scene
    // therefore gives {0, 1, 0, 2}, and one vector comparison shows both what changed and what had
    // to stay.
    std::vector<int> types() const
    {
        return {root2D->getDimensionType(), root3D->getDimensionType(), nested2D->getDimensionType(),
                root360->getDimensionType()};
    }
};

// Stands in for the application that hosts the scene. It answers with the class name it was given
// and counts how often it is asked, which lets a test tell a remembered answer from a repeated
// question.
class HostTestObject : public RBHostObject {
public:
    explicit HostTestObject(std::string name) : _name(std::move(name)) {}
    std::string className() const override
    {
        ++asked;
        return _name;
    }
    rt::UndoManager* undoManager() const override { return &manager; }
    // Mutable because the overrides are const, yet one has to count its calls and the other hands
    // out a pointer to a manager that can be changed.
    mutable int asked = 0;
    mutable rt::UndoManager manager;

private:
    std::string _name;
};

// Is a channel folder and an observable folder at once: the first lets it hold a scene's root
// channel, the second names the host object. The host is a plain pointer that the folder doesn't
// delete, so it must outlive the folder.
class HostTestFolder : public QVChannelFolder, public RBObservableFolder {
public:
    explicit HostTestFolder(RBHostObject* host) : QVChannelFolder(nullptr, KWString("host"), 1), _host(host) {}
    RBHostObject* hostObject() const override { return _host; }

private:
    RBHostObject* _host;
};

} // namespace

TEST(QVSceneHost, TheGroupCensus)
{
    QVScene empty(nullptr);
    // With no groups at all the answer is still true, since there is no group that holds
    // something.
    EXPECT_TRUE(empty.hasOnlyEmptyGroups());
    EXPECT_FALSE(empty.has3DGroups());
    EXPECT_FALSE(empty.has2DGroups());

    HostGroupScene g;
    EXPECT_TRUE(g.scene.has3DGroups());
    EXPECT_TRUE(g.scene.has2DGroups());
    EXPECT_FALSE(g.scene.hasOnlyEmptyGroups()); // root3D holds nested2D

    QVScene flat(nullptr);
    // A 360 group counts as neither 2D nor 3D, so a scene with just this one answers false to both
    // questions while its only group is empty.
    flat.addRootNodeBefore(hostMakeGroup("only", QVGroup::kDimension360), nullptr);
    EXPECT_TRUE(flat.hasOnlyEmptyGroups());
    EXPECT_FALSE(flat.has3DGroups());
    EXPECT_FALSE(flat.has2DGroups());
}

TEST(QVSceneHost, ConversionTo3DAgainstThe360List)
{
    {
        HostGroupScene g;
        g.scene.convertGroupsTo3D();
        // Every group but the 360 one, nested ones included.
        EXPECT_EQ(g.types(), (std::vector<int>{1, 1, 1, 2}));
    }
    {
        HostGroupScene g;
        // The list starts with an unrelated id, so a call that cleared it first would lose the 42
        // and fail the comparison.
        std::vector<std::uint32_t> ids{42};
        g.scene.groupsThatWouldBeConvertedTo3DFor360ProjectMode(ids);
        // Appended, not cleared; only the root-level 2D group.
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{42, g.root2D->getInstanceID()}));

        g.scene.didSet360ProjectMode(); // not a 360 project: nothing
        EXPECT_EQ(g.types(), (std::vector<int>{0, 1, 0, 2}));
        EXPECT_TRUE(g.scene.isDepthOfFieldSupported());

        // The setting alone turns depth of field off; the groups are converted by the
        // didSet360ProjectMode call that follows.
        g.scene.getSettings().set360ProjectMode(1);
        EXPECT_FALSE(g.scene.isDepthOfFieldSupported());
        g.scene.didSet360ProjectMode();
        // Only root2D goes from 0 to 1. nested2D stays 2D, which agrees with the id list above,
        // whereas convertGroupsTo3D changes it too.
        EXPECT_EQ(g.types(), (std::vector<int>{1, 1, 0, 2}));
    }
}

// The setter returns the state it replaced, so a caller learns whether its own call made the
// change. The sequence false, true, true is the old value before each of the three calls; the
// threaded test below counts entries this way.
TEST(QVSceneHost, DesperationAnswersTheValueBefore)
{
    QVScene scene(nullptr);
    EXPECT_FALSE(scene.inDesperationMode());
    EXPECT_FALSE(scene.setNeedsDesperationMode(true));
    EXPECT_TRUE(scene.setNeedsDesperationMode(true));
    EXPECT_TRUE(scene.setNeedsDesperationMode(false));
    EXPECT_FALSE(scene.inDesperationMode());
}

TEST(QVSceneHost, AnUnhostedSceneAnswersZeroForGood)
{
    // This scene belongs to a window document but its root channel sits in no host folder. Its
    // host stays 0 on repeated calls, and its undo manager is the window's.
    QVObjCDocument window;
    QVScene& scene = *window.getDocument()->getScene();
    EXPECT_EQ(scene.getHost(), 0);
    EXPECT_EQ(scene.getHostKind(), 0);
    EXPECT_EQ(scene.getHost(), 0);
    EXPECT_EQ(scene.getUndoManager(), window.undoManager());
}

TEST(QVSceneHost, HostedScenesAskTheHostObject)
{
    struct Row {
        const char* className;
        std::int32_t kind;
    };
    for (const Row& row : {Row{"RBPlexaEffect", 1}, Row{"SomethingElse", 2}}) {
        QVScene scene(nullptr);
        HostTestObject host(row.className);
        HostTestFolder folder(&host);
        // Placing the root channel in the folder is what makes the scene hosted: from there it can
        // reach the host object.
        folder.push_back(scene.getRootChannel());
        EXPECT_EQ(scene.getHost(), row.kind);
        EXPECT_EQ(scene.getHost(), row.kind);
        // Hosted as an effect the answer is kept; another class is asked
        // again every time.
        EXPECT_EQ(host.asked, row.kind == 1 ? 1 : 2);
        EXPECT_EQ(scene.getUndoManager(), &host.manager);
        // The folder is declared last and so destroyed first. Taking the root channel out
        // beforehand keeps the folder from still holding a channel of the scene when it goes.
        folder.removeDescendant(scene.getRootChannel());
    }
}

TEST(QVSceneHost, TheAbortTokenReportsAPluginNotResponding)
{
    QVScene scene(nullptr);
    QVRenderParams params;
    // The token takes its start from the render time, here 5/2 or 2.5 seconds, and its duration is
    // zero because it reports a moment and not a span.
    params.state.time = CMTimeMake(5, 2);
    const std::unique_ptr<RBScheduleToken> token = scene.getAbortToken(params);
    ASSERT_NE(token, nullptr);
    EXPECT_TRUE(token->isSchedulingError());
    EXPECT_EQ(token->getErrorCode(), 10117);
    EXPECT_EQ(token->getErrorDescription(), "Plug-in not responding");
    EXPECT_EQ(CMTimeCompare(token->getStart(), CMTimeMake(5, 2)), 0);
    EXPECT_EQ(CMTimeCompare(token->getDuration(), kCMTimeZero), 0);
}

TEST(QVSceneHost, OnlyTheFirstMisbehavingPluginIsSoftDisabled)
{
    QVScene scene(nullptr);
    auto* fine = new StubElement("fine", nullptr);
    fine->s.plugin = true;
    auto* first = new StubElement("first", nullptr);
    first->s.plugin = true;
    // Two plug-ins have an invalid connection. The one added first must be the one disabled, so
    // the result depends on scene order.
    first->s.connectionValid = false;
    auto* second = new StubElement("second", nullptr);
    second->s.plugin = true;
    second->s.connectionValid = false;
    scene.addRootNodeBefore(fine, nullptr);
    scene.addRootNodeBefore(first, nullptr);
    scene.addRootNodeBefore(second, nullptr);

    scene.checkHasMisbehavingPlugins();
    EXPECT_TRUE(scene.hasMisbehavingPlugins());
    EXPECT_EQ(fine->s.softDisabled, 0);
    EXPECT_EQ(first->s.softDisabled, 1);
    EXPECT_EQ(second->s.softDisabled, 0);
    scene.checkHasMisbehavingPlugins(); // the flag is set: nothing more
    EXPECT_EQ(first->s.softDisabled, 1);
    EXPECT_EQ(second->s.softDisabled, 0);

    QVScene healthy(nullptr);
    auto* valid = new StubElement("valid", nullptr);
    valid->s.plugin = true;
    healthy.addRootNodeBefore(valid, nullptr);
    healthy.checkHasMisbehavingPlugins();
    EXPECT_FALSE(healthy.hasMisbehavingPlugins());
    EXPECT_EQ(valid->s.softDisabled, 0);
}

// Render threads enter and leave the low-memory mode and read the plug-in
// flag while the main thread reads and sets them; run under the thread
// sanitizer (scripts/test-sanitizer thread QVSceneHost).
TEST(QVSceneHost, TheTwoFlagsAreSharedAcrossThreads)
{
    QVScene scene(nullptr);
    // Atomic because the four render threads increment it without a lock.
    std::atomic<int> entered{0};
    std::atomic<int> misbehavingSeen{0};
    std::vector<std::thread> renderers;
    for (int t = 0; t < 4; ++t)
        renderers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // The old value is false only for the call that really switches the mode on.
                // Threads that find it already on don't count, so the total varies from run to
                // run, up to 4 × 2000 = 8000.
                if (!scene.setNeedsDesperationMode(true))
                    ++entered;
                scene.setNeedsDesperationMode(false);
                if (scene.hasMisbehavingPlugins())
                    ++misbehavingSeen;
            }
        });
    for (int i = 0; i < 2000; ++i) {
        (void)scene.inDesperationMode();
        // Set halfway through the loop, so the render threads may read the flag both before and
        // after it changes.
        if (i == 1000)
            scene.setHasMisbehavingPlugins(true);
    }
    // All threads must be joined before the checks: the lambdas use locals by reference, and the
    // final values are settled only then.
    for (std::thread& thread : renderers)
        thread.join();
    // Nothing more than one entry is certain: the mode starts off, so the first call of all sees
    // false. It also ends off, because the last write of each thread is false.
    EXPECT_GE(entered.load(), 1);
    EXPECT_TRUE(scene.hasMisbehavingPlugins());
    EXPECT_FALSE(scene.inDesperationMode());
}

TEST(QVSceneHost, TheDisabledFeatureAlertsGoToTheCanvasOfTheDocumentsWindow)
{
    using Alert = std::map<std::string, std::string>;
    std::vector<Alert> shown;
    // The hooks are static and outlive the test, so the old set is kept here and put back at the
    // end. The replacement captures a local vector by reference and must not stay installed after
    // it is gone.
    const QVDocumentInterfaceHooks saved = QVObjCDocument::interfaceHooks();
    QVDocumentInterfaceHooks hooks = saved;
    hooks.showAlert = [&](QVObjCDocument&, const Alert& alert) { shown.push_back(alert); };
    QVObjCDocument::setInterfaceHooks(hooks);
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);

    auto expected = [](const char* title, const char* ok, const char* info) {
        return Alert{{"title", QVLocalizedString(title).toUTF8()},
                     {"ok", QVLocalizedString(ok).toUTF8()},
                     {"info", QVLocalizedString(info).toUTF8()}};
    };
    // Each raise function gets both the element and the group and uses the one whose alert it
    // tests, so all rows can run in one loop, and again later on a scene without a document.
    struct Row {
        const char* what;
        std::function<void(QVElement&, QVGroup&)> raise;
        Alert alert;
    };
    const std::vector<Row> rows = {
        {"element masks", [](QVElement& e, QVGroup&) { e.displayMaskAlert(); },
         expected("Disabled masks title", "Disabled masks OK", "Disabled group masks information")},
        {"own mask reason",
         [](QVElement& e, QVGroup&) { e.displayMaskAlert(QVLocalizedString("Disabled paint masks information")); },
         expected("Disabled masks title", "Disabled masks OK", "Disabled paint masks information")},
        {"cameras", [](QVElement&, QVGroup& g) { g.displayCameraAlert(); },
         expected("Disabled cameras title", "Disabled cameras OK", "Disabled cameras information")},
        {"lights", [](QVElement&, QVGroup& g) { g.displayLightAlert(); },
         expected("Disabled lights title", "Disabled lights OK", "Disabled lights information")},
    };
    {
        QVObjCDocument window;
        QVScene& scene = *window.getDocument()->getScene();
        auto* group = hostMakeGroup("group", QVGroup::kDimension2D);
        auto* element = new QVElement(nullptr, KWString("element"), 0);
        scene.addRootNodeBefore(group, nullptr);
        group->addDescendantAfter(element, nullptr);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            shown.clear();
            row.raise(*element, *group);
            // Exactly one alert per row; the assert also guards the indexing that follows.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], row.alert);
        }
    }
    // Without a document (or a window document) nothing is shown, and no
    // alert is ever run in place.
    shown.clear();
    QVScene scene(nullptr);
    auto* group = hostMakeGroup("group", QVGroup::kDimension2D);
    auto* element = new QVElement(nullptr, KWString("element"), 0);
    scene.addRootNodeBefore(group, nullptr);
    group->addDescendantAfter(element, nullptr);
    for (const Row& row : rows)
        row.raise(*element, *group);
    EXPECT_TRUE(shown.empty());
    // The scripted interaction was installed before the first loop, so these two checks cover the
    // alerts raised with a window as well: those reached the hook and were not run as a modal
    // alert or a sheet.
    EXPECT_TRUE(interaction.alerts().empty());
    EXPECT_TRUE(interaction.sheetWindows().empty());

    rt::Interaction::install(nullptr);
    QVObjCDocument::setInterfaceHooks(saved);
}
