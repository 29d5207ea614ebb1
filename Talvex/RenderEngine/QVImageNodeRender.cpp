#include <Talvex/RenderEngine/QVImageNodeRender.h>

#include <Talvex/CompositorObject/QVImageNode.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <cmath>
#include <nimbrel/core/NBNode.h>

namespace {

bool isIdentity2D(const KWMatrix44Tmpl<double>& m)
{
    const KWMatrix44Tmpl<double> identity;
    for (int r : {0, 1, 3})
        for (int c : {0, 1, 3})
            if (std::fabs(m[r][c] - identity[r][c]) > 1e-7)
                return false;
    return true;
}

} // namespace

QVImageNodeRender::QVImageNodeRender(QVImageNode* node, const QVRenderParams& params) : _node(node), _params(params)
{
    setImageSpace(kImageSpaceObject);
}

QVImageNodeRender::~QVImageNodeRender() = default;

KWPtr<VxImageSource> QVImageNodeRender::clone() const
{
    return KWPtr<VxImageSource>(new QVImageNodeRender(_node, _params));
}

bool QVImageNodeRender::getBoundary(VxAgent&, KWRect<double>* out)
{
    if (!_node)
        return false;
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    _node->getBounds(&bounds, _params.state);
    if (bounds.isEmpty())
        return false;
    *out = bounds;
    return true;
}

int QVImageNodeRender::pixelTransformSupport(const VxRenderParameters&) { return 0; }

NBRef<NBNode> QVImageNodeRender::getNimbrel(VxAgent& agent)
{
    if (!_node)
        return NBRef<NBNode>();
    KWColorSpaceHandle space = agent.getRequestedColorSpace();
    const KWColorSpaceHandle requested = space;
    KWMatrix44Tmpl<double> applied;
    NBRef<NBNode> node = _node->getNimbrelGraph(_params, agent.getNimbrelRenderer(), space, applied);
    if (!node)
        return node;
    // Back to the node's own pixels, then to its bounds' corner.
    KWMatrix44Tmpl<double> place;
    if (!isIdentity2D(applied) && !place.invert(applied, 0.0))
        return NBRef<NBNode>(); // a transform that cannot be undone shows nothing
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    _node->getBounds(&bounds, _params.state);
    if (!bounds.isEmpty()) {
        KWMatrix44Tmpl<double> corner;
        corner[0][3] = bounds.x;
        corner[1][3] = bounds.y;
        place = corner * place;
    }
    if (!isIdentity2D(place))
        node = VxNimbrel::createTransformNode(place, node, false, false, KWVector2<float>(1.0f, 1.0f), false);
    if (!requested.isNull() && !space.isNull() && !KWColorSpaceHandle::isSameColorSpace(space, requested))
        node = VxNimbrel::createColorConformNode(node, space, true, requested, true);
    return node;
}
