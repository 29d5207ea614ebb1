// The light's outline in the canvas: a cone, a sphere or a tube.

#include <Talvex/CompositorObject/QVLight.h>

#include <Talvex/RenderEngine/QVRenderState.h>
#include <Vantrix/VxLight.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <numbers>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr int kLightSegments = 25;
constexpr double kLightStep = 2.0 * std::numbers::pi / kLightSegments;

} // namespace

bool QVLight::drawGeometry(bool filled, const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix)
{
    return draw(filled, state, matrix);
}

bool QVLight::draw(bool filled, const QVRenderState& state, const KWMatrix44Tmpl<double>&)
{
    if (!isActiveAtTime(state.getTime(), true, true, true))
        return false;
    const VxLight light = buildVxLight(state);
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(&m, state);
    OverlayRender(&_localOrigin, &m, &light, filled);
    return true;
}

QVLight::OverlayRender::OverlayRender(const KWVector3<double>* origin, const KWMatrix44Tmpl<double>* matrix,
                                      const VxLight* light, bool filled)
    : _origin(origin), _matrix(matrix), _light(light), _filled(filled)
{
    draw();
}

void QVLight::OverlayRender::draw()
{
    drawBody();
}

void QVLight::OverlayRender::drawBody()
{
    if (!_light || !_origin || !_matrix)
        return;
    switch (_light->type) {
    case VxLight::kSpot: drawSpot(); break;
    case VxLight::kPoint: drawPoint(); break;
    case VxLight::kDirectional: drawDirectional(); break;
    default: drawAmbient(); break;
    }
}

void QVLight::OverlayRender::drawAmbient() {}

void QVLight::OverlayRender::drawPoint()
{
    drawSphere(20);
}

void QVLight::OverlayRender::drawSpot()
{
    drawCone(25, 25);
}

void QVLight::OverlayRender::vertex(const KWVector3<double>& p) const
{
    const KWMatrix44Tmpl<double>& m = *_matrix;
    double out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
    const double w = out[3] != 0 ? out[3] : 1.0;
    Rasterine::GL gl;
    gl.vertex3d(out[0] / w, out[1] / w, out[2] / w);
}

void QVLight::OverlayRender::drawCircleInPlane(const KWVector3<double>& c, double r, int segments, int plane)
{
    Rasterine::GL gl;
    gl.begin(_filled ? GLe::kPolygon : GLe::kLineLoop);
    if (plane >= kPlaneXY && plane <= kPlaneXZ) {
        for (int i = 0; i < segments; ++i) {
            const double theta = i * 2.0 * std::numbers::pi / segments;
            const double a = r * std::sin(theta), b = r * std::cos(theta);
            if (plane == kPlaneXY)
                vertex(KWVector3<double>(c.x + a, c.y + b, c.z));
            else if (plane == kPlaneYZ)
                vertex(KWVector3<double>(c.x, c.y + a, c.z + b));
            else
                vertex(KWVector3<double>(c.x + a, c.y, c.z + b));
        }
    }
    gl.end();
}

void QVLight::OverlayRender::drawSphere(double radius)
{
    for (int plane : {kPlaneXY, kPlaneYZ, kPlaneXZ})
        drawCircleInPlane(*_origin, radius, kLightSegments, plane);
}

void QVLight::OverlayRender::drawDirectional()
{
    Rasterine::GL gl;
    double columns[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[4 * c + r] = (*_matrix)(r, c);
    gl.pushMatrix();
    gl.multMatrixd(columns);
    gl.translated(_origin->x, _origin->y, _origin->z);
    gl.begin(_filled ? GLe::kQuadStrip : GLe::kLines);
    const int steps = _filled ? kLightSegments + 1 : kLightSegments;
    for (int i = 0; i < steps; ++i) {
        const double theta = i * kLightStep;
        gl.vertex3d(20 * std::sin(theta), 20 * std::cos(theta), 0);
        gl.vertex3d(20 * std::sin(theta), 20 * std::cos(theta), -40);
    }
    gl.end();
    gl.popMatrix();
    drawCircleInPlane(*_origin, 20, kLightSegments, kPlaneXY);
}

void QVLight::OverlayRender::drawCone(double radius, double length)
{
    const double alpha = _light->spotAngle;
    const double t = std::tan(alpha);
    double r = radius;
    double h = alpha == 0 ? length : radius / t;
    if (std::fabs(h) >= r) {
        h = std::copysign(length, h);
        r = t * length;
    }
    const KWVector3<double>& o = *_origin;
    Rasterine::GL gl;
    auto basePoint = [&](int i) {
        const double theta = i * kLightStep;
        return KWVector3<double>(o.x + r * std::sin(theta), o.y + r * std::cos(theta), o.z - h);
    };
    if (_filled) {
        gl.begin(GLe::kTriangleFan);
        vertex(o);
        for (int i = 0; i <= kLightSegments; ++i)
            vertex(basePoint(i));
        gl.end();
    } else {
        gl.begin(GLe::kLines);
        for (int i = 0; i < kLightSegments; ++i) {
            vertex(o);
            vertex(basePoint(i));
        }
        gl.end();
    }
    drawCircleInPlane(KWVector3<double>(o.x, o.y, o.z - h), r, kLightSegments, kPlaneXY);
}
