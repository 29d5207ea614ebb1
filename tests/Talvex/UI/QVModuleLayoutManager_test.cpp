/*
 * Exercises module layouts from three sides: which JSON trees count as valid, which layouts a
 * manager agrees to apply, and what it reports about open project windows. The first test works on
 * parsed text alone. The other two go through process-wide state (the shared layout manager,
 * theApp, the main loop, the current document), so each saves what it changes or undoes it before
 * it ends.
 */
#include <Talvex/UI/QVModuleLayoutManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <runtime/DocumentController.h>
#include <runtime/Json.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <widgetry/WGViewModule.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QVModuleLayoutManager, ALayoutIsValidOnlyWithTheCanvasSomewhereInIt)
{
    struct Case {
        const char* what;
        const char* json;
        bool valid;
    };
    // The rows pin one rule: a string value equal to the canvas name counts at any depth inside a
    // dictionary or array, whatever its key. A key or a bare top-level string does not. The near
    // miss holds one longer name and one in lower case, so neither a substring search nor a
    // case-blind comparison would pass.
    const std::vector<Case> cases = {
        {"the canvas as a top-level class", R"({"Class": "QVCanvasModule"})", true},
        {"three levels deep", R"({"Class": "WGContainerModule", "Subs": [{"Class": "QVSplit",
            "Subs": [{"Class": "QVTabs", "Subs": [{"Class": "QVCanvasModule"}]}]}]})", true},
        {"the same without the canvas", R"({"Class": "WGContainerModule", "Subs": [{"Class": "QVSplit",
            "Subs": [{"Class": "QVTabs", "Subs": [{"Class": "QVTimingModule"}]}]}]})", false},
        {"under any key", R"({"Class": "WGContainerModule", "Centre": "QVCanvasModule"})", true},
        {"an element of an array", R"(["QVToolbar", "QVCanvasModule"])", true},
        {"arrays in arrays", R"([[[{"Other": ["QVCanvasModule"]}]]])", true},
        {"a bare top-level string", R"("QVCanvasModule")", false},
        {"an empty dictionary", R"({})", false},
        {"an empty array", R"([])", false},
        {"a number", R"(7)", false},
        {"a near miss", R"({"Class": "QVCanvasModules", "x": "qvcanvasmodule"})", false},
        {"the name as a key only", R"({"QVCanvasModule": 1})", false},
        {"a class that is not a string", R"({"Class": ["QVCanvas"]})", false},
    };
    for (const Case& c : cases) {
        rt::Json layout;
        std::string error;
        ASSERT_TRUE(rt::Json::parse(c.json, layout, error)) << c.what << ": " << error;
        EXPECT_EQ(QVModuleLayoutManager::validPlexaLayout(layout), c.valid) << c.what;
    }
}

TEST(QVModuleLayoutManager, OnlyALayoutWithTheCanvasIsAppliedAndTheNamedLayoutsAreTold)
{
    WGModuleLayoutManager& shared = WGModuleLayoutManager::sharedInstance();
    // Held by value, so it still describes the starting layout after another one is applied, and
    // can be handed back at the end.
    const WGModuleLayout before = shared.currentModuleLayout();
    EXPECT_TRUE(qv_IsClassicLayout());
    EXPECT_FALSE(qv_IsCinemaLayout());

    WGModuleLayout cinema{"Cinema", {}};
    std::string error;
    ASSERT_TRUE(rt::Json::parse(R"({"Class": "WGContainerModule", "Subs": [{"Class": "QVCanvasModule"}]})",
                                cinema.dictionary, error));
    // Well-formed with an empty Subs array, so the missing canvas is what separates it from the
    // cinema layout.
    WGModuleLayout noCanvas{"Bare", {}};
    ASSERT_TRUE(rt::Json::parse(R"({"Class": "WGContainerModule", "Subs": []})", noCanvas.dictionary, error));

    QVModuleLayoutManager manager;
    WGModuleLayoutManager kit;
    EXPECT_TRUE(kit.canApplyLayout(noCanvas)); // the kit alone would take it
    EXPECT_FALSE(manager.canApplyLayout(noCanvas));
    EXPECT_TRUE(manager.canApplyLayout(cinema));

    ASSERT_TRUE(shared.applyModuleLayout(cinema));
    EXPECT_TRUE(qv_IsCinemaLayout());
    EXPECT_FALSE(qv_IsClassicLayout());
    shared.applyModuleLayout(before);
    EXPECT_TRUE(qv_IsClassicLayout());
}

TEST(QVModuleLayoutManager, TheLayoutArrayDescribesEachWindowOfTheCurrentProject)
{
    QVApplication app(nullptr);
    app.noUI = true;
    QVApplication* previous = theApp;
    // theApp now points at a local object, so it must be reset before this function returns.
    theApp = &app;
    rt::ManualLoop loop;
    // The loop is installed before the inner scope opens, so the documents and window controllers
    // are both built and destroyed while it is in place.
    rt::MainLoop::install(&loop);
    {
        QVModuleLayoutManager manager;
        rt::DocumentController& documents = rt::DocumentController::shared();
        rt::Document* before = documents.currentDocument();
        documents.setCurrentDocument(nullptr);
        EXPECT_EQ(manager.layoutArray().size(), 1u) << "the kit's answer without a project";

        QVObjCDocument document;
        // Two windows share one document, while the third belongs to a document that never becomes
        // current. The expected size is therefore 2, not 3.
        QVProjectWindowController first(&document), second(&document);
        second.mainToolbarModule()->hide(nullptr);
        QVObjCDocument other;
        QVProjectWindowController elsewhere(&other);
        documents.addDocument(document);
        documents.setCurrentDocument(&document);
        const std::vector<rt::Json> layouts = manager.layoutArray();
        // An assertion, because the lines below index entries 0 and 1.
        ASSERT_EQ(layouts.size(), 2u);
        EXPECT_EQ(layouts[0].find("Class")->asString(), "QVMainContainerModule");
        EXPECT_TRUE(QVModuleLayoutManager::validPlexaLayout(layouts[0]));
        // The second window's hidden toolbar shows in its description only.
        const std::string a = WGModuleLayoutManager::jsonText(layouts[0]);
        const std::string b = WGModuleLayoutManager::jsonText(layouts[1]);
        EXPECT_NE(a, b);
        // Compared as text, so key order, spacing and the extent of 30 are all part of what is
        // expected.
        EXPECT_NE(a.find(R"({"Class": "QVToolbarModule", "Identifier": "QVToolbar", "Visible": true, "Extent": 30})"),
                  std::string::npos)
            << a;
        EXPECT_NE(b.find(R"("Identifier": "QVToolbar", "Visible": false)"), std::string::npos) << b;
        EXPECT_NE(a.find(R"("Class": "QVLayerListModule")"), std::string::npos) << "the tabs' modules too";
        // The controller is shared and outlives this scope, so the local document is taken out
        // before it is destroyed.
        documents.removeDocument(document);
        documents.setCurrentDocument(before);
    }
    // Runs whatever the destroyed windows and documents left queued, while the loop and app still
    // exist.
    loop.runUntilIdle();
    rt::MainLoop::install(nullptr);
    theApp = previous;
}

} // namespace
