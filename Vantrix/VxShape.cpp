#include <Vantrix/VxShape.h>

#include <nimbrel/nodes/NBGLNode.h>

void VxShape::moveTo(const KWVector2<double>& p)
{
    _points.clear();
    _points.push_back(p);
}

void VxShape::lineTo(const KWVector2<double>& p)
{
    _points.push_back(p);
}

void VxShape::fill(NBGLNode& node, const KWWorkingColorVector& color) const
{
    if (_points.size() < 3)
        return;
    const float a = color.alpha();
    node.nblColor4f(color.red() * a, color.green() * a, color.blue() * a, a);
    node.nblBegin(NBGLNode::kPolygon);
    for (const KWVector2<double>& p : _points)
        node.nblVertex2f(static_cast<float>(p.x), static_cast<float>(p.y));
    node.nblEnd();
}
