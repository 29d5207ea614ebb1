/*
 * Turns the curves command line into a PNG of an object's animation curves. Arguments are parsed
 * and the output path checked first, then the document is read in a headless session, the object
 * and its channels are looked up, and a curve editor view is built in an offscreen window,
 * rendered and written. The steps run strictly in that order, and each failure prints to stderr
 * and returns its own exit code at once. The manual loop must be installed before the document and
 * the window come to life, and stays installed until they are gone.
 */
#include "CurvesDrawing.h"

#include "Commands.h"
#include "HeadlessSession.h"

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>

#include <splinery/QVCurveSet.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plexaapp {

namespace {

void curvesUsage()
{
    std::fprintf(stderr, "Usage: plexa curves FILE OBJECT [CHANNEL...] --png OUT [--size WxH] [--range A-B] "
                         "[--overwrite]\n");
}

// Reads "WxH" in two strtol calls that share one end pointer: for "800x300" the first stops at the
// 'x', the second must stop at the end of the text. A missing width, as in "x300", reads as 0 and
// falls to the lower bound of 64. The outputs are written only on success, so the caller's
// defaults survive a refused text.
bool parseCurvesSize(const char* text, int& w, int& h)
{
    char* end = nullptr;
    errno = 0;
    const long a = std::strtol(text, &end, 10);
    if (errno || !end || *end != 'x')
        return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (errno || !end || *end != '\0' || end == second || a < 64 || b < 64 || a > 8192 || b > 8192)
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// Reads "A-B" the same way, with '-' as the divider: "10-20" gives 10 and 20. A must be 0 or more
// and B greater than A, so "20-20" is refused. Unlike the size parser this one writes a and b even
// when it then returns false, so use them only after true.
bool parseCurvesRange(const char* text, long& a, long& b)
{
    char* end = nullptr;
    errno = 0;
    a = std::strtol(text, &end, 10);
    if (errno || !end || *end != '-' || end == text)
        return false;
    const char* second = end + 1;
    b = std::strtol(second, &end, 10);
    return !errno && end && *end == '\0' && end != second && a >= 0 && b > a;
}

// Walks folders depth first and appends the leaves that have a curve, in child order. A null
// channel fails both casts and adds nothing, which lets the caller pass a failed lookup straight
// in.
void leafChannels(QVChannelBase* channel, std::vector<QVChannel*>& out)
{
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : folder->getChildren())
            leafChannels(child, out);
    } else if (auto* leaf = dynamic_cast<QVChannel*>(channel); leaf && leaf->getCurve()) {
        out.push_back(leaf);
    }
}

} // namespace

int drawCurves(int argc, char** argv)
{
    std::vector<std::string> operands;
    std::string png;
    int width = 800;
    int height = 300;
    // The value -1 means no range was given. The parser accepts no negative start, so testing from
    // alone is enough later on.
    long from = -1;
    long to = -1;
    bool overwrite = false;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "--png") == 0 && hasValue) {
            png = argv[++i];
        } else if (std::strcmp(a, "--size") == 0 && hasValue) {
            if (!parseCurvesSize(argv[++i], width, height)) {
                std::fprintf(stderr, "plexa: curves: --size takes WxH (64 to 8192 each), not '%s'\n", argv[i]);
                return 1;
            }
        } else if (std::strcmp(a, "--range") == 0 && hasValue) {
            if (!parseCurvesRange(argv[++i], from, to)) {
                std::fprintf(stderr, "plexa: curves: --range takes A-B, frames with A < B, not '%s'\n", argv[i]);
                return 1;
            }
        } else if (std::strcmp(a, "--overwrite") == 0) {
            overwrite = true;
        } else if (a[0] == '-' && a[1] != '\0') {
            // An option that needs a value but stands last also ends up here, because its own
            // branch asks for hasValue. A lone "-" does not: it counts as an operand.
            std::fprintf(stderr, "plexa: curves: unknown option '%s'\n", a);
            curvesUsage();
            return 1;
        } else {
            operands.emplace_back(a);
        }
    }
    if (operands.size() < 2 || png.empty()) {
        curvesUsage();
        return 1;
    }
    // Checked before the document is opened, so a refused output costs no loading.
    if (!overwrite && std::filesystem::exists(png)) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", png.c_str());
        return 4;
    }

    plexa::HeadlessSession session(plexa::HeadlessSession::Application::headless);
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    // Declared after the loop and before the document, application and window. Locals are
    // destroyed in reverse, so those go while the loop is still installed, and the loop is
    // uninstalled before it is destroyed itself, on every return path.
    struct LoopRestore {
        ~LoopRestore() { rt::MainLoop::install(nullptr); }
    } loopRestore;
    QVObjCDocument document;
    std::string why;
    const bool opened = document.readFromURL(operands[0], kQVProjectTypeIdentifier, &why);
    session.endInteraction();
    QVDocument* core = document.getDocument();
    QVScene* scene = core ? core->getScene() : nullptr;
    if (!opened || !scene) {
        std::fprintf(stderr, "plexa: %s: %s\n", operands[0].c_str(), why.empty() ? "cannot be read" : why.c_str());
        return 3;
    }
    QVObjectManipulator* object = plexa::findObject(*scene, operands[1]);
    if (!object) {
        std::fprintf(stderr, "plexa: %s: no object \"%s\"\n", operands[0].c_str(), operands[1].c_str());
        return 2;
    }
    std::vector<QVChannel*> channels;
    if (operands.size() == 2)
        channels = QVYtCurveEditorAppDelegate::animatableChannelsOf(*object);
    for (std::size_t i = 2; i < operands.size(); ++i) {
        QVChannelBase* channel = plexa::findChannel(object->getRootChannel(), operands[i]);
        std::vector<QVChannel*> found;
        leafChannels(channel, found);
        // A folder whose leaves have no curves is refused just like an unknown name. Found leaves
        // are appended in the order of the operands, so a channel named twice, or named along with
        // its folder, is listed twice.
        if (!channel || found.empty()) {
            std::fprintf(stderr, "plexa: %s: %s has no channel \"%s\" with a curve\n", operands[0].c_str(),
                         operands[1].c_str(), operands[i].c_str());
            return 2;
        }
        channels.insert(channels.end(), found.begin(), found.end());
    }

    ui::offscreen::Backend backend;
    ui::Application application(backend, loop);
    ui::Window window(application, ui::Rect(0, 0, width, height));
    auto view = std::make_shared<QVYtCurveEditorView>(ui::Rect(0, 0, width, height));
    window.contentView()->addSubview(view);
    QVYtCurveEditorAppDelegate delegate(core);
    delegate.setObjectsOverride({object});
    QVYtCurveEditorCtrl controller(&delegate);
    controller.setView(view.get());
    controller.setAutoZoom(false);
    controller.setUp();
    auto set = std::make_shared<QVCurveSetMutable>(controller.nextCurveSetId(), "curves");
    set->setChannels(channels);
    controller.addCurveSet(set);
    controller.setSelectedCurveSet(set);
    // The second argument is a length, not an end: with 10-20 the view starts at frame 10 and
    // spans 10 frames. Without a range the scene's whole time range is shown.
    if (from >= 0) {
        const CMTime frame = scene->getFrameDuration();
        view->setDisplayRange(KWTimeRange(CMTimeMultiply(frame, static_cast<std::int32_t>(from)),
                                          CMTimeMultiply(frame, static_cast<std::int32_t>(to - from))));
    } else {
        view->setDisplayRange(scene->getTimeRange());
    }
    view->frameAll();
    const ui::Image picture = ui::offscreen::renderToImage(window);
    // The controller was given a bare pointer to the view, so it is detached as soon as the
    // picture is made, ahead of both the write and its failure return.
    controller.setView(nullptr);
    if (!ui::offscreen::writePNG(picture, png)) {
        std::fprintf(stderr, "plexa: %s: cannot be written\n", png.c_str());
        return 4;
    }
    return 0;
}

} // namespace plexaapp
