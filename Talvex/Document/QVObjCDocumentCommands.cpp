// The window document's commands: alignment, find and replace, the media
// commands, menu validation and export timing.

#include <Talvex/Document/QVObjCDocument.h>

#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>

#include <reelbase/RBPMRSimpleTimer.h>
#include <reelbase/RBPerformanceController.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Workspace.h>

#include <cstdio>
#include <memory>
#include <set>

namespace {

// Menu commands arrive as action names or as methods and are passed on to the scene, the workspace
// or the hooks held here, which are shared by all documents. Alignment goes through one table that
// serves both lookup and menu validation. The media commands turn the selection into a list of
// distinct paths before handing it on. Export timing spans several calls: exportWillStart stores
// the start, watchProgressRBQTMovieExporter registers for the finish notification, and
// QTProgressFinished reports the rate, ends the export and removes the registration.
QVObjCDocument::CommandHooks gCommandHooks;

using AlignmentOperation = void (QVScene::*)();

// Pairs an action name with the QVScene member function that carries it out. The function takes no
// arguments, so it works on whatever the scene itself holds.
struct AlignmentAction {
    const char* name;
    AlignmentOperation operation;
};

// Names are compared exactly, including case and the closing colon. The methods further down pass
// the same strings, so a name changed in one place only would make its command do nothing. A row
// added here is also picked up by isAlignmentAction and menu validation.
constexpr AlignmentAction kAlignmentActions[] = {
    {"horizontalJustifyLeft:", &QVScene::horizontalJustifyLeft},
    {"horizontalJustifyCenter:", &QVScene::horizontalJustifyCenter},
    {"horizontalJustifyRight:", &QVScene::horizontalJustifyRight},
    {"horizontalDistributeLefts:", &QVScene::horizontalDistributeLefts},
    {"horizontalDistributeCenters:", &QVScene::horizontalDistributeCenters},
    {"horizontalDistributeRights:", &QVScene::horizontalDistributeRights},
    {"verticalJustifyBottom:", &QVScene::verticalJustifyBottom},
    {"verticalJustifyCenter:", &QVScene::verticalJustifyCenter},
    {"verticalJustifyTop:", &QVScene::verticalJustifyTop},
    {"verticalDistributeBottoms:", &QVScene::verticalDistributeBottoms},
    {"verticalDistributeCenters:", &QVScene::verticalDistributeCenters},
    {"verticalDistributeTops:", &QVScene::verticalDistributeTops},
    {"depthJustifyFar:", &QVScene::depthJustifyFar},
    {"depthJustifyCenter:", &QVScene::depthJustifyCenter},
    {"depthJustifyNear:", &QVScene::depthJustifyNear},
    {"depthDistributeFars:", &QVScene::depthDistributeFars},
    {"depthDistributeCenters:", &QVScene::depthDistributeCenters},
    {"depthDistributeNears:", &QVScene::depthDistributeNears},
};

// Returns a pointer into the constant table, which stays valid for the life of the program, or
// null for an unknown name.
const AlignmentAction* findAlignmentAction(const std::string& name)
{
    for (const AlignmentAction& action : kAlignmentActions)
        if (name == action.name)
            return &action;
    return nullptr;
}

// Null both when there is no core document and when it has no scene, so callers need a single
// check.
QVScene* sceneOf(const QVObjCDocument& document)
{
    return document.getDocument() ? document.getDocument()->getScene() : nullptr;
}

// The footage a selected object gives under flags: the first set bit decides.
QVFootage* footageOf(QVObjectManipulator* object, std::uint32_t flags)
{
    // Each branch returns at once and does not fall through to the next bit. With both the footage
    // and the image element bits set, a selected image element gives null, because only the
    // footage cast is tried.
    if (flags & QVObjCDocument::kMediaFootageItems)
        return dynamic_cast<QVFootage*>(object);
    if (flags & QVObjCDocument::kMediaImageElements) {
        auto* element = dynamic_cast<QVImageElement*>(object);
        return element ? element->getFootage() : nullptr;
    }
    if (flags & QVObjCDocument::kMediaAudioTracks) {
        auto* track = dynamic_cast<QVAudioTrack*>(object);
        return track ? track->getFootage() : nullptr;
    }
    return nullptr;
}

// Registration is by this text, so it has to match the posted notification's name exactly.
constexpr const char* kMovieExporterFinished = "RBQTMovieExporterFinishedNotification";

} // namespace

void QVObjCDocument::setCommandHooks(const CommandHooks& hooks)
{
    // Replaces the whole set: a hook left empty in the new set is also gone, and its command then
    // does nothing or uses its fallback.
    gCommandHooks = hooks;
}

const QVObjCDocument::CommandHooks& QVObjCDocument::getCommandHooks()
{
    return gCommandHooks;
}

// --- Alignment ------------------------------------------------------------------------------

bool QVObjCDocument::isAlignmentAction(const std::string& action)
{
    return findAlignmentAction(action) != nullptr;
}

// The result tells whether the name is an alignment action, not whether anything moved: a known
// action on a document without a scene still returns true.
bool QVObjCDocument::performAlignmentAction(const std::string& action)
{
    const AlignmentAction* found = findAlignmentAction(action);
    if (!found)
        return false;
    if (QVScene* scene = sceneOf(*this))
        (scene->*(found->operation))();
    return true;
}

// These methods give each alignment action an entry point of its own. The sender is ignored, and
// so is the result, since the names are fixed and found in the table.
void QVObjCDocument::horizontalJustifyLeft(void*) { performAlignmentAction("horizontalJustifyLeft:"); }
void QVObjCDocument::horizontalJustifyCenter(void*) { performAlignmentAction("horizontalJustifyCenter:"); }
void QVObjCDocument::horizontalJustifyRight(void*) { performAlignmentAction("horizontalJustifyRight:"); }
void QVObjCDocument::horizontalDistributeLefts(void*) { performAlignmentAction("horizontalDistributeLefts:"); }
void QVObjCDocument::horizontalDistributeCenters(void*) { performAlignmentAction("horizontalDistributeCenters:"); }
void QVObjCDocument::horizontalDistributeRights(void*) { performAlignmentAction("horizontalDistributeRights:"); }
void QVObjCDocument::verticalJustifyBottom(void*) { performAlignmentAction("verticalJustifyBottom:"); }
void QVObjCDocument::verticalJustifyCenter(void*) { performAlignmentAction("verticalJustifyCenter:"); }
void QVObjCDocument::verticalJustifyTop(void*) { performAlignmentAction("verticalJustifyTop:"); }
void QVObjCDocument::verticalDistributeBottoms(void*) { performAlignmentAction("verticalDistributeBottoms:"); }
void QVObjCDocument::verticalDistributeCenters(void*) { performAlignmentAction("verticalDistributeCenters:"); }
void QVObjCDocument::verticalDistributeTops(void*) { performAlignmentAction("verticalDistributeTops:"); }
void QVObjCDocument::depthJustifyFar(void*) { performAlignmentAction("depthJustifyFar:"); }
void QVObjCDocument::depthJustifyCenter(void*) { performAlignmentAction("depthJustifyCenter:"); }
void QVObjCDocument::depthJustifyNear(void*) { performAlignmentAction("depthJustifyNear:"); }
void QVObjCDocument::depthDistributeFars(void*) { performAlignmentAction("depthDistributeFars:"); }
void QVObjCDocument::depthDistributeCenters(void*) { performAlignmentAction("depthDistributeCenters:"); }
void QVObjCDocument::depthDistributeNears(void*) { performAlignmentAction("depthDistributeNears:"); }

// --- Find and replace --------------------------------------------------------------------------

void QVObjCDocument::findAndReplace(void*)
{
    // One hook serves three commands and tells them apart by the number: 0 for find and replace, 1
    // for next and 2 for previous.
    if (gCommandHooks.findAndReplace)
        gCommandHooks.findAndReplace(*this, 0);
}

void QVObjCDocument::findAndReplaceNext(void*)
{
    if (gCommandHooks.findAndReplace)
        gCommandHooks.findAndReplace(*this, 1);
}

void QVObjCDocument::findAndReplacePrevious(void*)
{
    if (gCommandHooks.findAndReplace)
        gCommandHooks.findAndReplace(*this, 2);
}

// --- Media commands ------------------------------------------------------------------------------

std::vector<std::string> QVObjCDocument::selectedMediaPaths(std::uint32_t flags, bool withSequenceFrames) const
{
    // Paths keep the order of the selection, and a repeated path keeps its first place. Two image
    // elements that share one footage therefore give one path.
    std::vector<std::string> paths;
    QVScene* scene = sceneOf(*this);
    if (!scene)
        return paths;
    std::set<std::string> seen;
    auto add = [&](const std::string& path) {
        // insert reports whether the path was new, so the set filters duplicates while the vector
        // keeps the order.
        if (!path.empty() && seen.insert(path).second)
            paths.push_back(path);
    };
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it) {
        // Objects of another kind than the flags ask for come back as null and are skipped, as are
        // elements or tracks without footage.
        QVFootage* footage = *it ? footageOf(*it, flags) : nullptr;
        if (!footage)
            continue;
        const KWURL& url = footage->getURL();
        // A sequence of three frames adds three paths here. If its frames cannot be listed, it
        // adds nothing; the sequence's own URL is not used in their place.
        if (withSequenceFrames && QVIsImageSequenceURL(url)) {
            if (const std::optional<std::vector<KWURL>> frames = QVImageSequenceURLs(url))
                for (const KWURL& frame : *frames)
                    add(frame.getPath().toUTF8());
        } else {
            add(url.getPath().toUTF8());
        }
    }
    return paths;
}

void QVObjCDocument::revealSelectedInFinder(std::uint32_t flags)
{
    // Frames are asked for because the file manager shows real files, one for each frame of a
    // sequence. The two commands below pass false and hand on the sequence's own path.
    const std::vector<std::string> paths = selectedMediaPaths(flags, true);
    if (!paths.empty())
        rt::Workspace::current().revealInFileManager(paths);
}

void QVObjCDocument::openSelectedInViewer(std::uint32_t flags)
{
    if (!gCommandHooks.openInViewer)
        return;
    // The hook is called once for each path, whereas openSelectedInQuickTime passes its whole list
    // in one call.
    for (const std::string& path : selectedMediaPaths(flags, false))
        gCommandHooks.openInViewer(*this, path);
}

void QVObjCDocument::openSelectedInQuickTime(std::uint32_t flags)
{
    const std::vector<std::string> paths = selectedMediaPaths(flags, false);
    if (!paths.empty())
        rt::Workspace::current().openWithDefaultApplication(paths);
}

// --- Printing -------------------------------------------------------------------------------------

bool QVObjCDocument::printShowingPrintPanel(bool showPrintPanel)
{
    double pixelAspectRatio = 1;
    const std::shared_ptr<KWBitmap> image = renderedImage(&pixelAspectRatio);
    // Nothing is sent to the printer without a picture that has pixels; an empty PNG below counts
    // as a failed encoding and stops it too.
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0)
        return false;
    rt::PrintPicture picture;
    picture.png = KWImageIO::encodePNG(*image);
    if (picture.png.empty())
        return false;
    // One pixel a point; the active viewer's compensation of the aspect
    // ratio widens the picture by the scene's pixel aspect ratio.
    picture.width = image->getWidth();
    picture.height = image->getHeight();
    const QVDocument* core = getDocument();
    const QVCanvasState* canvas = core ? core->getCanvasState() : nullptr;
    // The viewer is the one for the canvas's active view, so the printed shape can change with the
    // view that is active.
    const QVViewerState* viewer = core && canvas ? core->getViewerState(canvas->getActiveView()) : nullptr;
    const QVScene* scene = sceneOf(*this);
    // With compensation on, an image of 720 by 480 and a pixel aspect ratio of 1.5 prints 1080
    // wide and still 480 high. A ratio of zero or less is ignored, as it would give a picture
    // without width.
    if (viewer && viewer->getCompensateAspectRatio() && scene && scene->getPixelAspectRatio() > 0)
        picture.width *= scene->getPixelAspectRatio();
    picture.showsPrintPanel = showPrintPanel;
    picture.jobName = displayName();
    const bool printed = rt::Interaction::current().runPrintOperation(picture);
    // Usage is counted only when the print operation reports success.
    if (printed)
        QVMsgTracerLogFeatureUsage("Print", nullptr);
    return printed;
}

// --- Menu validation -----------------------------------------------------------------------------

bool QVObjCDocument::validateLocalUserInterfaceItem(const std::string& action) const
{
    if (isAlignmentAction(action)) {
        QVScene* scene = sceneOf(*this);
        if (!scene)
            return false;
        // One selected QVElement is enough to enable the alignment commands; a selection of other
        // objects leaves them disabled.
        for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
            if (dynamic_cast<QVElement*>(*it))
                return true;
        return false;
    }
    // Reverting needs a file to read, a known type to read it as and changes to throw away.
    if (action == "revertDocumentToSaved:")
        return !fileURL().empty() && !fileType().empty() && isDocumentEdited();
    if (action == "restoreDocumentFromAutosave:")
    {
        // An installed hook answers alone; the document's own check, which may read the vault, is
        // then skipped.
        if (gCommandHooks.canRestoreFromAutosave)
            return gCommandHooks.canRestoreFromAutosave(*this);
        // Asking loads the autosave history once; the answer is all that is
        // read here.
        return const_cast<QVObjCDocument*>(this)->canRestoreFromAutosave();
    }
    // Actions not named above are enabled by default, so a new command that needs a condition must
    // get its own test before this line.
    return true;
}

// --- Export timing ---------------------------------------------------------------------------------

void QVObjCDocument::exportWillStart(std::uint64_t frameCount)
{
    if (!RBPerformanceController::performanceMonitoringEnabled())
        return;
    // The frame count is kept until the export finishes, when it is divided by the elapsed time.
    _exportFrameCount = frameCount;
    RBPMRSimpleTimer timer{};
    RBPMRSimpleTimerStart(&timer);
    // The timer is a local structure, so its start and its logging choice are saved in the
    // document. QTProgressFinished builds an equal timer from them.
    _exportTimerStart = timer.start;
    _exportTimerReports = timer.shouldLog != 0;
}

void QVObjCDocument::watchProgressRBQTMovieExporter()
{
    // A nonzero observer means a registration is already in place. A second one would make a
    // single notification finish the export twice.
    if (_exporterObserver)
        return;
    if (!getDocument())
        return;
    // The observer reaches this document through its core document, so a
    // notification after the document has gone only ends the registration.
    auto token = std::make_shared<std::uint64_t>(0);
    // The callback needs its own token to unregister, but the token is known only after
    // addObserver returns. The shared number bridges that: the callback's copy of the pointer sees
    // the value assigned afterwards.
    KWSafePtr<QVDocument> core(getDocument());
    *token = rt::NotificationCenter::defaultCenter().addObserver(
        kMovieExporterFinished, nullptr, [core, token](const rt::Notification&) {
            QVDocument* document = core.get();
            if (QVObjCDocument* owner = document ? document->getObjCDocument() : nullptr)
                owner->QTProgressFinished();
            else
                rt::NotificationCenter::defaultCenter().removeObserver(*token);
        });
    // Kept as well in the document, so that QTProgressFinished can end the registration itself.
    _exporterObserver = *token;
}

void QVObjCDocument::QTProgressFinished()
{
    // A nonzero start marks a running measurement, so an export begun without monitoring is not
    // timed.
    if (RBPerformanceController::performanceMonitoringEnabled() && _exportTimerStart != 0) {
        RBPMRSimpleTimer timer{};
        timer.start = _exportTimerStart;
        timer.shouldLog = _exportTimerReports ? 1 : 0;
        const double seconds = RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "General", "Export", "seconds", 1.0);
        // The test for a positive time also keeps the division below from dividing by zero.
        if (timer.shouldLog && seconds > 0.0) {
            char line[128];
            // An export of 240 frames in 8 seconds is logged as 30.000 FPS.
            std::snprintf(line, sizeof line, "PMR [General] Export: %.3f FPS", double(_exportFrameCount) / seconds);
            rt::Log::info(line);
        }
        // Reset so that another finish without a new exportWillStart does not report the old
        // measurement again.
        _exportTimerStart = 0;
    }
    // Ending the modal export does not depend on monitoring; it happens for untimed exports too.
    if (QVDocument* document = getDocument())
        document->modalExportEnd();
    if (_exporterObserver) {
        rt::NotificationCenter::defaultCenter().removeObserver(_exporterObserver);
        // Zero means no registration, which lets watchProgressRBQTMovieExporter register again for
        // the next export.
        _exporterObserver = 0;
    }
}
