/*
 * Lets code that draws render nodes draw a bare material, by passing the bounds, graph and colour
 * space requests straight to it. Each call copes with a null material, and only the blending gamma
 * comes from elsewhere, the scene node that owns the material.
 */
#include <Letterloom/UI/TXMaterialRenderNode.h>

#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRect.h>

void TXMaterialRenderNode::getBounds(KWRect<double>* rect, const QVRenderState&)
{
    // Without a material the caller's rectangle is left as it was, not emptied.
    if (rect && _material)
        *rect = _material->getBounds(nullptr);
}

QVObjectManipulator* TXMaterialRenderNode::getObjectManipulator() { return _material; }

void TXMaterialRenderNode::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder,
                                            QVRenderGraphState& state)
{
    if (_material)
        _material->buildRenderGraph(params, builder, state);
}

KWColorSpaceHandle TXMaterialRenderNode::getWorkingColorSpace() const
{
    return _material ? _material->getWorkingColorSpace() : KWColorSpaceHandle();
}

double TXMaterialRenderNode::getBlendingGamma() const
{
    auto* node = _material ? dynamic_cast<QVRenderNode*>(_material->getOwnerSceneNode()) : nullptr;
    return node ? node->getBlendingGamma() : 1.0;
}
