/*
 * Draws pictures with the viewer's and the list's own renderers, without a window. renderViewed
 * paints a finished frame in one view mode, and renderThumbnail draws one scene node as a list row
 * would show it. Each gives its renderer a small class that answers what a real viewer or list
 * would be asked. renderThumbnail also replaces the main loop while it runs and puts the former
 * one back before returning.
 */
#include "RenderView.h"

#include <Talvex/Application/addNimbrelViewMode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVListController.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>
#include <Talvex/RenderEngine/QVNimbrelViewPainter.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVViewPainterViewer.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <pictora/RSNimbrel.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <cstring>

namespace plexa {
namespace {

// A name's position is its mode number: parseViewMode answers it and FrameViewer passes it to
// setViewMode, so "alpha" is 7. Reordering the names would change what each one selects.
constexpr const char* kViewModes[] = {"normal", "checker",        "overlay",      "straight", "red",  "green",
                                      "blue",   "alpha",          "alpha-inverted", "overexposure", "gamut"};

/// The canvas of `plexa render --view`: the frame at 1:1 filling the view.
class FrameViewer : public QVViewPainterViewer {
public:
    // Shares ownership of the frame but only refers to the document, which must outlive the
    // viewer. The frame must not be null, since the bounds below read its size.
    FrameViewer(QVDocument& document, std::shared_ptr<KWBitmap> frame, int mode)
        : _document(document), _frame(std::move(frame))
    {
        _state.setViewMode(static_cast<std::uint32_t>(mode));
    }
    QVDocument* getDocument() const override { return &_document; }
    // The const method has to hand out a mutable state, hence the cast. A viewer must not itself
    // be declared const, or writing through this pointer would be undefined.
    QVViewerState* getViewerState() const override { return const_cast<QVViewerState*>(&_state); }
    KWColorSpaceHandle windowColorSpace() const override { return KWColorSpaceCache::sRGB(); }
    // The frame is offered as a bitmap only, so no texture is given.
    std::shared_ptr<RSTexture> getRenderTexture() const override { return {}; }
    std::shared_ptr<KWBitmap> getRenderBitmap() const override { return _frame; }
    KWRect<int> roi() const override { return {0, 0, _frame->getWidth(), _frame->getHeight()}; }
    KWRect<double> getPixelBounds() const override
    {
        return {0, 0, static_cast<double>(_frame->getWidth()), static_cast<double>(_frame->getHeight())};
    }
    bool isExposeEnabled() const override { return false; }
    KWQuat<double> getHMDDefaultRotation() const override { return KWQuat<double>(0, 0, 0, 0); }
    KWQuat<double> getCurrentHMDRotation() const override { return KWQuat<double>(0, 0, 0, 0); }
    const VxCamera* getCamera() const override { return nullptr; }
    KWRect<double> getViewGate() const override { return getPixelBounds(); }
    KWRect<double> renderGate() const override { return getPixelBounds(); }
    KWRect<int> renderBounds() const override { return roi(); }
    KWMatrix44Tmpl<double> renderPixelTransform() const override { return {}; }
    void getImageToViewTransform(KWMatrix44Tmpl<double>& out) const override { out = KWMatrix44Tmpl<double>(); }
    bool fullView() const override { return false; }

private:
    QVDocument& _document;
    std::shared_ptr<KWBitmap> _frame;
    QVViewerState _state;
};

/// The one row `plexa render --thumbnail` asks for.
class OneRowList : public QVListController {
public:
    explicit OneRowList(double edge) : _edge(edge) {}
    double imageSize() const override { return _edge; }
    KWColorSpaceHandle viewColorSpace() const override { return KWColorSpaceCache::sRGB(); }
    // The flag plays no part in fetching the picture; it only helps renderThumbnail choose its
    // error message.
    void imageReady(std::uint32_t) override { ready = true; }
    bool ready = false;

private:
    double _edge;
};

} // namespace

// The match is exact and case-sensitive. The name must not be null, since strcmp reads it.
std::optional<int> parseViewMode(const char* name)
{
    for (int i = 0; i < static_cast<int>(std::size(kViewModes)); ++i)
        if (std::strcmp(name, kViewModes[i]) == 0)
            return i;
    return std::nullopt;
}

// Lists the names in table order, so a name added to the table shows up here without further work.
std::string viewModeNames()
{
    std::string names;
    for (const char* name : kViewModes)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

// Turns the caller's bitmap over in place and does not turn it back, so the caller must not go on
// using it as if its rows were in the old order. A null result comes with its reason in why, if
// why was given.
std::shared_ptr<KWBitmap> renderViewed(QVDocument& document, const std::shared_ptr<KWBitmap>& frame, int mode,
                                       const VxRenderingTechnology& technology, std::string* why)
{
    // The canvas keeps its frames bottom row first, as GL reads them back.
    frame->flip();
    FrameViewer viewer(document, frame, mode);
    QVNimbrelViewPainter painter(&viewer);
    NBRef<NBNode> graph = painter.buildGraph();
    if (!graph) {
        if (why)
            *why = "the view could not be drawn";
        return nullptr;
    }
    // Declared outside the if so that a CPU renderer stays alive through the render below:
    // renderer is a plain pointer and does not keep it. Without CPU rendering, the painter's own
    // renderer is used.
    NBRef<NBCPURenderer> processor;
    NBRenderer* renderer = painter.renderer();
    if (technology.getIsCPU()) {
        processor = NBMakeRef<NBCPURenderer>();
        renderer = processor.get();
    }
    std::shared_ptr<KWBitmap> viewed =
        RSNimbrel::renderNodeToBitmap(renderer, graph.get(), KWRect<int>(0, 0, frame->getWidth(), frame->getHeight()),
                                      KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), technology);
    if (!viewed && why)
        *why = "the view did not render";
    return viewed;
}

std::vector<unsigned char> renderThumbnail(QVDocument& document, QVSceneNode* node, const CMTime& time, double edge,
                                           const VxRenderingTechnology& technology, std::string* why)
{
    QVScene* scene = document.getScene();
    // Set only when the scene has none, so an existing render manager is kept.
    if (scene && !scene->getRenderManager())
        scene->setRenderManager(new QVRenderManager(scene));
    // A loop run by hand lets this function carry out the main-loop work itself and return with
    // the finished picture.
    rt::ManualLoop loop;
    rt::MainLoop* before = rt::MainLoop::main();
    rt::MainLoop::install(&loop);
    OneRowList list(edge);
    KWPtr<QVListNodeRenderer> renderer(new QVListNodeRenderer(&list));
    renderer->setRenderingTechnology(technology);
    const CMTime at = time;
    // The first request only sets the rendering going, and its answer is dropped. Once the queue
    // is idle and the loop has run what was posted, the second request below picks up the picture.
    renderer->imageFor(node, &at, scene, KWColorSpaceCache::sRGB());
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    std::vector<unsigned char> png;
    // The bytes are copied out, so the result does not depend on the renderer released just below.
    if (const QVEncodedImage* image = renderer->imageFor(node, &at, scene, KWColorSpaceCache::sRGB()))
        png = image->png;
    // Released while the hand-run loop is still installed, and the loop is run once more, so that
    // work posted by the release is done here and not left behind. Only then does the former loop
    // return.
    renderer = KWPtr<QVListNodeRenderer>();
    loop.runUntilIdle();
    rt::MainLoop::install(before);
    // Empty bytes are the sign of failure. The reason depends on whether imageReady was ever
    // called.
    if (png.empty() && why)
        *why = list.ready ? "the thumbnail has no picture" : "the object has no bounds to frame";
    return png;
}

} // namespace plexa
