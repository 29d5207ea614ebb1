// plexa-app: the application window. `plexa open` starts it, so that the
// command-line program itself never loads the toolkit.
//
// Start order: environment and surface format, the toolkit application and
// Rasterine's master context (qt::startApplication), the main loop, the
// application object with the user's own preferences, the document through
// the document controller, then the window.

#include "CurvesDrawing.h"
#include "EventScript.h"
#include "ErrorText.h"
#include "OpenUsage.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPerfController.h>
#include <Talvex/Application/ui/QVCommandsController.h>
#include <Talvex/Application/ui/QVDebugWindowController.h>
#include <Talvex/Application/ui/QVPerformanceMenu.h>
#include <Talvex/Application/ui/QVDrawingWatcherFeed.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <cmtime/KWTimeRange.h>
#include <Talvex/Transcode/QVShareMovieExporter.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVFootageViewerPanels.h>
#include <Talvex/UI/QVImportMediaPanels.h>
#include <Talvex/UI/QVMissingFootagePanels.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVApplicationCommands.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVHUDManager.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>
#include <Talvex/UI/QVDropMenuManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTemplateBrowserController.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Viewer/QVExposeOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>
#include <Letterloom/UI/TXTextTool.h>

#include "PlaybackFigures.h"

#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui-qt/QtInteraction.h>
#include <ui-qt/QtMainLoop.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <nimbrel/queue/NBRenderQueue.h>

#include <Talvex/UI/QVAddShapeBehaviorSheetController.h>
#include <Talvex/UI/QVBakeSheetController.h>
#include <Talvex/UI/QVConvertProjectToXController.h>
#include <Talvex/UI/QVConvertToBezierSheetController.h>
#include <Talvex/UI/QVSaveAsTemplateController.h>
#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/QVProjectPresetController.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>
#include <Talvex/UI/QVRecordingOptionsPanel.h>
#include <Talvex/UI/QVShareQualityController.h>
#include <Talvex/UI/QVModalWindowRun.h>
#include <Talvex/UI/QVTextSearchDelegate.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVExportSettings.h>

#include <kernwell/KWURL.h>
#include <runtime/DocumentController.h>
#include <runtime/MainLoop.h>
#include <runtime/Interaction.h>
#include <runtime/Process.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool isSheet(const std::string& name)
{
    for (const char* s : plexa::open::kSheets)
        if (name == s)
            return true;
    return false;
}

struct Options {
    std::string file;
    int width = 1280;
    int height = 800;
    long frame = -1;
    std::string screenshot;
    /// A sheet opened over the window (save-as-template, render-quality, ...).
    std::string sheet;
    std::string events;
    std::string save;
    bool overwrite = false;
    /// Objects selected at start, by ID or name.
    std::vector<std::string> select;
    /// The inspector tab put in front (-1: none asked for).
    int inspectorTab = -1;
    /// The text inspector's pane (-1: the last one shown).
    int textPane = -1;
    /// The curve editor shown at start, on this set ("" for its first).
    bool curveEditor = false;
    std::string curveSet;
    /// The canvas's mini timeline shown under it.
    bool miniTimeline = false;
    /// Expose opened on the canvas once it has drawn: "objects" or "layers".
    std::string expose;
    /// The HUD shown whatever the user default says.
    bool hud = false;
    /// Playback started once the canvas shows its first frame.
    bool play = false;
    bool loop = false;
    /// The play range cached in memory first (as Mark > Render Play Range
    /// does); the run then ends after the first pass with its figures.
    bool ramPreview = false;
    /// The frames played (inclusive; -1: the project's play range).
    long firstFrame = -1;
    long lastFrame = -1;
    /// Overlay options switched on in the canvas (--show), and the camera
    /// looked through (--camera, by name).
    std::vector<int> showOptions;
    std::string camera;
    /// The library shown at start, on this category ("" for none).
    std::string library;
    /// No FILE, or --templates: the template browser comes first.
    bool templates = false;
    /// No FILE and no --templates: the projects open when the application
    /// last quit are reopened first; the browser comes when none opens.
    bool reopen = false;
};

/// The overlay options a --show word switches on, or none for an unknown word.
std::vector<int> overlayOptionsOfWord(const std::string& word)
{
    if (word == "3d-overlays")
        return {15, 8};
    if (word == "compass")
        return {15, 9};
    if (word == "inset")
        return {15, 10};
    if (word == "cameras")
        return {15, 14};
    if (word == "out-of-gamut")
        return {17};
    return {};
}

/// "A-B" with 0 <= A <= B.
bool parseFrames(const char* text, long& first, long& last)
{
    long a = -1, b = -1;
    char dash = 0, tail = 0;
    if (std::sscanf(text, "%ld%c%ld%c", &a, &dash, &b, &tail) != 3 || dash != '-')
        return false;
    if (a < 0 || b < a || b > 2147483647L)
        return false;
    first = a;
    last = b;
    return true;
}

/// The scene node named by an ID or a name, or null.
QVSceneNode* findNode(QVScene& scene, const std::string& key)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(key.c_str(), &end, 10);
    if (!key.empty() && end && *end == '\0')
        if (QVSceneNode* node = scene.getNode(static_cast<std::uint32_t>(id)))
            return node;
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (*it && (*it)->getName().toUTF8() == key)
            return *it;
    return nullptr;
}

void usage()
{
    plexa::open::printUsage();
}

bool parseSize(const char* text, int& width, int& height)
{
    int w = 0, h = 0;
    char x = 0, tail = 0;
    if (std::sscanf(text, "%d%c%d%c", &w, &x, &h, &tail) != 3 || (x != 'x' && x != 'X'))
        return false;
    if (w < 64 || h < 64 || w > 16384 || h > 16384)
        return false;
    width = w;
    height = h;
    return true;
}

// Answers -1 to go on, else the exit code.
/// --inspector TAB into the options; false (reported) for no such tab.
bool readInspectorTab(const std::string& tab, Options& options)
{
    const char* const tabs[] = {"properties", "behaviors", "filters", "object"};
    for (int t = 0; t < 4; ++t)
        if (tab == tabs[t])
            options.inspectorTab = t;
    if (options.inspectorTab < 0) {
        std::fprintf(stderr, "plexa: open: no inspector tab \"%s\" (properties, behaviors, filters or object)\n",
                     tab.c_str());
        return false;
    }
    return true;
}

/// --pane PANE into the options; false (reported) for no such pane.
bool readTextPane(const std::string& pane, Options& options)
{
    const char* const panes[] = {"format", "style", "layout", "generator"};
    for (int p = 0; p < 4; ++p)
        if (pane == panes[p])
            options.textPane = p;
    if (options.textPane < 0) {
        std::fprintf(stderr, "plexa: open: no text inspector pane \"%s\" (format, style, layout or generator)\n",
                     pane.c_str());
        return false;
    }
    return true;
}

/// --show's comma-separated words into the overlay options; false
/// (reported) at the first unknown word.
bool readShowWords(const std::string& list, Options& options)
{
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string word = list.substr(from, comma - from);
        const std::vector<int> bits = overlayOptionsOfWord(word);
        if (bits.empty()) {
            std::fprintf(stderr,
                         "plexa: open: --show takes 3d-overlays, compass, inset, cameras or out-of-gamut, "
                         "not \"%s\"\n",
                         word.c_str());
            return false;
        }
        options.showOptions.insert(options.showOptions.end(), bits.begin(), bits.end());
        from = comma + 1;
    }
    return true;
}

/// The options that go together, and those that do not; false (reported)
/// for a run they cannot make.
bool checkOpenOptions(const Options& options)
{
    if (options.templates) {
        // The browser chooses the project: nothing may name what is in it.
        const bool projectOptions = !options.file.empty() || !options.select.empty() || options.inspectorTab >= 0 ||
                                    options.textPane >= 0 || !options.events.empty() || !options.save.empty() ||
                                    !options.sheet.empty() || options.play || options.frame >= 0 ||
                                    !options.showOptions.empty() || !options.camera.empty() ||
                                    !options.library.empty() || options.curveEditor || options.miniTimeline ||
                                    !options.expose.empty();
        if (projectOptions) {
            std::fprintf(stderr, "plexa: open: the template browser takes only --size, --screenshot and --overwrite\n");
            return false;
        }
    }
    if (!options.save.empty() && options.events.empty()) {
        std::fprintf(stderr, "plexa: open: --save comes with --events\n");
        return false;
    }
    if (!options.events.empty() && !options.screenshot.empty()) {
        std::fprintf(stderr, "plexa: open: --events and --screenshot do not go together\n");
        return false;
    }
    if ((options.loop || options.firstFrame >= 0 || options.ramPreview) && !options.play) {
        std::fprintf(stderr, "plexa: open: --frames, --loop and --ram-preview come with --play\n");
        return false;
    }
    if (options.play && !options.events.empty()) {
        std::fprintf(stderr, "plexa: open: --play and --events do not go together\n");
        return false;
    }
    if (!options.sheet.empty() && !isSheet(options.sheet)) {
        std::fprintf(stderr,
                     "plexa: open: --sheet takes render-quality, preset, recording-options, bake, restore, "
                     "convert-effect, convert-title, convert-transition, save-as-template, convert-to-bezier or find, "
                     "not '%s'\n",
                     options.sheet.c_str());
        return false;
    }
    if (!options.expose.empty() && (options.play || !options.events.empty() || !options.sheet.empty())) {
        std::fprintf(stderr, "plexa: open: --expose goes without --play, --events and --sheet\n");
        return false;
    }
    if (!options.sheet.empty() && (options.play || !options.events.empty())) {
        std::fprintf(stderr, "plexa: open: --sheet goes without --play and --events\n");
        return false;
    }
    return true;
}

int parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            usage();
            return 0;
        } else if (std::strcmp(a, "--size") == 0 && hasValue) {
            if (!parseSize(argv[++i], options.width, options.height)) {
                std::fprintf(stderr, "plexa: open: --size takes WxH (64 to 16384 each), not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--frame") == 0 && hasValue) {
            char* end = nullptr;
            errno = 0;
            options.frame = std::strtol(argv[++i], &end, 10);
            if (errno || !end || *end || options.frame < 0 || options.frame > 2147483647L) {
                std::fprintf(stderr, "plexa: open: --frame takes a frame number, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--select") == 0 && hasValue) {
            options.select.emplace_back(argv[++i]);
        } else if (std::strcmp(a, "--inspector") == 0 && hasValue) {
            if (!readInspectorTab(argv[++i], options))
                return 2;
        } else if (std::strcmp(a, "--pane") == 0 && hasValue) {
            if (!readTextPane(argv[++i], options))
                return 2;
        } else if (std::strcmp(a, "--show") == 0 && hasValue) {
            if (!readShowWords(argv[++i], options))
                return 2;
        } else if (std::strcmp(a, "--camera") == 0 && hasValue) {
            options.camera = argv[++i];
        } else if (std::strcmp(a, "--screenshot") == 0 && hasValue) {
            options.screenshot = argv[++i];
        } else if (std::strcmp(a, "--events") == 0 && hasValue) {
            options.events = argv[++i];
        } else if (std::strcmp(a, "--save") == 0 && hasValue) {
            options.save = argv[++i];
        } else if (std::strcmp(a, "--overwrite") == 0) {
            options.overwrite = true;
        } else if (std::strcmp(a, "--sheet") == 0 && hasValue) {
            options.sheet = argv[++i];
        } else if (std::strcmp(a, "--expose") == 0 && hasValue) {
            options.expose = argv[++i];
            if (options.expose != "objects" && options.expose != "layers") {
                std::fprintf(stderr, "plexa: open: --expose takes objects or layers, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--hud") == 0) {
            options.hud = true;
        } else if (std::strcmp(a, "--library") == 0 && hasValue) {
            options.library = argv[++i];
        } else if (std::strcmp(a, "--play") == 0) {
            options.play = true;
        } else if (std::strcmp(a, "--loop") == 0) {
            options.loop = true;
        } else if (std::strcmp(a, "--ram-preview") == 0) {
            options.ramPreview = true;
        } else if (std::strcmp(a, "--frames") == 0 && hasValue) {
            if (!parseFrames(argv[++i], options.firstFrame, options.lastFrame)) {
                std::fprintf(stderr, "plexa: open: --frames takes A-B (0 <= A <= B), not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--templates") == 0) {
            options.templates = true;
        } else if (std::strcmp(a, "--curve-editor") == 0) {
            options.curveEditor = true;
        } else if (std::strcmp(a, "--mini-timeline") == 0) {
            options.miniTimeline = true;
        } else if (std::strcmp(a, "--curve-set") == 0 && hasValue) {
            options.curveSet = argv[++i];
            if (options.curveSet != "all" && options.curveSet != "animated" && options.curveSet != "modified" &&
                options.curveSet != "current") {
                std::fprintf(stderr, "plexa: open: --curve-set takes all, animated, modified or current, not '%s'\n",
                             argv[i]);
                return 2;
            }
            options.curveEditor = true;
        } else if (a[0] == '-' || !options.file.empty()) {
            std::fprintf(stderr, "plexa: open: unexpected argument '%s'\n", a);
            usage();
            return 2;
        } else {
            options.file = a;
        }
    }
    if (options.file.empty()) {
        options.reopen = !options.templates;
        options.templates = true;
    }
    return checkOpenOptions(options) ? -1 : 2;
}

// Writes the picture beside its destination, then renames it into place.
bool writeAtomically(const ui::Image& image, const std::string& path);

/// Shows one sheet over the window: grabbed into `screenshot` once drawn,
/// or run until the user ends it. Answers the exit status.
int showSheet(const std::string& name, QVObjCDocument& document, const std::string& screenshot)
{
    QVDocument* core = document.getDocument();
    QVShareQualityController quality(core && core->getScene() ? &core->getScene()->getExportSettingsRef() : nullptr);
    QVProjectPresetController preset;
    QVRecordingOptionsPanel recording;
    QVBakeSheetController bake;
    QVRestoreProjectController restore;
    QVConvertProjectToEffectController effect(&document);
    QVConvertProjectToTitleController title(&document);
    QVConvertProjectToTransitionController transition(&document);
    std::unique_ptr<QVSaveAsTemplateController> saveAsTemplate;
    const std::vector<QVProjectWindowController*> windows = QVProjectWindowController::controllersOfDocument(&document);
    QVConvertToBezierSheetController bezier(windows.empty() ? nullptr : windows.front()->mainCanvasModule());
    std::shared_ptr<QVProjectPreset> shown;
    ui::Window* sheet = nullptr;
    std::function<void()> run;
    if (name == "render-quality") {
        quality.setDocument(core);
        sheet = quality.window();
        run = [&] { quality.openDialog(core); };
    } else if (name == "preset") {
        shown = QVProjectPresetManager::sharedInstance().defaultProjectPreset();
        if (!shown)
            shown = QVProjectPresetManager::sharedInstance().projectPresetAtIndex(0);
        if (!shown) {
            std::fprintf(stderr, "plexa: open: no project preset to edit\n");
            return 2;
        }
        preset.setPreset(shown);
        sheet = preset.window();
        run = [&] { preset.editPreset(shown); };
    } else if (name == "recording-options") {
        sheet = recording.window();
        run = [&] { recording.openDialog(); };
    } else if (name == "bake") {
        bake.setDocument(core);
        sheet = bake.window();
        run = [&] { bake.doBake(core); };
    } else if (name == "restore") {
        restore.fill({}, document.displayName());
        sheet = restore.window();
        run = [&] { restore.openWithPairs({}, document.displayName(), nullptr); };
    } else if (name == "convert-effect") {
        sheet = effect.window();
        run = [&] { effect.runSheet(); };
    } else if (name == "save-as-template") {
        saveAsTemplate = std::make_unique<QVSaveAsTemplateController>(&document);
        sheet = saveAsTemplate->window();
        run = [&] { saveAsTemplate->didEndSheet(saveAsTemplate->runSheet()); };
    } else if (name == "convert-to-bezier") {
        bezier.setDocument(core);
        sheet = bezier.window();
        run = [&] { bezier.doConvert(core); };
    } else if (name == "find") {
        // Find and Replace stays open beside the window until it is closed.
        QVTextSearchDelegate* search = QVTextSearchDelegate::getInstance();
        search->setDocument(core);
        RBTextSearchController* find = RBTextSearchController::getInstanceWithDelegate(search);
        find->showWindow();
        sheet = find->window();
        run = [&, search, find] {
            bool running = false;
            std::function<void()> closing = sheet->willClose;
            sheet->willClose = [&running, closing] {
                if (closing)
                    closing();
                if (rt::MainLoop* loop = rt::MainLoop::main(); loop && running)
                    loop->stopModal(0);
            };
            QVRunModalWindow(sheet, running);
            sheet->willClose = closing;
            find->close();
            search->setDocument(nullptr);
        };
    } else if (name == "convert-title") {
        sheet = title.window();
        run = [&] { title.runSheet(); };
    } else {
        sheet = transition.window();
        run = [&] { transition.runSheet(); };
    }
    if (!sheet) {
        std::fprintf(stderr, "plexa: open: the %s sheet could not be made\n", name.c_str());
        return 4;
    }
    if (screenshot.empty()) {
        run();
        return 0;
    }
    sheet->makeKeyAndOrderFront();
    if (!ui::qt::waitUntilDrawn(*sheet)) {
        std::fprintf(stderr, "plexa: open: the %s sheet was never drawn\n", name.c_str());
        return 4;
    }
    if (!writeAtomically(ui::qt::grabWindow(*sheet), screenshot)) {
        std::fprintf(stderr, "plexa: %s: cannot be written\n", screenshot.c_str());
        return 4;
    }
    sheet->orderOut();
    if (name == "find") {
        RBTextSearchController::getInstanceWithDelegate(QVTextSearchDelegate::getInstance())->close();
        QVTextSearchDelegate::getInstance()->setDocument(nullptr);
    }
    return 0;
}

bool writeAtomically(const ui::Image& image, const std::string& path)
{
    const std::filesystem::path target(path);
    const std::filesystem::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()));
    if (!ui::offscreen::writePNG(image, temporary.string())) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// The toolkit ends the process when it cannot reach the display named by
// DISPLAY (a server that is gone): say so as for no display at all, and exit
// with the same status instead of aborting.
void toolkitFatal(const std::string& text)
{
    if (text.find("platform plugin") != std::string::npos || text.find("connect to display") != std::string::npos) {
        std::fprintf(stderr, "plexa: no display (set DISPLAY, or run under xvfb-run)\n");
        std::fflush(stderr);
        std::_Exit(3);
    }
    std::fprintf(stderr, "plexa: open: %s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

// The canvas viewers under a view, depth first.
void collectViewers(ui::View* view, std::vector<QVGLViewer*>& viewers)
{
    if (auto* viewer = dynamic_cast<QVGLViewer*>(view))
        viewers.push_back(viewer);
    for (const std::shared_ptr<ui::View>& child : view->subviews())
        collectViewers(child.get(), viewers);
}

// Runs the main loop until every canvas viewer of the window has shown its
// first rendered frame; false when the time runs out first.
bool waitForCanvasFrames(ui::Window& window, double timeoutSeconds)
{
    std::vector<QVGLViewer*> viewers;
    collectViewers(window.contentView(), viewers);
    auto allShown = [&viewers] {
        for (QVGLViewer* viewer : viewers)
            if (viewer->displayedFrameCount() == 0)
                return false;
        return true;
    };
    rt::MainLoop* loop = rt::MainLoop::main();
    if (allShown() || !loop)
        return allShown();
    // The results reach the viewers by posts to the main loop, which runs
    // them only while it runs.
    const auto start = std::chrono::steady_clock::now();
    auto timer = rt::RunLoopTimer::create(0.05, true, [&](rt::RunLoopTimer&) {
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        if (allShown())
            loop->stopModal(1);
        else if (waited.count() > timeoutSeconds)
            loop->stopModal(0);
    });
    loop->addTimer(timer, rt::kDefaultMode);
    const int code = loop->runModal(rt::kDefaultMode);
    timer->invalidate();
    return code == 1;
}

/// Runs the main loop until `done` answers true (false after the time-out).
bool runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (done() || !loop)
        return done();
    const auto start = std::chrono::steady_clock::now();
    auto timer = rt::RunLoopTimer::create(0.01, true, [&](rt::RunLoopTimer&) {
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        if (done())
            loop->stopModal(1);
        else if (waited.count() > timeoutSeconds)
            loop->stopModal(0);
    });
    loop->addTimer(timer, rt::kDefaultMode);
    const int code = loop->runModal(rt::kDefaultMode);
    timer->invalidate();
    return code == 1;
}

/// Plays the window's canvas: the frames asked for become the play range
/// (in memory only), once or in a loop, from its first frame.
QVScene* sceneOf(QVProjectWindowController& controller)
{
    return controller.document() ? controller.document()->getDocument()->getScene() : nullptr;
}

/// The frames asked for become the play range (in memory only).
void setPlayRange(QVScene& scene, const Options& options)
{
    const CMTime frame = scene.getFrameDuration();
    if (options.firstFrame >= 0)
        scene.setPlayRange(KWTimeRange(CMTimeMultiply(frame, static_cast<std::int32_t>(options.firstFrame)),
                                       CMTimeMultiply(frame, static_cast<std::int32_t>(options.lastFrame -
                                                                                       options.firstFrame + 1))));
}

void startPlaying(QVProjectWindowController& controller, const Options& options)
{
    QVCanvasModule* canvas = controller.mainCanvasModule();
    QVScene* scene = sceneOf(controller);
    if (!canvas || !scene)
        return;
    setPlayRange(*scene, options);
    const int mode = options.loop ? 1 : 0;
    QVPreferenceManager::Instance()->setPlayMode(mode);
    canvas->setPlayMode(mode);
    canvas->setCurrentTime(scene->getPlayRange().start);
    canvas->play(nullptr);
}

// "plexa: FILE:LINE: message" when the reader's message names a line, else
// "plexa: FILE: message".
void reportReadError(const std::string& file, std::string why)
{
    // The reader's own message may name the file again.
    why = why.empty() ? std::string("cannot be read") : plexa::errorText(plexa::userText(why), file);
    const std::size_t at = why.find(", line ");
    if (at != std::string::npos) {
        const std::size_t digits = at + 7;
        std::size_t end = digits;
        while (end < why.size() && why[end] >= '0' && why[end] <= '9')
            ++end;
        if (end > digits && why.compare(end, 2, ": ") == 0) {
            std::fprintf(stderr, "plexa: %s:%s: %s\n", file.c_str(), why.substr(digits, end - digits).c_str(),
                         why.substr(end + 2).c_str());
            return;
        }
    }
    std::fprintf(stderr, "plexa: %s: %s\n", file.c_str(), why.c_str());
}


// The footage viewers' windows for as long as the program shows windows:
// a file opened in the viewer (from the library) shows in a window of its
// own.
struct FootageViewersInWindow {
    FootageViewersInWindow() : on(!QVFootageViewerWindowPanels::isInstalled())
    {
        if (on)
            QVFootageViewerWindowPanels::install();
    }
    ~FootageViewersInWindow()
    {
        if (on)
            QVFootageViewerWindowPanels::install(false);
    }
    FootageViewersInWindow(const FootageViewersInWindow&) = delete;
    FootageViewersInWindow& operator=(const FootageViewersInWindow&) = delete;
    bool on;
};

// The media import panels of the window (the media open panel, the
// pick-layer panel) for as long as a person works at it; scripted and
// screenshot runs keep the plain interaction.
struct ImportPanelsInWindow {
    explicit ImportPanelsInWindow(bool interactive) : on(interactive && !QVImportMediaWindowPanels::isInstalled())
    {
        if (on)
            QVImportMediaWindowPanels::install();
    }
    ~ImportPanelsInWindow()
    {
        if (on)
            QVImportMediaWindowPanels::install(false);
    }
    ImportPanelsInWindow(const ImportPanelsInWindow&) = delete;
    ImportPanelsInWindow& operator=(const ImportPanelsInWindow&) = delete;
    bool on;
};

// The template browser in window mode. Answers an exit status when the run
// ends in the browser (a screenshot, or closed without a choice: -1 is
// never answered then), else -1 with the chosen document in `document`
// (null when nothing was chosen).
int runTemplateBrowser(const Options& options, QVDocumentController& documents, QVObjCDocument*& document,
                       std::string& error)
{
    QVTemplateBrowserController& browser = QVTemplateBrowserController::sharedController();
    // A person at the browser opens media as a project through the media
    // panel with its document settings.
    ImportPanelsInWindow importPanels(options.screenshot.empty() && options.events.empty());
    FootageViewersInWindow footageViewers;
    bool chosen = false;
    QVTemplateBrowserController::Opener opener;
    opener.openFile = [&](const std::string& path) {
        chosen = true;
        rt::Document* opened = documents.openDocumentWithContentsOfURL(path, false, &error);
        document = dynamic_cast<QVObjCDocument*>(opened);
        ui::qt::quit(0);
        return document != nullptr;
    };
    opener.openUntitled = [&](const rt::PropertyList::Dictionary& settings) {
        chosen = true;
        documents.setDictionaryForPendingDocument(settings);
        document = documents.openUntitledDocumentWithPendingSettings(false, &error);
        ui::qt::quit(0);
        return document != nullptr;
    };
    browser.setOpener(opener);
    browser.setOpenOtherHandler([&](const std::vector<std::string>& paths) {
        // The project window shows one project: the first chosen.
        if (!paths.empty())
            opener.openFile(paths.front());
    });
    browser.setImportAsDocumentHandler([&] {
        // Import as Project: a media file becomes the first layer of a new
        // project, which the project window then shows.
        QVObjCDocument* imported = documents.importAsDocument(false, &error);
        if (imported == nullptr)
            return;
        chosen = true;
        document = imported;
        browser.close();
        ui::qt::quit(0);
    });
    browser.selectBlankCollection();
    browser.showWindow();
    ui::Window* window = browser.window();
    if (window == nullptr) {
        std::fprintf(stderr, "plexa: open: the template browser could not be made\n");
        return 4;
    }
    if (!options.screenshot.empty()) {
        int status = 0;
        if (!ui::qt::waitUntilDrawn(*window)) {
            std::fprintf(stderr, "plexa: open: the template browser was never shown and drawn\n");
            status = 4;
        } else if (!writeAtomically(ui::qt::grabWindow(*window), options.screenshot)) {
            std::fprintf(stderr, "plexa: %s: cannot be written\n", options.screenshot.c_str());
            status = 4;
        }
        browser.close();
        return status;
    }
    // The run ends with the browser: closed without a choice, or once the
    // chosen project is open.
    browser.setFinishedHandler([] { ui::qt::quit(0); });
    ui::qt::exec();
    browser.setFinishedHandler(nullptr);
    if (!chosen)
        return 0;
    return -1;
}
/// The files of a run: the screenshot and --save are not written over unless
/// asked, --save never over FILE; the event script is read. -1 to go on,
/// else the exit code (reported).
int checkRunFiles(const Options& options, std::vector<plexaapp::ScriptEvent>& script)
{
    if (!options.screenshot.empty() && !options.overwrite && std::filesystem::exists(options.screenshot)) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", options.screenshot.c_str());
        return 4;
    }
    if (!options.events.empty()) {
        std::string why;
        if (!plexaapp::readEventScript(options.events, script, why)) {
            // The reader's own errors name the file already.
            if (why.rfind(options.events, 0) == 0)
                std::fprintf(stderr, "plexa: %s\n", why.c_str());
            else
                std::fprintf(stderr, "plexa: %s: %s\n", options.events.c_str(), why.c_str());
            return 2;
        }
    }
    if (!options.save.empty()) {
        std::error_code ignored;
        if (std::filesystem::equivalent(options.save, options.file, ignored)) {
            std::fprintf(stderr, "plexa: open: --save never writes over FILE; name another file\n");
            return 2;
        }
        if (!options.overwrite && std::filesystem::exists(options.save)) {
            std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", options.save.c_str());
            return 4;
        }
    }
    return -1;
}

/// The toolkit started, its messages passed through ours. -1 to go on, else
/// 3 (reported).
int startToolkit(char* program)
{
    ui::qt::setFatalMessageHandler(&toolkitFatal);
    // The toolkit keeps argc and argv for its life, which is the process's.
    static int toolkitArgc = 1;
    static char* toolkitArgv[] = {program, nullptr};
    if (const ui::qt::StartError error = ui::qt::startApplication(toolkitArgc, toolkitArgv)) {
        std::fprintf(stderr, "plexa: %s\n", error.message.c_str());
        return 3;
    }
    return -1;
}

/// The engine, the text framework and the plug-ins, started as the
/// application starts them.
void initializeApplication(QVApplication& application)
{
    // Performance monitoring is switched on by the "PERFORMANCE_MONITORING"
    // user default, read once as the application starts.
    QVPerfControllerUseUserDefaultsSwitch(nullptr);
    application.initialize();
    TXRegisterTextFramework(QVFactories::getInstance());
    TXRegisterTextToolComponents();
    application.FinishInitializingPlugins();
    // The share panel's movies export in this process.
    QVShareMovieExporter::installShared();
}

/// Every document of the controller closed and let go.
void closeDocuments(rt::DocumentController& controller)
{
    controller.closeAllDocuments();
    controller.purgeClosedDocuments();
}

/// The projects open when the application last quit (or else the one closed
/// last) opened again, in their order; the window shows the first that
/// opens, the others stay open so that the next quit remembers them too.
/// Projects that no longer open are passed over. Null when none opens.
QVObjCDocument* reopenPreviousProjects(QVDocumentController& documents)
{
    for (const std::string& url : documents.openPreviouslyOpenDocuments(false))
        if (auto* reopened = dynamic_cast<QVObjCDocument*>(
                documents.documentForURL(QVDocumentController::pathFromURLString(url))))
            return reopened;
    return nullptr;
}

/// The project the window shows: reopened from the last run, chosen in the
/// template browser or read from FILE, made the current document. -1 with
/// `document` set to go on, else the exit code (reported). The browser's
/// handlers keep `error`: it outlives the browser's run.
int openProject(Options& options, QVDocumentController& documents, rt::DocumentController& controller,
                QVObjCDocument*& document, std::string& error)
{
    if (options.reopen)
        document = reopenPreviousProjects(documents);
    if (document) {
        options.file = document->fileURL();
    } else if (options.templates) {
        const int shown = runTemplateBrowser(options, documents, document, error);
        QVTemplateBrowserController::sharedController().discardWindow();
        if (shown >= 0) {
            closeDocuments(controller);
            return shown;
        }
        if (!document) {
            if (!error.empty())
                std::fprintf(stderr, "plexa: open: %s\n", error.c_str());
            return error.empty() ? 0 : 3;
        }
        options.file = document->fileURL();
    } else {
        rt::Document* opened = controller.openDocumentWithContentsOfURL(options.file, false, &error);
        document = dynamic_cast<QVObjCDocument*>(opened);
    }
    if (!document) {
        reportReadError(options.file, error);
        return 3;
    }
    controller.setCurrentDocument(document);
    return -1;
}

/// The objects --select names selected, and the camera --camera names found
/// (its ID in `cameraID`, else 0). -1 to go on, else 2 (reported; the
/// documents closed).
int findStartObjects(const Options& options, QVObjCDocument& document, rt::DocumentController& controller,
                     std::uint32_t& cameraID)
{
    if (!options.select.empty()) {
        QVScene* scene = document.getDocument()->getScene();
        bool first = true;
        for (const std::string& key : options.select) {
            QVSceneNode* node = scene ? findNode(*scene, key) : nullptr;
            if (!node) {
                std::fprintf(stderr, "plexa: %s: no object \"%s\"\n", options.file.c_str(), key.c_str());
                closeDocuments(controller);
                return 2;
            }
            scene->selectObject(node, !first, false);
            first = false;
        }
    }
    if (!options.camera.empty()) {
        QVScene* scene = document.getDocument()->getScene();
        QVSceneNode* node = scene ? findNode(*scene, options.camera) : nullptr;
        if (!dynamic_cast<QVCamera*>(node)) {
            std::fprintf(stderr, "plexa: %s: no camera \"%s\"\n", options.file.c_str(), options.camera.c_str());
            closeDocuments(controller);
            return 2;
        }
        cameraID = node->getInstanceID();
    }
    return -1;
}

/// What the window's application serves: sound, the main menu, key
/// commands, the sheets and menus that drops and panels open.
void installWindowServices(ui::Application& app)
{
    // Playing sounds through the sound server when there is one.
    QVAudioMixer::useSoundServer();
    // The main window shows the main menu's bar.
    app.setMainMenu(QVMakeMainMenu());
    // New, Open, Open Recent and the Help menu's items.
    QVApplicationCommands::install(app);
    // Key commands reach what the main menu's items reach.
    QVCommandsController::install();
    // A shape behaviour dropped onto a rectangle or circle asks first.
    QVAddShapeBehaviorSheetController::install();
    // The profiler's panel requests reach the debug window.
    QVDebugWindowController::installProfilerHook();
    // With performance monitoring on, the Performance menu records memory
    // and frame-rate items.
    if (PerfController_monitoringEnabled())
        QVPerformanceMenu::installPerformanceMenu(app);
    // Drags that rest over a drop target open the drop-choice menu.
    QVDropMenuManager::manager().installAsDragManagerPresenter();
    // The profiler's wait for all drawing watches the windows' repaints.
    QVDrawingWatcherFeed::install(app);
}

/// The window's panes as asked for: the inspector on its tab and pane, the
/// library on its category, the mini timeline, the curve editor on its set.
/// -1 to go on, else 2 (reported).
int arrangeWindow(const Options& options, QVProjectWindowController& windowController)
{
    if (QVInspectorModule* inspector = windowController.mainInspectorModule();
        inspector && (!options.select.empty() || options.inspectorTab >= 0)) {
        // The inspector opens on the selection made above, on the tab
        // asked for.
        windowController.showLibraryInspector();
        windowController.mainLibraryInspectorContainerModule()->showInspectorModule();
        // A text layer's inspector opens on the pane asked for.
        // Generated text opens on the generator's pane unless asked otherwise;
        // other text has no such pane.
        if (options.textPane >= 0) {
            TXTextGeneratorInspectorController::setLastGeneratorPane(options.textPane);
            if (options.textPane != QVTextInspectorController::kGeneratorPane)
                QVTextInspectorController::setLastPane(options.textPane);
        }
        inspector->notify(0x20, true);
        if (options.inspectorTab >= 0)
            inspector->showTab(options.inspectorTab, false, false);
    }
    if (!options.library.empty()) {
        // The library's tab in front, on the category asked for.
        windowController.showLibraryInspector();
        QVLibraryInspectorContainerModule* tabs = windowController.mainLibraryInspectorContainerModule();
        tabs->showLibraryModule();
        QVLibraryModule* library = tabs->libraryModule();
        library->view();
        if (!library->showCategory(options.library)) {
            std::fprintf(stderr, "plexa: open: no library category '%s'\n", options.library.c_str());
            return 2;
        }
    }
    if (options.miniTimeline)
        if (QVCanvasModule* canvas = windowController.mainCanvasModule())
            canvas->setShowsMiniTimeline(true);
    if (options.curveEditor)
        if (QVCurveEditorModule* curves = windowController.mainCurveEditorModule()) {
            // As the View menu's Show Curve Editor does.
            if (!curves->isVisible())
                windowController.documentResponder()->toggleCurveEditor();
            if (!options.curveSet.empty())
                curves->selectCurveSetNamed(options.curveSet);
        }
    return -1;
}

/// The canvas on the frame asked for, with the overlays and the camera
/// asked for.
void placeCanvas(const Options& options, QVProjectWindowController& windowController, QVObjCDocument& document,
                 std::uint32_t cameraID)
{
    if (options.frame >= 0)
        if (QVScene* scene = document.getDocument()->getScene())
            windowController.mainCanvasModule()->setCurrentTime(
                CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(options.frame)));
    if (QVGLViewer* viewer = windowController.mainCanvasModule() ? windowController.mainCanvasModule()->activeView()
                                                                 : nullptr) {
        // The viewer state's overlay options for this window (not stored
        // as preferences).
        for (int option : options.showOptions)
            viewer->setOverlayOption(option, true);
        if (cameraID != 0)
            viewer->selectCamera(static_cast<int>(cameraID), false);
    }
}

/// One pass of the main loop: the work posted to it (the render queue's
/// results among it) runs. The toolkit runs that pass only when it comes
/// round to waiting; handling its pending events alone never reaches it.
void runMainLoopPass()
{
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        loop->post([loop] { loop->stopModal(0); });
        loop->runModal(rt::kDefaultMode);
    }
}

/// Waits for what the render queue still renders in the background (the
/// layers and media lists' thumbnails asked for by the window's drawing),
/// lets the main loop take it and the window draw it, so that a grab shows
/// every picture whatever the machine's speed.
bool waitForBackgroundPictures(ui::Window& window)
{
    // Each round draws what the last one delivered; a drawing may ask for
    // further pictures (a list's rows shown once a thumbnail arrived), which
    // the next round waits for, as the event scripts' settling does. The
    // finished renders reach their views by posts to the main loop, so each
    // round runs its pass: without it a picture finished after the canvas's
    // first frame would be missing from the grab.
    for (int round = 0; round < 4; ++round) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        runMainLoopPass();
        ui::qt::processEvents();
        if (!ui::qt::waitUntilDrawn(window))
            return false;
    }
    return true;
}

/// The window grabbed into the screenshot's file. 0 when written, else 4
/// (reported).
int writeScreenshot(ui::Window& window, const std::string& screenshot)
{
    if (!writeAtomically(ui::qt::grabWindow(window), screenshot)) {
        std::fprintf(stderr, "plexa: %s: cannot be written\n", screenshot.c_str());
        return 4;
    }
    return 0;
}

/// --events: the script played once the canvas shows its first frame, then
/// the project saved to --save. Answers the exit status.
int playEvents(const Options& options, const std::vector<plexaapp::ScriptEvent>& script,
               QVProjectWindowController& windowController, ui::Window& window, QVObjCDocument& document)
{
    // Each event ends as a person's does: the toolkit handles it and what it
    // queued, then comes round to waiting, where the main loop's pass runs
    // (posted work, and the end of the event's undo step). Handling the
    // toolkit's events alone never reaches that pass, so a script's edits
    // would all pile into one undo step.
    auto settle = [&] {
        for (int round = 0; round < 4; ++round) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::qt::processEvents();
            runMainLoopPass();
        }
    };
    std::string why;
    if (!ui::qt::waitUntilDrawn(window) || !waitForCanvasFrames(window, 120.0)) {
        std::fprintf(stderr, "plexa: open: the canvas never showed its first frame\n");
        return 4;
    }
    if (settle(), !plexaapp::playEventScript(script, windowController, window, settle, why)) {
        std::fprintf(stderr, "plexa: %s: %s\n", options.events.c_str(), why.c_str());
        return 2;
    }
    if (!options.save.empty()) {
        QVDocument* core = document.getDocument();
        if (!core->save(KWURL(KWString(options.save)), KWURL(KWString(options.file)))) {
            std::fprintf(stderr, "plexa: %s: cannot be written\n", options.save.c_str());
            return 3;
        }
    }
    return 0;
}

/// --play: playback from the canvas's first frame; a person's run until the
/// window closes, a screenshot's until the first pass ends. Answers the exit
/// status.
int playInWindow(const Options& options, QVProjectWindowController& windowController, ui::Window& window)
{
    QVGLViewer* viewer = windowController.mainCanvasModule()->activeView();
    if (!ui::qt::waitUntilDrawn(window) || !waitForCanvasFrames(window, 120.0) || !viewer) {
        std::fprintf(stderr, "plexa: open: the canvas never showed its first frame\n");
        return 4;
    }
    QVScene* scene = sceneOf(windowController);
    if (options.ramPreview && scene) {
        // The play range rendered into memory as the Mark menu's Render Play
        // Range does (its progress window runs until every frame is cached).
        setPlayRange(*scene, options);
        ui::Application* app = ui::Application::shared();
        if (!app || !app->sendAction("renderPlayRange:", nullptr, nullptr)) {
            std::fprintf(stderr, "plexa: open: the play range could not be cached\n");
            return 4;
        }
    }
    // Each frame the canvas shows, on the main loop's clock (the one the
    // display timer reads); a frame drawn again (a render of the current
    // frame finishing as playback starts) is no new frame shown.
    plexa::PlaybackTally showings;
    rt::MainLoop* mainLoop = rt::MainLoop::main();
    std::optional<CMTime> lastShown;
    viewer->setFrameDisplayedHook([&showings, &lastShown, mainLoop](const CMTime& time) {
        if (lastShown && CMTimeCompare(*lastShown, time) == 0)
            return;
        lastShown = time;
        showings.add({mainLoop ? mainLoop->now() : 0.0, true});
    });
    startPlaying(windowController, options);
    if (options.screenshot.empty() && !options.ramPreview) {
        window.willClose = [] { ui::qt::quit(0); };
        return ui::qt::exec();
    }
    // The first pass: to its last frame once, or until the first wrap.
    const bool passed =
        runUntil([&] { return !viewer->isPlaying() || viewer->getPlaybackLoopCount() > 0; }, 600.0);
    windowController.mainCanvasModule()->pause(nullptr);
    viewer->setFrameDisplayedHook({});
    if (!passed || !ui::qt::waitUntilDrawn(window)) {
        std::fprintf(stderr, "plexa: open: the first pass of playback never ended\n");
        return 4;
    }
    if (options.ramPreview) {
        const double frameRate = scene ? scene->getSettings().frameRate : 0.0;
        std::printf("%s\n", showings.figures(frameRate).summary(frameRate).c_str());
    }
    return options.screenshot.empty() ? 0 : writeScreenshot(window, options.screenshot);
}

/// --screenshot alone: the window once its canvas (and the HUD, when shown)
/// has drawn. Answers the exit status.
int screenshotOfWindow(const Options& options, ui::Window& window, QVHUDManager& hudManager)
{
    if (!ui::qt::waitUntilDrawn(window)) {
        std::fprintf(stderr, "plexa: open: the window was never shown and drawn\n");
        return 4;
    }
    if (!waitForCanvasFrames(window, 120.0) || !waitForBackgroundPictures(window)) {
        std::fprintf(stderr, "plexa: open: the canvas never showed its first frame\n");
        return 4;
    }
    if (QVPanelWrapper* hud = hudManager.currentPanel(); hud && !ui::qt::waitUntilDrawn(*hud)) {
        // The grab shows what the screen does: the HUD over the window.
        std::fprintf(stderr, "plexa: open: the HUD was never shown and drawn\n");
        return 4;
    }
    return writeScreenshot(window, options.screenshot);
}

/// --expose: expose opened on the canvas once the window has drawn; with
/// --screenshot the window is grabbed after the open animation. Answers the
/// exit status.
int exposeInWindow(const Options& options, QVProjectWindowController& windowController, ui::Window& window)
{
    QVCanvasModule* canvas = windowController.mainCanvasModule();
    QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
    if (!ui::qt::waitUntilDrawn(window) || !waitForCanvasFrames(window, 120.0) || !viewer) {
        std::fprintf(stderr, "plexa: open: the canvas never showed its first frame\n");
        return 4;
    }
    if (options.expose == "layers")
        viewer->enableExposeAllLayers();
    else
        viewer->enableExposeAllObjects();
    auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    if (!expose || !expose->anythingExposed())
        std::fprintf(stderr, "plexa: open: expose found no %s to show\n", options.expose.c_str());
    if (options.screenshot.empty()) {
        window.willClose = [] { ui::qt::quit(0); };
        return ui::qt::exec();
    }
    // The open animation ends when its timer stops (0.3 s on the main loop).
    const bool flown = runUntil(
        [&] {
            auto* open = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
            return !open || !open->timerRuns();
        },
        60.0);
    if (!flown || !waitForBackgroundPictures(window)) {
        std::fprintf(stderr, "plexa: open: expose's open animation never ended\n");
        return 4;
    }
    return writeScreenshot(window, options.screenshot);
}

/// The run in the shown window: the event script, playback, a sheet, a
/// screenshot, or a person's until the window closes. Answers the exit
/// status.
int runWindow(const Options& options, const std::vector<plexaapp::ScriptEvent>& script,
              QVProjectWindowController& windowController, ui::Window& window, QVObjCDocument& document,
              QVHUDManager& hudManager)
{
    if (!options.events.empty())
        return playEvents(options, script, windowController, window, document);
    if (options.play)
        return playInWindow(options, windowController, window);
    if (!options.expose.empty())
        return exposeInWindow(options, windowController, window);
    if (!options.sheet.empty()) {
        if (!ui::qt::waitUntilDrawn(window)) {
            std::fprintf(stderr, "plexa: open: the window was never shown and drawn\n");
            return 4;
        }
        return showSheet(options.sheet, document, options.screenshot);
    }
    if (!options.screenshot.empty())
        return screenshotOfWindow(options, window, hudManager);
    window.willClose = [] { ui::qt::quit(0); };
    return ui::qt::exec();
}

/// The run ends: the projects still open remembered for the next start
/// (unless Quit remembered them as it began), the HUD before the window, the
/// canvas's renders before the documents they use.
void endRun(ui::Application& app, QVProjectWindowController& windowController, QVDocumentController& documents,
            bool pathsSaved)
{
    rt::DocumentController& controller = documents;
    if (!pathsSaved)
        documents.savePathsOfOpenDocuments();
    app.willTerminate();
    // The canvas's renders still running use the document: they end first.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    windowController.close();
    closeDocuments(controller);
}
} // namespace

int main(int argc, char** argv)
{
    rt::Process::setArguments(argc, argv);
    // plexa curves draws offscreen here, where the painter lives.
    if (argc > 1 && std::strcmp(argv[1], "--draw-curves") == 0)
        return plexaapp::drawCurves(argc - 2, argv + 2);
    Options options;
    if (const int code = parse(argc, argv, options); code >= 0)
        return code;
    std::vector<plexaapp::ScriptEvent> script;
    if (const int code = checkRunFiles(options, script); code >= 0)
        return code;
    if (const int code = startToolkit(argv[0]); code >= 0)
        return code;
    ui::qt::QtMainLoop loop;
    // A person at the window answers the program's questions (unsaved
    // changes, missing media) in the toolkit's dialogs; a screenshot run
    // asks nobody and takes the default answers.
    ui::qt::QtInteraction dialogs;
    if (options.screenshot.empty())
        rt::Interaction::install(&dialogs);
    struct InteractionRestore {
        ~InteractionRestore() { rt::Interaction::install(nullptr); }
    } interactionRestore;

    // The render workers end before the program does, whichever way it
    // leaves: a worker still compiling a shader in the GL driver while the
    // driver's libraries are torn down at exit crashes the process.
    struct RenderWorkersEnd {
        ~RenderWorkersEnd() { RSNBRenderQueue::shutdown(); }
    } renderWorkersEnd;
    QVApplication application(nullptr);
    theApp = &application;
    int status = 0;
    try {
        initializeApplication(application);

        // The application's document controller: it keeps the projects'
        // autosave copies in the vault and restores them, and lists the
        // recent projects. In the browser's run it makes untitled documents
        // with the browser's settings; the toolkit's application serves the
        // browser, then the project window.
        auto documents = std::make_unique<QVDocumentController>();
        rt::DocumentController& controller = rt::DocumentController::shared();
        QVObjCDocument::installInDocumentController(controller);
        std::string error;
        QVObjCDocument* document = nullptr;
        ui::qt::QtBackend backend;
        ui::Application app(backend, loop);
        // What a project asks of its windows, of the plug-in manager and of
        // the application, from the first project on.
        QVProjectWindowController::installCanvasRequests();
        if (const int code = openProject(options, *documents, controller, document, error); code >= 0) {
            theApp = nullptr;
            return code;
        }
        std::uint32_t cameraID = 0;
        if (const int code = findStartObjects(options, *document, controller, cameraID); code >= 0) {
            theApp = nullptr;
            return code;
        }

        installWindowServices(app);
        ui::Window window(app, ui::Rect(0, 0, options.width, options.height));
        // The layout the windows were last left in becomes the current one
        // before the project window is assembled in it.
        document->makeWindowControllers();
        QVProjectWindowController windowController(document);
        // The title follows the document (its name, marked while it has
        // unsaved changes).
        windowController.showInWindow(window);
        if (const int code = arrangeWindow(options, windowController); code >= 0)
            return code;
        // The one HUD of the process. A run that takes a screenshot or plays
        // events shows it only when asked (--hud); a person's run follows the
        // user default. Neither choice is stored.
        QVHUDManager hudManager(app);
        if (options.hud || !options.screenshot.empty() || !options.events.empty())
            rt::UserDefaults::standard().setObject(QVHUDManager::kDefaultIsHUDDisplayed, rt::PropertyList(options.hud),
                                                    rt::UserDefaults::Domain::Argument);
        hudManager.documentChanged(document->getDocument());
        // Quitting remembers the projects open as it begins, for the next
        // start to reopen, then asks about unsaved changes as closing the
        // window does; a quit given up is remembered again when the run ends.
        bool pathsSaved = false;
        app.addCommand("terminate:", [&window, &documents, &pathsSaved](void*) {
            documents->savePathsOfOpenDocuments();
            pathsSaved = window.performClose();
        });
        placeCanvas(options, windowController, *document, cameraID);
        window.makeKeyAndOrderFront();
        // The selection made at start, delivered once the loop runs, brings
        // the inspector back to its scene-node tab (properties or object):
        // delivered now, the tab asked for is put in front after it.
        if (options.inspectorTab >= 0)
            if (QVInspectorModule* inspector = windowController.mainInspectorModule()) {
                if (QVDocument* project = document->getDocument())
                    if (QVNotificationManager* notifications = project->getNotificationManager())
                        notifications->processNotifications();
                inspector->showTab(options.inspectorTab, false, false);
            }
        // A person at the window is asked about media the project misses
        // once the window is up: the missing-items sheet, the search's
        // progress and the reconnect dialog are sheets of this window.
        struct MissingMediaDialogs {
            bool on = false;
            ~MissingMediaDialogs()
            {
                if (on)
                    QVMissingFootageWindowDialogs::install(false);
            }
        } missingMediaDialogs;
        ImportPanelsInWindow importPanels(options.screenshot.empty() && options.events.empty());
        FootageViewersInWindow footageViewers;
        if (options.screenshot.empty() && options.events.empty() && document->getDocument() &&
            document->getDocument()->getScene()) {
            QVMissingFootageWindowDialogs::install();
            missingMediaDialogs.on = true;
            QVDocument* opened = document->getDocument();
            loop.post([opened] {
                if (QVScene* scene = opened->getScene())
                    scene->findAllMissingItems(KWURL(opened->getFilename()), true);
            });
        }

        status = runWindow(options, script, windowController, window, *document, hudManager);
        endRun(app, windowController, *documents, pathsSaved);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plexa: open: %s\n", plexa::errorText(e).c_str());
        status = 3;
    }
    RBQTMovieExporter::setShared(nullptr);
    theApp = nullptr;
    return status;
}
