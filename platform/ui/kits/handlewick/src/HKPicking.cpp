/*
 * Finds the part of a control under a point by drawing the control in a GL selection pass and
 * reading back the names that were hit. pick chooses between the CPU recorder and the current
 * context, pickHits draws through a small region around the pointer, and partOfHits reduces the
 * hits to one part number, or 0 for none. While a pass runs, scope objects hold the backing scale
 * and the thread's call object and put the previous values back at the end.
 */
#include <handlewick/HKPicking.h>

#include <handlewick/HKCPUPickRecorder.h>
#include <handlewick/HKOnScreenControl.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/PickRecorder.h>

#include <algorithm>
#include <memory>

namespace HKPicking {

namespace {

constexpr unsigned kPickViewport = Rasterine::GLenums::kViewport; // GL_VIEWPORT
constexpr unsigned kPickModelview = Rasterine::GLenums::kModelview;
constexpr unsigned kPickProjection = Rasterine::GLenums::kProjection;

/// The view's size in GL pixels, from the drawing space or the viewport.
void viewSize(HKOnScreenControl& control, Rasterine::GL& gl, int viewport[4])
{
    // A drawing space without a positive size is ignored and the GL viewport is used instead.
    if (HKDrawingSpace* space = HKDrawingSpaceOf(control.viewDelegate())) {
        viewport[0] = viewport[1] = 0;
        viewport[2] = space->drawingPixelWidth();
        viewport[3] = space->drawingPixelHeight();
        if (viewport[2] > 0 && viewport[3] > 0)
            return;
    }
    gl.getIntegerv(kPickViewport, viewport);
}

float backingScaleOf(HKOnScreenControl& control)
{
    if (HKDrawingSpace* space = HKDrawingSpaceOf(control.viewDelegate()))
        return static_cast<float>(space->drawingBackingScale());
    return 1.0f;
}

/// Sets the backing scale for the duration of a pass.
class ScaleScope {
public:
    explicit ScaleScope(float scale) : _previous(HKGetBackingScaleFactor()) { HKSetBackingScaleFactor(scale); }
    ~ScaleScope() { HKSetBackingScaleFactor(_previous); }

private:
    float _previous;
};

/// Multiplies the film-to-view matrix onto the model-view when the control
/// draws in film space.
void applySpace(HKOnScreenControl& control, Rasterine::GL& gl)
{
    if (!control.drawsInFilmSpace())
        return;
    HKDrawingSpace* space = HKDrawingSpaceOf(control.viewDelegate());
    if (!space)
        return;
    double m[16];
    space->filmToViewGLMatrix(m);
    gl.multMatrixd(m);
}

} // namespace

// Null outside a pass. Each thread has its own pointer, so a pass on one thread is not seen by
// another.
thread_local Rasterine::GL* tPassGL = nullptr;

/// Makes gl the pass's call object while it lives.
class PassScope {
public:
    // Keeping the previous pointer lets passes nest: the inner one hands back to the outer one.
    explicit PassScope(Rasterine::GL& gl) : _previous(tPassGL) { tPassGL = &gl; }
    ~PassScope() { tPassGL = _previous; }

private:
    Rasterine::GL* _previous;
};

Rasterine::GL* passGL() { return tPassGL; }

bool cpuRecorderActive() { return HKCPUPickRecorder::activeOnThisThread(); }

void renderInSpace(HKOnScreenControl& control, const std::function<void()>& body)
{
    // With neither a context nor a CPU recorder there is no matrix stack to work on, so the body
    // runs with just the scale set.
    if (!Rasterine::currentContext() && !cpuRecorderActive()) {
        ScaleScope scale(backingScaleOf(control));
        body();
        return;
    }
    Rasterine::GL gl;
    ScaleScope scale(backingScaleOf(control));
    gl.matrixMode(kPickModelview);
    gl.pushMatrix();
    applySpace(control, gl);
    body();
    // The body may have left another matrix mode current, and the pop has to hit the stack that
    // was pushed.
    gl.matrixMode(kPickModelview);
    gl.popMatrix();
}

std::vector<Hit> pickHits(HKOnScreenControl& control, double x, double y, bool cpu)
{
    // Declared at function level so that it lives until the hits have been read back.
    std::unique_ptr<HKCPUPickRecorder> recorder;
    if (cpu) {
        int w = 0, h = 0;
        if (HKDrawingSpace* space = HKDrawingSpaceOf(control.viewDelegate())) {
            w = space->drawingPixelWidth();
            h = space->drawingPixelHeight();
        }
        recorder = std::make_unique<HKCPUPickRecorder>(w, h);
    } else if (!Rasterine::currentContext()) {
        return {};
    }
    Rasterine::GL gl;
    int viewport[4] = {0, 0, 0, 0};
    viewSize(control, gl, viewport);
    // Leaves before any matrix is pushed, so there is nothing to undo.
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return {};
    const float scale = backingScaleOf(control);
    ScaleScope scaleScope(scale);
    // The region is set in points: at a scale of 2 it covers twice as many pixels each way.
    const double side = kPickRegionPoints * scale;

    gl.matrixMode(kPickProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    // Has to come before ortho: the pick matrix then acts on the projected result and narrows it
    // to the square around (x, y).
    Rasterine::PickRecorder::pickMatrix(gl, x, y, side, side, viewport);
    gl.ortho(0.0, viewport[2], 0.0, viewport[3], -1000.0, 1000.0);
    gl.matrixMode(kPickModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    applySpace(control, gl);

    // One recorder per thread: its buffer is made once.
    thread_local Rasterine::PickRecorder picker(kSelectBufferSize);
    picker.begin(gl);
    {
        // passGL() returns this call object just while the control draws.
        PassScope pass(gl);
        control.draw();
    }
    const std::vector<Rasterine::PickRecorder::Hit> raw = picker.end(gl);

    gl.matrixMode(kPickProjection);
    gl.popMatrix();
    gl.matrixMode(kPickModelview);
    gl.popMatrix();

    std::vector<Hit> hits;
    hits.reserve(raw.size());
    for (const Rasterine::PickRecorder::Hit& r : raw)
        hits.push_back(Hit{r.names, r.zMin(), r.zMax()});
    return hits;
}

std::int32_t partOfHits(const std::vector<Hit>& hits, bool closest)
{
    // Primitives drawn without a name (the stack's 0) name no part.
    const Hit* best = nullptr;
    for (const Hit& h : hits) {
        if (h.names.empty() || h.names.back() == 0)
            continue;
        // With closest set, <= lets the later of two equal depths win: zMin values 5, 3, 3 select
        // the third hit. Without it each named hit replaces the one before, so the last drawn
        // wins.
        if (!best || !closest || h.zMin <= best->zMin)
            best = &h;
    }
    return best ? static_cast<std::int32_t>(best->names.back()) : 0;
}

std::int32_t pick(HKOnScreenControl& control, const ui::Event& e)
{
    double x = 0.0, y = 0.0;
    control.pointerInViewPixels(e, x, y);
    const HKPickMode mode = HKGetPickMode();
    // Automatic mode falls back to the CPU when no context is current. A mode that insists on GL
    // then gets no hits, and so part 0.
    const bool cpu = mode == HKPickMode::cpu || (mode == HKPickMode::automatic && !Rasterine::currentContext());
    return partOfHits(pickHits(control, x, y, cpu), control.isActivePartClosestObjectPicked());
}

} // namespace HKPicking
