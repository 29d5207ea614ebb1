#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPtr.h>
#include <nimbrel/core/NBRef.h>

#include <memory>
#include <vector>

class FxImage;
class KWImage;
class NBRenderer;
class QVRenderParams;
class VxAgent;
class VxCamera;
class VxImageSource;

/// The render state a plug-in's callbacks find on their thread: the input
/// and agent of the render under way, its render parameters, the images
/// handed to the plug-in, and whether the host renders the plug-in now.
/// A context made for a callback outside any render (a temporal context)
/// also holds its own camera, graph renderer, image source and agent.
///
/// One owner: the stack of its render-context manager.
class QV_EXPORT QVExtendaRenderContext {
public:
    /// A fresh context: no input or agent, both flags off, default render
    /// parameters in `workingColorSpace` with `blendingGamma`, and renderer
    /// parameters built from the same two.
    QVExtendaRenderContext(const KWColorSpaceHandle& workingColorSpace, float blendingGamma);
    QVExtendaRenderContext(const QVExtendaRenderContext&) = delete;
    QVExtendaRenderContext& operator=(const QVExtendaRenderContext&) = delete;
    /// The agent goes first (it refers to the renderer parameters and the
    /// temporal image source), then the image source, the images, the
    /// renderer, the render parameters and the input.
    virtual ~QVExtendaRenderContext();

    /// Replaces the agent; an owned agent is deleted first. The new one is
    /// owned when `owned`.
    void setAgent(VxAgent* agent, bool owned);

    KWPtr<VxImageSource> input;
    VxAgent* agent = nullptr;
    /// Made only by a temporal context, over the filter or generator.
    KWPtr<VxImageSource> temporalImageSource;
    bool ownsAgent = false;
    bool handlingOSCEvent = false;
    std::unique_ptr<QVRenderParams> renderParams;
    VxRenderParameters rendererParameters;
    /// The camera of a temporal context (the renderer parameters point at it).
    KWPtr<VxCamera> camera;
    /// Held only by a temporal context.
    NBRef<NBRenderer> renderer;
    /// Images handed to the plug-in, alive until the handler clears the list.
    std::vector<std::shared_ptr<KWImage>> imageList;
    /// The plug-in images handed out during the render, alive with the context.
    std::vector<std::shared_ptr<FxImage>> fxImages;
    bool rendering = false;
    /// Set while this thread builds the temporal set-up of the context, so
    /// that a lookup made by the build itself does not start another one.
    bool buildingTemporal = false;
};
