/*
 * Pairs a finished graph node with the pixel transform it was rendered under and hands both out
 * unchanged, so the agent does the resampling.
 */
#include <Vantrix/VxNimbrelNode.h>

#include <nimbrel/core/NBNode.h>

VxNimbrelNode::VxNimbrelNode()
{
    setImageSpace(kImageSpaceObject);
}

VxNimbrelNode::VxNimbrelNode(NBNode* n, const KWMatrix44Tmpl<double>& m) : node(n), matrix(m)
{
    setImageSpace(kImageSpaceObject);
}

VxNimbrelNode::~VxNimbrelNode() = default;

KWPtr<VxImageSource> VxNimbrelNode::clone() const
{
    return KWPtr<VxImageSource>(new VxNimbrelNode(node.get(), matrix));
}

bool VxNimbrelNode::filteredEdges()
{
    return true;
}

int VxNimbrelNode::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

void VxNimbrelNode::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters&)
{
    // The incoming transform is replaced, not multiplied; a null m is accepted and nothing is
    // written.
    if (m)
        *m = matrix;
}

NBRef<NBNode> VxNimbrelNode::getNimbrel(VxAgent&)
{
    return node;
}
