// Where the main container's delegate puts the main modules as the project
// window is assembled: by layout, and for the timing area by the toolbar's
// place in the container's tree.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVModuleLayoutManager.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qvmaincontainer_test {

// The fixture assembles a project window over a document, with its own application object and a
// manually driven loop standing in as globals, so each test works on a freshly built module tree.
// The tests ask the main container's delegate for an insertion context and compare the answer with
// what the current layout or the tree calls for. The applied layout lives in a shared manager that
// outlasts a test, so teardown has to put it back along with the globals.
class QVMainContainerModuleTest : public ::testing::Test {
protected:
    // The application and loop must be in place before the document and controller are built.
    // Running the loop until idle finishes work queued during construction, so tests start from a
    // settled tree.
    QVMainContainerModuleTest()
    {
        app.noUI = true;
        previousApp = theApp;
        theApp = &app;
        rt::MainLoop::install(&loop);
        document = std::make_unique<QVObjCDocument>();
        controller = std::make_unique<QVProjectWindowController>(document.get());
        loop.runUntilIdle();
    }
    // Classic is applied again while the window still exists. The controller goes before the
    // document, whose raw pointer it was given, and the loop drains once more before it is
    // uninstalled, so work queued by the teardown still finds it and the application.
    ~QVMainContainerModuleTest() override
    {
        useLayout("Classic");
        controller.reset();
        document.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
        theApp = previousApp;
    }
    // Only the display name differs from the classic layout, so differing placements come from the
    // name alone. A failed ASSERT here leaves just this helper, and the calling test runs on.
    static void useLayout(const char* name)
    {
        WGModuleLayout layout = WGModuleLayoutManager::classicLayout();
        layout.displayName = name;
        ASSERT_TRUE(WGModuleLayoutManager::sharedInstance().applyModuleLayout(layout));
    }
    // Asks the delegate directly, with recognisable values filled in: an operation that returns as
    // "given" was left untouched, and an extent still at 7 shows the context was passed through.
    WGContainerInsertContext placed(WGViewModule& submodule)
    {
        QVMainContainerModule& main = *controller->mainContainerModule();
        WGContainerInsertContext given;
        given.operation = "given";
        given.fixedExtent = 7;
        return main.delegate()->containerModule(main, submodule, given);
    }

    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::ManualLoop loop;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<QVProjectWindowController> controller;
};

/// A layer/audio module of a subclass: class tests match subclasses too.
class MoreTabs : public QVLayerAudioContainerModule {};

TEST_F(QVMainContainerModuleTest, TheLayoutDecidesWhereTheTabsAndTheCanvasGo)
{
    WGViewModule* toolbar = controller->mainToolbarModule();
    WGViewModule* canvas = controller->mainCanvasModule();
    WGViewModule* tabs = controller->mainLayerAudioContainerModule();
    // Never added to the container, so it can only be matched by its type.
    MoreTabs moreTabs;
    WGViewModule other("QVSomethingElse");
    struct Case {
        const char* layout;
        WGViewModule* submodule;
        std::string operation;
        WGViewModule* reference;
    } cases[] = {
        {"Cinema", tabs, WGContainerOperationInsertLeftNewParent, canvas},
        {"Cinema", &moreTabs, WGContainerOperationInsertLeftNewParent, canvas},
        {"Cinema", canvas, WGContainerOperationInsertTop, toolbar},
        {"Classic", tabs, WGContainerOperationInsertTop, toolbar},
        {"Classic", canvas, WGContainerOperationInsertRight, tabs},
        {"My Own", tabs, WGContainerOperationInsertTop, toolbar},
        {"My Own", canvas, WGContainerOperationInsertRight, tabs},
        {"Cinema", &other, "given", nullptr},
    };
    // The anchors swap with the layout: in Cinema the tabs go left of the canvas, otherwise the
    // canvas goes right of the tabs. "My Own" satisfies neither layout check yet expects the
    // Classic placement, making that the fallback.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.submodule->identifier());
        useLayout(c.layout);
        EXPECT_EQ(qv_IsCinemaLayout(), std::string(c.layout) == "Cinema");
        EXPECT_EQ(qv_IsClassicLayout(), std::string(c.layout) == "Classic");
        const WGContainerInsertContext context = placed(*c.submodule);
        EXPECT_EQ(context.operation, c.operation);
        EXPECT_EQ(context.referenceModule, c.reference);
        EXPECT_EQ(context.fixedExtent, 7) << "the rest of the context stays";
    }
}

TEST_F(QVMainContainerModuleTest, TheTimingGoesBelowTheToolbarsParentOnlyWhenItsGrandparentHoldsItAlone)
{
    QVMainContainerModule& main = *controller->mainContainerModule();
    QVMainTimingModule& timing = *controller->mainTimingModule();
    // Operations are strings, a base constant plus a suffix saying which parent is used.
    const std::string belowIntoParent = std::string(WGContainerOperationInsertBelow) + "InsertIntoParent";
    const std::string outsideNewParent = std::string(WGContainerOperationInsertLeftBelowOutside) + "NewParent";

    // As assembled: the toolbar's grandparent is the root, holding the
    // upper part and the timing area.
    const WGContainerNode* toolbarNode = main.nodeOfItemWithIdentifier(QVToolbarModuleID);
    ASSERT_NE(toolbarNode, nullptr);
    ASSERT_NE(toolbarNode->parentNode()->parentNode(), nullptr);
    EXPECT_EQ(toolbarNode->parentNode()->parentNode()->subnodes().size(), 2u);
    EXPECT_EQ(placed(timing).operation, outsideNewParent);
    EXPECT_EQ(placed(timing).referenceModule, controller->mainToolbarModule());

    // Without the timing area the grandparent holds one subnode.
    std::shared_ptr<WGViewModule> keptTiming = main.removeSubmodule(timing);
    // The returned pointer is held to the end of the test, so the timing reference stays valid
    // even after the later removal drops its own result.
    ASSERT_TRUE(keptTiming);
    EXPECT_EQ(placed(timing).operation, belowIntoParent);

    // Put back there, it lands below the toolbar's parent, in the root.
    main.addSubmodule(keptTiming, 250);
    EXPECT_EQ(main.nodeOfItemWithIdentifier("QVMainTiming")->parentNode(), &main.rootNode());
    EXPECT_EQ(main.rootNode().subnodes().size(), 2u);

    // A toolbar at the root has no grandparent: not "one subnode".
    for (WGViewModule* m : {static_cast<WGViewModule*>(&timing), static_cast<WGViewModule*>(controller->mainCanvasModule()),
                            static_cast<WGViewModule*>(controller->mainLayerAudioContainerModule()),
                            static_cast<WGViewModule*>(controller->mainLibraryInspectorContainerModule())})
        ASSERT_TRUE(main.removeSubmodule(*m));
    // With only the toolbar left, the tree has collapsed until it hangs directly from the root.
    // The node is looked up again because toolbarNode was read before the tree changed.
    ASSERT_EQ(main.nodeOfItemWithIdentifier(QVToolbarModuleID)->parentNode(), &main.rootNode());
    EXPECT_EQ(placed(timing).operation, outsideNewParent);
}

} // namespace qvmaincontainer_test
