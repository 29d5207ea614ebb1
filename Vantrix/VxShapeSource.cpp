/*
 * Draws a flat polygon as an image: the vertices give the bounding rectangle and, after the
 * agent's pixel transform and the perspective divide, the path that VxShape fills into a drawing
 * node.
 */
#include <Vantrix/VxShapeSource.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxShape.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/nodes/NBGLNode.h>

#include <algorithm>

VxShapeSource::VxShapeSource() = default;
VxShapeSource::~VxShapeSource() = default;

bool VxShapeSource::getBoundary(VxAgent&, KWRect<double>* out)
{
    // Measured on the untransformed points: (1, 2), (4, 6) and (2, 3) give x 1, y 2, width 3 and
    // height 4.
    KWRect<double> bounds;
    if (!points.empty()) {
        double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (const KWVector2<double>& p : points) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        bounds.x = x0;
        bounds.y = y0;
        bounds.width = x1 - x0;
        bounds.height = y1 - y0;
    }
    if (out)
        *out = bounds;
    return true;
}

int VxShapeSource::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

uint64_t VxShapeSource::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

NBRef<NBNode> VxShapeSource::getNimbrel(VxAgent& agent)
{
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    node->nbglClear();
    if (points.empty())
        return node;
    const KWMatrix44Tmpl<double> m = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    VxShape shape;
    for (int i = 0; i < points.count(); ++i) {
        const KWVector4<double> q = m.transform(points[i]);
        // A transformed w of 0 is replaced by 1, so that the division below cannot divide by zero;
        // w = 2 halves x and y.
        const double w = q.w != 0.0 ? q.w : 1.0;
        const KWVector2<double> p(q.x / w, q.y / w);
        if (i == 0)
            shape.moveTo(p);
        else
            shape.lineTo(p);
    }
    shape.fill(*node, color);
    return node;
}
