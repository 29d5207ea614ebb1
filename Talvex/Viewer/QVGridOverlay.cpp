/*
 * Draws the project grid and offers its lines for snapping, and supplies the line-drawing helpers
 * that other overlays use too. Both grid methods first check that overlays are shown and a
 * delegate exists, then read the scene size and spacing afresh, so a changed preference takes
 * effect on the next call. Drawing is bracketed: beginLines saves the GL state, drawSegments emits
 * the geometry and endLines restores the state.
 */
#include <Talvex/Viewer/QVGridOverlay.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

namespace {

constexpr unsigned kGLLineSmooth = Rasterine::GLenums::kLineSmooth;
constexpr unsigned kGLEnableBit = Rasterine::GLenums::kEnableBit;
constexpr unsigned kGLLineBit = Rasterine::GLenums::kLineBit;
constexpr unsigned kGLCurrentBit = Rasterine::GLenums::kCurrentBit;
constexpr unsigned kGLColorBufferBit = Rasterine::GLenums::kColorBufferBit;

} // namespace

namespace QVOverlaySupport {

QVGLViewer* viewerOf(HKViewDelegate* view) { return dynamic_cast<QVGLViewer*>(view); }

bool overlaysShown(HKViewDelegate* view)
{
    QVGLViewer* viewer = viewerOf(view);
    QVViewerState* state = viewer ? viewer->getViewerState() : nullptr;
    // A view that is not a canvas viewer, or a viewer without state, counts as showing no
    // overlays.
    return state && (state->getOSCOptions() & 0x10u) != 0;
}

bool cameraHidesZones(HKViewDelegate* view)
{
    QVGLViewer* viewer = viewerOf(view);
    const VxCamera* camera = viewer ? viewer->getCamera() : nullptr;
    // Without a camera the answer is false, so the zones are not hidden on that account.
    return camera && (camera->isAnimating() || !camera->getCrop());
}

void beginLines(float red, float green, float blue, float alpha)
{
    Rasterine::GL gl;
    // The saved groups cover what is changed below: the enables for smoothing and blending, line
    // width, current colour and blend function. Each call needs one endLines, or the attribute
    // stack stays one level deeper.
    gl.pushAttrib(kGLEnableBit | kGLLineBit | kGLCurrentBit | kGLColorBufferBit);
    gl.color4f(red, green, blue, alpha);
    gl.disable(kGLLineSmooth);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    gl.lineWidth(HKGetBackingScaleFactor());
}

void beginLines(const KWColor& color)
{
    float r = 0, g = 0, b = 0, a = 1;
    // The components are fetched in sRGB, whatever space the preference colour was made in.
    color.getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
    beginLines(r, g, b, a);
}

void endLines()
{
    Rasterine::GL gl;
    gl.popAttrib();
}

void drawSegments(const std::vector<QVOverlaySegment>& segments)
{
    Rasterine::GL gl;
    gl.begin(Rasterine::GLenums::kLines);
    // GL pairs consecutive vertices into separate lines, so neighbouring segments are not joined,
    // and an empty list draws nothing.
    for (const QVOverlaySegment& s : segments) {
        gl.vertex2f(s.x1, s.y1);
        gl.vertex2f(s.x2, s.y2);
    }
    gl.end();
}

} // namespace QVOverlaySupport

QVGridOverlay::~QVGridOverlay() = default;

int QVGridOverlay::getDrawingOrder() { return -600; }

std::int32_t QVGridOverlay::hitCheck(const ui::Event&) { return 0; }

void QVGridOverlay::draw()
{
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !_delegate)
        return;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const float w = static_cast<float>(_delegate->getSceneWidth());
    const float h = static_cast<float>(_delegate->getSceneHeight());
    const float s = static_cast<float>(prefs->getGridSpacing());
    QVOverlaySupport::beginLines(*prefs->getGridColor());
    QVOverlaySupport::drawSegments(qvGridSegments(w, h, s));
    QVOverlaySupport::endLines();
}

std::unique_ptr<QVSnapSet> QVGridOverlay::snapStartWithCenters(bool centers, bool sides, bool)
{
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !_delegate)
        return nullptr;
    const float w = static_cast<float>(_delegate->getSceneWidth());
    const float h = static_cast<float>(_delegate->getSceneHeight());
    const float s = static_cast<float>(QVPreferenceManager::Instance()->getGridSpacing());
    // Uses the same width, height and spacing as draw, so the snap lines fall on the visible ones.
    // The unnamed last argument has no effect on the grid.
    return std::make_unique<QVSnapSet>(qvGridSnapCandidates(w, h, s, centers, sides));
}

QV_REGISTER_CANVAS_CLASS(QVGridOverlay);
