#include "../Effects/EffectTestKit.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVMissingFootageController.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <paramlink/QVFactories.h>

#include <extenda/ADNAddonry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <string>

namespace qvmissingfootagecontroller_test {

using Controller = QVMissingFootageController;
using Panel = Controller::Panel;

/// Shows nothing; answers the button it is told to and notes the panel.
struct SheetView : Controller::View {
    bool loads = true;
    int answer = Controller::kSearch;
    std::vector<std::pair<Panel, bool>> shown;
    bool load() override { return loads; }
    int runSheet(Panel panel, bool enabled, const Controller&) override
    {
        shown.emplace_back(panel, enabled);
        return answer;
    }
};

class MissingItemsTest : public fxtest::EffectTest {
protected:
    MissingItemsTest()
    {
        _scene = _document.getScene();
        _layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        _scene->addRootNodeBefore(_layer, nullptr);
        std::filesystem::create_directories(_folder);
        std::ofstream(_folder + "/notes.mov") << "not a movie";
    }
    ~MissingItemsTest() override { Controller::setPluginQueries({}, {}); }

    void footage(const std::string& path)
    {
        auto* item = new QVFootage(nullptr, KWString("item"), 0);
        item->openURL(KWURL(KWString(path)));
        _scene->addRootNodeBefore(item, nullptr);
    }
    QVFxFilter* filter(const char* uuid, const char* name)
    {
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        auto* made = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(uuid), 0, 0, false));
        made->setName(KWString(name));
        _layer->addEffect(made, nullptr);
        return made;
    }
    /// Plug-ins named "killed…" are killed, "blocked…" blocked.
    static void byName()
    {
        auto named = [](const char* prefix) {
            return [prefix](const QVExtendaSharedBase& plugin) {
                const auto* object = dynamic_cast<const QVObjectManipulator*>(&plugin);
                return object && object->getName().toUTF8().rfind(prefix, 0) == 0;
            };
        };
        Controller::setPluginQueries(named("killed"), named("blocked"));
    }

    QVDocument _document{false};
    QVScene* _scene = nullptr;
    QVSceneNode* _layer = nullptr;
};

TEST_F(MissingItemsTest, ThePanelAndItsButtonsFollowWhatIsMissing)
{
    addPlugIn("57000000-0000-0000-0000-000000000001", "FxInstalled", "1");
    byName();
    struct Case {
        const char* what;
        bool media, codec, killed, blocked;
        Panel panel;
        bool enabled;
    };
    const Case cases[] = {
        {"only media", true, false, false, false, Panel::missingMedia, true},
        {"only a missing codec", false, true, false, false, Panel::unsupported, true},
        {"only a killed plug-in", false, false, true, false, Panel::unsupported, false},
        {"only a blocked plug-in", false, false, false, true, Panel::blockedPlugins, false},
        {"blocked with media", true, false, false, true, Panel::missingAndUnsupported, true},
        {"media and a codec", true, true, false, false, Panel::missingAndUnsupported, true},
        {"nothing", false, false, false, false, Panel::missingItems, false},
    };
    for (const Case& c : cases) {
        MissingItemsTest* self = this;
        QVDocument document(false);
        QVScene* scene = document.getScene();
        QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        scene->addRootNodeBefore(layer, nullptr);
        std::swap(_scene, scene);
        std::swap(_layer, layer);
        if (c.media)
            footage(_folder + "/gone.mov");
        if (c.codec)
            footage(_folder + "/notes.mov");
        if (c.killed)
            filter("57000000-0000-0000-0000-000000000001", "killed one");
        if (c.blocked)
            filter("57000000-0000-0000-0000-000000000001", "blocked one");
        Controller controller;
        controller.setScene(_scene);
        bool enabled = !c.enabled;
        EXPECT_EQ(controller.choosePanel(enabled), c.panel) << c.what;
        EXPECT_EQ(enabled, c.enabled) << c.what;

        SheetView view;
        controller.setView(&view);
        EXPECT_EQ(controller.askForOperation(_scene), Controller::kSearch) << c.what;
        ASSERT_EQ(view.shown.size(), 1u) << c.what;
        EXPECT_EQ(view.shown[0], std::make_pair(c.panel, c.enabled)) << c.what;
        std::swap(_scene, scene);
        std::swap(_layer, layer);
        (void)self;
    }

    // No window to show a sheet on, or no panels: Cancel.
    Controller alone;
    EXPECT_EQ(alone.askForOperation(_scene), Controller::kCancel);
    SheetView broken;
    broken.loads = false;
    alone.setView(&broken);
    EXPECT_EQ(alone.askForOperation(_scene), Controller::kCancel);
    EXPECT_TRUE(broken.shown.empty());
}

TEST_F(MissingItemsTest, RowsAndCells)
{
    addPlugIn("57000000-0000-0000-0000-000000000002", "FxInstalled", "1");
    byName();
    footage(_folder + "/gone%20away.mov");
    footage(_folder + "/notes.mov");
    filter("57000000-0000-0000-0000-0000000000ff", "not installed"); // no such plug-in
    filter("57000000-0000-0000-0000-000000000002", "blocked filter");
    filter("57000000-0000-0000-0000-000000000002", "killed filter");
    filter("57000000-0000-0000-0000-000000000002", "fine filter");
    Controller controller;
    EXPECT_EQ(controller.numberOfRows(), 0); // no scene
    controller.setScene(_scene);
    controller.setBlockedPlugs({{"b", {"Blocked Fx", "2.1", "blocked.bundle"}}});
    ASSERT_EQ(controller.numberOfRows(), 5);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"gone away.mov", QVLocalizedUTF8("Missing Kind Footage")},
        {"notes.mov", QVLocalizedUTF8("Missing Kind Unsupported Footage")},
        // The filters in the element's order (each added in front).
        {"killed filter (obsolete)", QVLocalizedUTF8("Substituted Placeholder Extenda")},
        {"blocked filter", QVLocalizedUTF8("Blocked Kind Filter")},
        {"not installed", QVLocalizedUTF8("Missing Kind Filter")},
    };
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(controller.objectValue("Item", "", row), expected[std::size_t(row)].first) << row;
        EXPECT_EQ(controller.objectValue("Kind", "", row), expected[std::size_t(row)].second) << row;
    }
    EXPECT_EQ(controller.objectValue("Item", "", 5), QVLocalizedUTF8("Missing Kind Not Found"));
    EXPECT_EQ(controller.objectValue("other", "Plug-in", 0), "Blocked Fx");
    EXPECT_EQ(controller.objectValue("other", "Version", 0), "2.1");
    EXPECT_EQ(controller.objectValue("other", "Bundle", 0), "blocked.bundle");
    EXPECT_EQ(controller.objectValue("other", "Anything", 0), "");
    EXPECT_EQ(controller.objectValue("other", "Plug-in", 1), "");
}

TEST_F(MissingItemsTest, UnaskedThePlugInsOwnAnswersCountAndTheDocumentsBlockedPlugInsAreListed)
{
    // No queries set: a filter whose plug-in is on the killed list is
    // obsolete, one the plug-in manager blocks is blocked; the blocked one
    // is on the manager's list of plug-ins the documents blocked, with its
    // name, version and bundle.
    ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    addonry.reset();
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    ASSERT_TRUE(addonry.loadBlockedList(PLEXA_EXTENDA_TEST_BLOCKED_LIST));
    struct Case {
        const char* what;
        const char* uuid;
        Panel panel;
        const char* kind;
    };
    const Case cases[] = {
        {"killed", "B7F71E12-4E10-11D9-A0DA-000A95AFC10A", Panel::unsupported, "Substituted Placeholder Extenda"},
        {"blocked", "0D9E8F7A-6B5C-4D3E-8F2A-1B0C9D8E7F63", Panel::blockedPlugins, "Blocked Kind Filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument document(false);
        QVScene* scene = document.getScene();
        QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        scene->addRootNodeBefore(layer, nullptr);
        std::swap(_scene, scene);
        std::swap(_layer, layer);
        testing::internal::CaptureStderr();
        filter(c.uuid, "the filter");
        testing::internal::GetCapturedStderr();
        Controller controller;
        controller.setScene(_scene);
        bool enabled = true;
        EXPECT_EQ(controller.choosePanel(enabled), c.panel);
        EXPECT_FALSE(enabled);
        ASSERT_EQ(controller.numberOfRows(), 1);
        EXPECT_EQ(controller.objectValue("Kind", "", 0), QVLocalizedUTF8(c.kind));
        std::swap(_scene, scene);
        std::swap(_layer, layer);
    }
    const std::map<std::string, Controller::BlockedPlugin> blocked = Controller::documentBlockedPlugs();
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked.begin()->first, "0D9E8F7A-6B5C-4D3E-8F2A-1B0C9D8E7F63 3");
    Controller controller;
    controller.setScene(_scene);
    controller.setBlockedPlugs(blocked);
    EXPECT_EQ(controller.objectValue("Plug-in", "Plug-in", 0), "Test Blocked Filter");
    EXPECT_EQ(controller.objectValue("Version", "Version", 0), "3");
    EXPECT_EQ(controller.objectValue("Bundle", "Bundle", 0), "ExtendaTestBlocked.qvb");
    addonry.reset();
}

} // namespace qvmissingfootagecontroller_test
