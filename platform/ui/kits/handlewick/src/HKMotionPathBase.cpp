#include <handlewick/HKMotionPathBase.h>

#include "HKGizmoDrawing.h"

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <cstring>

const HKOutlineBrush gHKLineBrush{};

namespace {

bool hkBrushTextureIsBlack(const std::string& texture) { return texture.find("Black") != std::string::npos; }

} // namespace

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
}

bool HKMotionPathBase::buildPathSamples(std::vector<KWVector3<double>>& samples)
{
    samples.clear();
    return false;
}

KWVector3<double> HKMotionPathBase::calculateOwnerOffset() { return {}; }

void HKMotionPathBase::applyObjectTransform(double*, double*, double*) {}

void HKMotionPathBase::update()
{
    if (!_dirty)
        return;
    _dirty = false;
    std::vector<KWVector3<double>> samples;
    _closed = buildPathSamples(samples);
    const KWVector3<double> offset = calculateOwnerOffset();
    _points.clear();
    _points.reserve(samples.size());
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
    const float* colour = _pathColour;
    const float active[4] = {1.0f, 0.85f, 0.2f, 0.9f};
    if (!picking && _activePart == kPathPart)
        colour = active;
    const auto strip = [&](float width, const std::string& texture) {
        if (!picking) {
            if (hkBrushTextureIsBlack(texture))
                gl.color4f(0.0f, 0.0f, 0.0f, colour[3]);
            else
                gl.color4f(colour[0], colour[1], colour[2], colour[3]);
        }
        gl.lineWidth(width * backing);
        gl.begin(_closed ? GLenums::kLineLoop : GLenums::kLineStrip);
        for (const KWVector3<double>& p : _points)
            gl.vertex2d(p.x, p.y);
        gl.end();
    };
    if (picking) {
        strip(5.0f, brush.lineTexture);
    } else {
        if (brush.outlineWidth > brush.lineWidth)
            strip(brush.outlineWidth, brush.outlineTexture);
        strip(brush.lineWidth, brush.lineTexture);
    }
    loadName(0);
    gl.lineWidth(backing);
}
