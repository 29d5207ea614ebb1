/*
 * Supplies the default behaviour of an image node as short chains of virtual calls that end in
 * operations a subclass provides. Bounds questions run from getImageBoundsWithEffects through
 * getImageBounds to getBounds, so overriding one link also changes the links before it. Render
 * questions end in a QVImageNodeRender made from the node and the parameters, which in turn relies
 * on getNimbrelGraph.
 */
#include <Talvex/CompositorObject/QVImageNode.h>

#include <Talvex/RenderEngine/QVImageNodeRender.h>
#include <Talvex/RenderEngine/QVVxElementTimeRender.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxImageSource.h>

#include <kernwell/KWException.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>

QVImageNode::QVImageNode() = default;

QVImageNode::QVImageNode(const QVImageNode& other) = default;

QVImageNode& QVImageNode::operator=(const QVImageNode& other) = default;

QVImageNode::~QVImageNode() = default;

void QVImageNode::getImageBounds(KWRect<double>* rect, const QVRenderState& state) { getBounds(rect, state); }

void QVImageNode::getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state)
{
    getImageBounds(rect, state);
}

void QVImageNode::getDimensions(float* width, float* height, const QVRenderState& state)
{
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    // Asks getBounds directly, so a subclass that overrides only getImageBounds does not change
    // the dimensions reported here.
    getBounds(&bounds, state);
    *width = static_cast<float>(bounds.width);
    *height = static_cast<float>(bounds.height);
}

QVObjectManipulator* QVImageNode::getObjectManipulator() { return nullptr; }

void QVImageNode::getResolution(double& x, double& y)
{
    x = 1.0;
    y = 1.0;
}

// Depends on the render state alone, not on the node's content.
int QVImageNode::getColorSize(const QVRenderState& state) { return state.getPixelFormat().getBitsPerPixel(); }

bool QVImageNode::useFloat(const QVRenderState& state) { return state.getPixelFormat().isFloat(); }

bool QVImageNode::needsDepthBuffer(const QVRenderState&) { return false; }

bool QVImageNode::areEffectsAppliedInScreenSpace() { return false; }

KWPtr<VxImageSource> QVImageNode::makeRender(const QVRenderParams& params, QVRenderGraphState&, bool)
{
    return KWPtr<VxImageSource>(new QVImageNodeRender(this, params));
}

KWPtr<VxImageSource> QVImageNode::makeRenderTemporalSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                           bool flag)
{
    KWPtr<VxImageSource> inner = makeRenderImageSource(params, state, flag);
    // The default makeRenderImageSource does not return an empty source, but an override may, and
    // the time wrapper needs an inner source.
    if (!inner)
        return KWPtr<VxImageSource>();
    return KWPtr<VxImageSource>(new QVVxElementTimeRender(this, params, state, inner));
}

KWPtr<VxImageSource> QVImageNode::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState&, bool)
{
    // Built separately from makeRender, so overriding one leaves the other unchanged.
    return KWPtr<VxImageSource>(new QVImageNodeRender(this, params));
}

KWPtr<VxImageSource> QVImageNode::makeImageSource(const QVRenderParams& params, QVRenderGraphState& state, bool flag)
{
    // The virtual call means that an override of makeRender, such as the image mask's, also takes
    // effect here.
    return makeRender(params, state, flag);
}

void QVImageNode::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    KWPtr<VxImageSource> source = makeRender(params, state, false);
    KWPtr<VxGeode> geode(new VxGeode(source));
    builder.add2d(geode);
}

NBRef<NBNode> QVImageNode::getNimbrelGraph(const QVRenderParams&, NBRenderer*, KWColorSpaceHandle&,
                                           KWMatrix44Tmpl<double>&)
{
    // A subclass that keeps the default makeRender or makeRenderImageSource must override this,
    // because their QVImageNodeRender pulls it.
    throw KWUnsupportedOperationException("subclass must implement", "CompositorObject/QVImageNode", 47);
}
