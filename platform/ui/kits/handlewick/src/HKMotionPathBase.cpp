/*
 * Keeps a sampled path as a cached list of points and draws it as an outlined line that can also
 * be hit in a selection pass. Each draw starts with update, which rebuilds the cache when the
 * dirty flag is set and otherwise reuses the old points. A rebuild takes the samples, runs each
 * one through the object transform, then adds the owner offset. A change to what the path is made
 * from therefore shows after setDirty(true), at the next draw.
 */
#include <handlewick/HKMotionPathBase.h>

#include "HKGizmoDrawing.h"

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <cstring>

const HKOutlineBrush gHKLineBrush{};

HKMotionPathBase::HKMotionPathBase(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                   QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    _drawInFilmSpace = true;
}

HKMotionPathBase::~HKMotionPathBase() = default;

void HKMotionPathBase::setDirty(bool dirty) { _dirty = dirty; }

void HKMotionPathBase::setPathColor(float r, float g, float b, float a)
{
    _pathColour[0] = r;
    _pathColour[1] = g;
    _pathColour[2] = b;
    _pathColour[3] = a;
    _pathColourSet = true;
}

bool HKMotionPathBase::buildPathSamples(std::vector<KWVector3<double>>& samples)
{
    // No samples come out of this version, so update leaves _points empty and draw stops at its
    // two-point check.
    samples.clear();
    return false;
}

KWVector3<double> HKMotionPathBase::calculateOwnerOffset() { return {}; }

void HKMotionPathBase::applyObjectTransform(double*, double*, double*) {}

void HKMotionPathBase::update()
{
    if (!_dirty)
        return;
    // Cleared before the rebuild, so a setDirty(true) made while the samples are built survives
    // and causes another rebuild at the next draw.
    _dirty = false;
    std::vector<KWVector3<double>> samples;
    _closed = buildPathSamples(samples);
    const KWVector3<double> offset = calculateOwnerOffset();
    _points.clear();
    _points.reserve(samples.size());
    // Each sample is a copy that applyObjectTransform edits in place. The offset is added
    // afterwards, so the transform does not turn or scale it.
    for (KWVector3<double> p : samples) {
        applyObjectTransform(&p.x, &p.y, &p.z);
        _points.push_back(p + offset);
    }
}

bool HKMotionPathBase::filmPointOfEvent(const ui::Event& e, double& x, double& y)
{
    return HKGizmo::filmPointOfEvent(HKDrawingSpaceOf(_viewDelegate), e, x, y);
}

void HKMotionPathBase::draw()
{
    update();
    if (_points.size() < 2)
        return;
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    const bool picking = HKIsSelecting();
    const float backing = HKGetBackingScaleFactor();
    loadName(kPathPart);
    const HKOutlineBrush& brush = pathBrush();
    const float active[4] = {1.0f, 0.85f, 0.2f, 0.9f};
    const bool hovered = !picking && _activePart == kPathPart;
    // A strip the brush names a colour of the kit's set for is drawn in that
    // colour, tinted by the path's colour once one is set (a white strip
    // takes the path's colour, a black one stays black); a strip without a
    // named colour is drawn in the path's colour. The hovered path's line is
    // the highlight colour, its outline tinted by it.
    const float* tint = hovered ? active : _pathColour;
    const bool tinted = hovered || _pathColourSet;
    const auto strip = [&](float width, const std::string& name, bool line) {
        if (!picking) {
            const HKColor named = HKColorNamed(name);
            if (hovered && line)
                gl.color4f(active[0], active[1], active[2], active[3]);
            else if (!named.set)
                gl.color4f(tint[0], tint[1], tint[2], tint[3]);
            else if (tinted)
                gl.color4f(named.r * tint[0], named.g * tint[1], named.b * tint[2], named.a * tint[3]);
            else
                gl.color4f(named.r, named.g, named.b, named.a);
        }
        gl.lineWidth(width * backing);
        // The result of buildPathSamples decides this: true joins the last point back to the
        // first.
        gl.begin(_closed ? GLenums::kLineLoop : GLenums::kLineStrip);
        for (const KWVector3<double>& p : _points)
            gl.vertex2d(p.x, p.y);
        gl.end();
    };
    if (picking) {
        strip(5.0f, brush.lineTexture, true);
    } else {
        // The outline goes down first and the line covers its middle. With widths 3 and 1, one
        // unit of outline shows on each side; an outline no wider than the line would be hidden,
        // so it is left out.
        if (brush.outlineWidth > brush.lineWidth)
            strip(brush.outlineWidth, brush.outlineTexture, false);
        strip(brush.lineWidth, brush.lineTexture, true);
    }
    loadName(0);
    gl.lineWidth(backing);
}
