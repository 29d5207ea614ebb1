#pragma once

#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRect.h>

#include <memory>
#include <optional>

class QVScene;
class QVTransformNode;

/// Everything the render-parameter fill reads of the viewer, its state and
/// the scene settings, copied by the main thread whenever it publishes:
/// scheduler and cache threads fill requests from it without touching the
/// live objects.
struct QVGLViewer::RenderInputs {
    bool hasDocument = false;
    bool hasRenderManager = false;
    bool documentIsCurrent = false;
    QVScene* scene = nullptr;
    /// A copy of the viewer state (absent without one).
    std::optional<QVViewerState> state;
    KWPtr<VxCamera> camera;
    std::uint32_t cameraType = 0;
    /// Whether the viewer looks through a scene object (a node camera), and
    /// that object when it is an element: requests render it in its own
    /// space.
    bool looksThroughObject = false;
    const QVTransformNode* isolatedElement = nullptr;
    double zoom = 1.0;
    double panX = 0.0;
    double panY = 0.0;
    KWRect<int> bounds{0, 0, 0, 0};
    float width = 0.0f;
    float height = 0.0f;
    int virtualScreen = 0;
    /// The render is shared with the headset (shareEquirectRenderWithHMD).
    bool shareEquirectWithHMD = false;
    /// The window's canvas, timeline or curve editor scrubs, or the active
    /// view moves its camera: the scrub proxy's test.
    bool someoneScrubbing = false;
    /// The canvas module scrubs in its time bar (proxyScrub).
    bool scrubbingInTimebar = false;
    // Scene settings.
    int sceneWidth = 0;
    int sceneHeight = 0;
    KWColor backgroundColor;
    std::uint32_t backgroundMode = 0;
    KWColorSpaceHandle workingColorSpace;
    double blendingGamma = 1.0;
    std::uint32_t fieldRenderingMode = 0;
    std::uint32_t motionBlurSamples = 0;
    double motionBlurDuration = 0.0;
    bool sharpScaling = false;
    bool depthOfFieldSupported = false;
};
