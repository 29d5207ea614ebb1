// The window document's commands: alignment forwarding, find and replace,
// the media commands through the workspace, menu validation and export
// timing.

#include "../CompositorObject/QVSceneCommandTestKit.h"

#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/Interaction.h>

#include <reelbase/RBPMR.h>
#include <reelbase/RBPerformanceController.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Workspace.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace qvcmdtest;

namespace {

// Gives each test an application, a window document and its scene with one layer. The application
// can also be reached through the global theApp while the document lives. scene and layer are
// borrowed from the document and must not be used after window is reset.
class QVObjCDocumentCommandsTest : public ::testing::Test {
protected:
    QVObjCDocumentCommandsTest()
    {
        // The factories are registered before the first node is created, because make asks the
        // application for nodes by class ID. theApp is set before the window document is made.
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        theApp = &_app;
        window = std::make_unique<QVObjCDocument>();
        scene = window->getDocument()->getScene();
        layer = make<QVGroup>(kCmdLayerClass, "Layer");
        scene->addRootNodeBefore(layer, nullptr);
    }
    ~QVObjCDocumentCommandsTest() override
    {
        // The hooks are static and would otherwise carry over into the next test. After that the
        // document is destroyed while theApp is still set.
        QVObjCDocument::setCommandHooks({});
        window.reset();
        theApp = nullptr;
    }

    // Creates a node that is not yet in the scene; the caller has to add it. A failed creation, or
    // a node that is not a T, is recorded as a failure and gives null.
    template <class T>
    T* make(const KWUUID& classID, const char* name)
    {
        auto* node = dynamic_cast<T*>(_app.createSceneNode(classID, KWString(name), 0));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    CmdTestElement* element(const char* name, double x, double y, double z)
    {
        auto* e = new CmdTestElement(name);
        layer->addDescendantBefore(e, nullptr);
        e->setTranslation(x, y, z, kCMTimeZero);
        return e;
    }
    // Puts the footage straight into the scene and not into the layer. It can then be selected
    // itself or serve as the source of an image element or audio track.
    QVFootage* footage(const char* name, const char* path)
    {
        auto* f = make<QVFootage>(kCmdFootageClass, name);
        f->setURL(KWURL(path));
        scene->addNode(f, KWString(), 0, true, nullptr);
        return f;
    }
    void selectOnly(std::initializer_list<QVObjectManipulator*> objects)
    {
        scene->clearSelection();
        for (QVObjectManipulator* object : objects)
            scene->selectObject(object, true, true);
    }
    // An open event group is closed first, so that the last step is complete and its name can be
    // read.
    std::string lastUndoName()
    {
        window->undoManager()->closeEventGroup();
        return window->undoManager()->undoActionName();
    }

    QVApplication _app;
    std::unique_ptr<QVObjCDocument> window;
    QVScene* scene = nullptr;
    QVGroup* layer = nullptr;
};

TEST_F(QVObjCDocumentCommandsTest, EachAlignmentActionRunsTheScenesOperation)
{
    using Action = void (QVObjCDocument::*)(void*);
    // A row ties together the action's name with its colon, the method and the undo text. The
    // depth rows word the text in another order, such as Justify Depth Far beside Horizontal
    // Justify Left, so it cannot be built from the action name by one rule.
    const struct {
        const char* name;
        Action action;
        const char* undoKey;
    } cases[] = {
        {"horizontalJustifyLeft:", &QVObjCDocument::horizontalJustifyLeft, "Undo Horizontal Justify Left"},
        {"horizontalJustifyCenter:", &QVObjCDocument::horizontalJustifyCenter, "Undo Horizontal Justify Center"},
        {"horizontalJustifyRight:", &QVObjCDocument::horizontalJustifyRight, "Undo Horizontal Justify Right"},
        {"horizontalDistributeLefts:", &QVObjCDocument::horizontalDistributeLefts, "Undo Horizontal Distribute Lefts"},
        {"horizontalDistributeCenters:", &QVObjCDocument::horizontalDistributeCenters,
         "Undo Horizontal Distribute Centers"},
        {"horizontalDistributeRights:", &QVObjCDocument::horizontalDistributeRights,
         "Undo Horizontal Distribute Rights"},
        {"verticalJustifyBottom:", &QVObjCDocument::verticalJustifyBottom, "Undo Vertical Justify Bottom"},
        {"verticalJustifyCenter:", &QVObjCDocument::verticalJustifyCenter, "Undo Vertical Justify Center"},
        {"verticalJustifyTop:", &QVObjCDocument::verticalJustifyTop, "Undo Vertical Justify Top"},
        {"verticalDistributeBottoms:", &QVObjCDocument::verticalDistributeBottoms, "Undo Vertical Distribute Bottoms"},
        {"verticalDistributeCenters:", &QVObjCDocument::verticalDistributeCenters, "Undo Vertical Distribute Centers"},
        {"verticalDistributeTops:", &QVObjCDocument::verticalDistributeTops, "Undo Vertical Distribute Tops"},
        {"depthJustifyFar:", &QVObjCDocument::depthJustifyFar, "Undo Justify Depth Far"},
        {"depthJustifyCenter:", &QVObjCDocument::depthJustifyCenter, "Undo Justify Depth Center"},
        {"depthJustifyNear:", &QVObjCDocument::depthJustifyNear, "Undo Justify Depth Near"},
        {"depthDistributeFars:", &QVObjCDocument::depthDistributeFars, "Undo Distribute Depth Fars"},
        {"depthDistributeCenters:", &QVObjCDocument::depthDistributeCenters, "Undo Distribute Depth Centers"},
        {"depthDistributeNears:", &QVObjCDocument::depthDistributeNears, "Undo Distribute Depth Nears"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(QVObjCDocument::isAlignmentAction(c.name));
        // Fresh, unevenly spaced elements on every axis, so every operation
        // moves something and leaves its own undo step.
        CmdTestElement* a = element("A", -100, -60, -30);
        CmdTestElement* b = element("B", 15, 5, 2);
        CmdTestElement* d = element("C", 70, 90, 45);
        selectOnly({a, b, d});
        (window.get()->*c.action)(nullptr);
        EXPECT_EQ(lastUndoName(), QVLocalizedString(c.undoKey).toUTF8());
    }
    // The colon is part of the name, and without it the action is not recognized. A command that
    // is not an alignment makes performAlignmentAction return false.
    EXPECT_FALSE(QVObjCDocument::isAlignmentAction("horizontalJustifyLeft"));
    EXPECT_FALSE(window->performAlignmentAction("copy:"));
}

TEST_F(QVObjCDocumentCommandsTest, ValidationFollowsSelectionFileAndAutosave)
{
    CmdTestElement* e = element("E", 0, 0, 0);
    // Static, so that the hook's lambda can read it without a capture while the rows change it
    // after the hook is built.
    static bool autosaveCopies = false;
    QVObjCDocument::CommandHooks hooks;
    hooks.canRestoreFromAutosave = [](const QVObjCDocument&) { return autosaveCopies; };

    // Alignment needs a selection. Reverting needs a file and unsaved changes together; either one
    // alone leaves it disabled. Restoring needs the hook and a true answer from it, so with copies
    // present but no hook it stays disabled. The copy command depends on none of these and is
    // enabled.
    const struct {
        const char* action;
        bool selectElement;
        bool withFile;
        bool edited;
        bool copies;
        bool hooked;
        bool enabled;
    } cases[] = {
        {"horizontalJustifyLeft:", false, false, false, false, true, false},
        {"horizontalJustifyLeft:", true, false, false, false, true, true},
        {"depthDistributeNears:", true, false, false, false, true, true},
        {"revertDocumentToSaved:", false, true, true, false, true, true},
        {"revertDocumentToSaved:", false, true, false, false, true, false},
        {"revertDocumentToSaved:", false, false, true, false, true, false},
        {"restoreDocumentFromAutosave:", false, false, false, true, true, true},
        {"restoreDocumentFromAutosave:", false, false, false, false, true, false},
        {"restoreDocumentFromAutosave:", false, false, false, true, false, false},
        {"copy:", false, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.selectElement ? " selected" : "") + (c.withFile ? " file" : "") +
                     (c.edited ? " edited" : "") + (c.copies ? " copies" : "") + (c.hooked ? " hooked" : ""));
        if (c.selectElement)
            selectOnly({e});
        else
            scene->clearSelection();
        window->setFileURL(c.withFile ? "/projects/a.plx" : "");
        window->setFileType(c.withFile ? "Project" : "");
        // Edits from the row before would otherwise leak into this one. The loop runs until the
        // document counts as unedited, and the row's own edit is made after that.
        while (window->isDocumentEdited())
            window->updateChangeCount(rt::Document::Change::cleared);
        if (c.edited)
            window->updateChangeCount(rt::Document::Change::done);
        autosaveCopies = c.copies;
        QVObjCDocument::setCommandHooks(c.hooked ? hooks : QVObjCDocument::CommandHooks{});
        EXPECT_EQ(window->validateLocalUserInterfaceItem(c.action), c.enabled);
    }
}

TEST_F(QVObjCDocumentCommandsTest, AlignmentStaysDisabledForTheProjectNodeAlone)
{
    // Something is selected here, yet the project node alone gives alignment nothing to work on. A
    // check for an empty selection would therefore not be enough.
    selectOnly({scene->getRootNode(0)});
    EXPECT_FALSE(window->validateLocalUserInterfaceItem("horizontalJustifyLeft:"));
}

TEST_F(QVObjCDocumentCommandsTest, MediaCommandsTakeWhatTheFirstFlagNames)
{
    // The name stands for a numbered sequence: the range 001 to 100 gives 100 files, with the
    // numbers kept at three digits.
    QVFootage* sequence = footage("Take", "/shots/take[001-100].png");
    // The name begins with a dash and holds a space, and has to arrive at the workspace as one
    // unchanged path.
    QVFootage* still = footage("Still", "/media/-rf still.png");
    auto* picture = make<QVImageElement>(kCmdImageElementClass, "Picture");
    layer->addDescendantBefore(picture, nullptr);
    picture->setFootage(still, false, 0);
    auto* track = make<QVAudioTrack>(kCmdAudioTrackClass, "Sound");
    scene->addNode(track, KWString(), 0, true, nullptr);
    track->setFootage(sequence, scene->getFrameDuration());

    rt::RecordingWorkspace workspace;
    rt::WorkspaceScope installed(workspace);

    // A sequence reveals every frame file, in order.
    selectOnly({sequence});
    window->revealSelectedInFinder(QVObjCDocument::kMediaFootageItems);
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0].kind, rt::RecordingWorkspace::Call::Kind::reveal);
    ASSERT_EQ(workspace.calls[0].paths.size(), 100u);
    EXPECT_EQ(workspace.calls[0].paths.front(), "/shots/take001.png");
    EXPECT_EQ(workspace.calls[0].paths.back(), "/shots/take100.png");

    // The first set bit decides: with 1|2 a selected image element gives
    // nothing, and no file manager is asked.
    workspace.calls.clear();
    selectOnly({picture});
    window->revealSelectedInFinder(QVObjCDocument::kMediaFootageItems | QVObjCDocument::kMediaImageElements);
    EXPECT_TRUE(workspace.calls.empty());
    // With the image element flag alone, the same selection leads to the file of the element's
    // footage.
    window->revealSelectedInFinder(QVObjCDocument::kMediaImageElements);
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0].paths, std::vector<std::string>{"/media/-rf still.png"});

    // Audio tracks give their footage; the player gets the footage's own
    // path, not its frames.
    workspace.calls.clear();
    // Both objects are selected but the flag names audio tracks, so the image element's still is
    // not opened.
    selectOnly({track, picture});
    window->openSelectedInQuickTime(QVObjCDocument::kMediaAudioTracks);
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0].kind, rt::RecordingWorkspace::Call::Kind::open);
    EXPECT_EQ(workspace.calls[0].paths, std::vector<std::string>{"/shots/take[001-100].png"});

    // The footage viewer is the interface layer's: one window per footage.
    static std::vector<std::string> viewed;
    viewed.clear();
    QVObjCDocument::CommandHooks hooks;
    hooks.openInViewer = [](QVObjCDocument&, const std::string& path) { viewed.push_back(path); };
    QVObjCDocument::setCommandHooks(hooks);
    // The image element is selected too but is not a footage item. Its footage, the still,
    // therefore shows up once and not twice.
    selectOnly({sequence, still, picture});
    window->openSelectedInViewer(QVObjCDocument::kMediaFootageItems);
    EXPECT_EQ(viewed, (std::vector<std::string>{"/shots/take[001-100].png", "/media/-rf still.png"}));

    // Nothing selected: nothing asked.
    workspace.calls.clear();
    scene->clearSelection();
    window->revealSelectedInFinder(QVObjCDocument::kMediaFootageItems);
    window->openSelectedInQuickTime(QVObjCDocument::kMediaFootageItems);
    EXPECT_TRUE(workspace.calls.empty());
}

TEST_F(QVObjCDocumentCommandsTest, FindAndReplaceGoesToTheController)
{
    static std::vector<int> actions;
    actions.clear();
    window->findAndReplace(); // no controller: nothing
    QVObjCDocument::CommandHooks hooks;
    hooks.findAndReplace = [](QVObjCDocument&, int action) { actions.push_back(action); };
    QVObjCDocument::setCommandHooks(hooks);
    window->findAndReplace();
    window->findAndReplaceNext();
    window->findAndReplacePrevious();
    // The hook receives 0 for the command itself, 1 for next and 2 for previous. The call made
    // before the hook was set left no entry.
    EXPECT_EQ(actions, (std::vector<int>{0, 1, 2}));
}

// A watching document waits for the exporter's finish notification. The first one ends the modal
// export, logs the timing if monitoring is on, and stops the watching.
TEST_F(QVObjCDocumentCommandsTest, TheExportersFinishEndsTheModalExportOnce)
{
    for (const bool monitoring : {true, false}) {
        SCOPED_TRACE(monitoring ? "monitoring" : "not monitoring");
        // Both monitoring switches get the same value, so the two log texts checked below appear
        // together or not at all. They are put back at the end of the round, since they are not
        // part of the fixture.
        RBPerformanceController::setSwitchSource([monitoring] { return monitoring; });
        const bool wasEnabled = RBPMR::isEnabled();
        RBPMR::setEnabled(monitoring);
        rt::LogCapture log;
        QVDocument* document = window->getDocument();
        document->modalExportBegin();
        ASSERT_TRUE(document->isEncodraDoc());
        window->exportWillStart(240);
        window->watchProgressRBQTMovieExporter();
        window->watchProgressRBQTMovieExporter(); // observed once
        EXPECT_TRUE(window->isWatchingMovieExporter());
        // The results are checked straight after the post, so the handler has to run within it and
        // not later from a loop.
        rt::NotificationCenter::defaultCenter().post("RBQTMovieExporterFinishedNotification");
        EXPECT_FALSE(document->isEncodraDoc());
        EXPECT_FALSE(window->isWatchingMovieExporter());
        EXPECT_EQ(log.contains("FPS"), monitoring);
        EXPECT_EQ(log.contains("PMR [General] Export:"), monitoring);

        // No longer observed: a later export's finish leaves this one alone.
        document->modalExportBegin();
        rt::NotificationCenter::defaultCenter().post("RBQTMovieExporterFinishedNotification");
        EXPECT_TRUE(document->isEncodraDoc());
        // The second finish was ignored, so this export is ended by hand. Otherwise the next round
        // would begin with one still open.
        document->modalExportEnd();
        RBPMR::setEnabled(wasEnabled);
        RBPerformanceController::setSwitchSource({});
    }
}

TEST_F(QVObjCDocumentCommandsTest, AFinishAfterTheDocumentHasGoneDoesNothing)
{
    window->watchProgressRBQTMovieExporter();
    // The document goes while it is still watching. Its destruction has to end the watching, or
    // the posts below would reach an object that is gone.
    window.reset();
    rt::NotificationCenter::defaultCenter().post("RBQTMovieExporterFinishedNotification");
    rt::NotificationCenter::defaultCenter().post("RBQTMovieExporterFinishedNotification");
}

} // namespace

TEST_F(QVObjCDocumentCommandsTest, PrintingPutsTheCanvasImageOnAPage)
{
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    EXPECT_FALSE(window->printShowingPrintPanel(true)) << "no canvas image: nothing to print";
    EXPECT_TRUE(interaction.prints().empty());

    // The image is a fixed 40 by 20 pixels; what changes between the cases is its size on the
    // page.
    window->renderedImageProvider = [](QVObjCDocument&, double*) {
        return std::make_shared<KWBitmap>(40, 20, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    };
    scene->setPixelAspectRatio(2.0);
    QVViewerState* viewer =
        window->getDocument()->getViewerState(window->getDocument()->getCanvasState()->getActiveView());
    ASSERT_NE(viewer, nullptr);
    std::vector<QVMsgTracerMessage> logged;
    const bool wasLogging = QVMsgTracerIsLoggingEnabled();
    QVMsgTracerEnableLogging(true);
    // The observer refers to the local list, so it is removed before the test returns.
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) { logged.push_back(m); });
    struct Case {
        bool compensates;
        bool panel;
        bool printed;
        double width;
    };
    // With compensation the page width is 40 times 2, which is 80; without it the width stays 40.
    // The height is 20 in both. The cancelled case still hands over a picture, but the call
    // returns false.
    const Case cases[] = {
        {true, true, true, 80.0},  // a pixel aspect ratio of 2, compensated: twice as wide
        {false, false, true, 40.0},
        {true, true, false, 80.0}, // cancelled in the print panel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compensates);
        viewer->setCompensateAspectRatio(c.compensates);
        // The answer is queued before the call that needs it. The case without a panel gets one as
        // well, because the result of the print is reported there too.
        interaction.queuePrintAnswer(c.printed);
        logged.clear();
        EXPECT_EQ(window->printShowingPrintPanel(c.panel), c.printed);
        ASSERT_FALSE(interaction.prints().empty());
        const rt::PrintPicture& picture = interaction.prints().back();
        EXPECT_DOUBLE_EQ(picture.width, c.width);
        EXPECT_DOUBLE_EQ(picture.height, 20.0);
        EXPECT_EQ(picture.showsPrintPanel, c.panel);
        // Decoding what was sent shows that the widening affects the page size alone: the PNG
        // stays 40 pixels wide even when the page width is 80.
        const std::shared_ptr<KWBitmap> sent = KWImageIO::decodePNG(picture.png.data(), picture.png.size());
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->getWidth(), 40) << "the image's own pixels";
        std::size_t prints = 0;
        // The comparison adds 0 or 1, so this counts the matching messages. A message without a
        // signature adds 0, since an empty optional is not equal to one that holds a value.
        for (const QVMsgTracerMessage& m : logged)
            prints += m.value("signature") == std::optional<std::string>("Print");
        EXPECT_EQ(prints, c.printed ? 1u : 0u) << "a finished print is logged";
    }
    QVMsgTracerSetMessageObserver({});
    QVMsgTracerEnableLogging(wasLogging);
    rt::Interaction::install(nullptr);
}
