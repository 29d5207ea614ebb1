/*
 * Stands in for a parent blender during a draw, cutting layers and patch mattes with the drawer's
 * mask before passing them on. It composites nothing itself: output and new blenders come from the
 * parent, which must outlive it.
 */
#include <Vantrix/VxMaskBlender.h>

#include <Vantrix/VxMaskDrawer.h>

#include <nimbrel/core/NBNode.h>

#include <memory>

VxMaskBlender::VxMaskBlender(VxBlender* parent, VxMaskDrawer* drawer)
    : VxBlender(parent->getBlendingGamma()), maskDrawer(drawer), parentBlender(parent)
{
    setRenderer(parent->getRenderer());
    if (parent->haveROI())
        setROI(parent->getROI());
}

VxMaskBlender::~VxMaskBlender() = default;

NBRef<NBNode> VxMaskBlender::masked(const NBRef<NBNode>& node)
{
    // With no seams there is nothing to cut, so the node passes through without an extra blend.
    if (!maskDrawer || maskDrawer->getSeams().count() == 0 || !node)
        return node;
    // The temporary blender is owned here and freed on return; the output reference keeps the
    // resulting node.
    std::unique_ptr<VxBlender> cut(newInstance());
    cut->add(node, static_cast<KWBlendMode>(0), 1.0, false, false, KWPtr<KWBlendOptions>());
    cut->add(NBRef<NBNode>(maskDrawer->getMask(getRenderer())), static_cast<KWBlendMode>(27), 1.0, false, false,
             KWPtr<KWBlendOptions>());
    return cut->getOutput();
}

void VxMaskBlender::add(const NBRef<NBNode>& node, KWBlendMode mode, double opacity, bool flag, bool preserveOpacity,
                        const KWPtr<KWBlendOptions>& options)
{
    // A pending crop must reach the parent before the layer it applies to, and is then cleared so
    // that later layers don't send it again.
    if (cropPolygon) {
        parentBlender->crop(cropPolygon, cropEdgeFlag);
        cropPolygon = nullptr;
        cropEdgeFlag = false;
    }
    parentBlender->add(masked(node), mode, opacity, flag, preserveOpacity, options);
}

NBRef<NBNode> VxMaskBlender::getOutput() { return parentBlender->getOutput(); }

VxBlender* VxMaskBlender::newInstance() { return parentBlender->newInstance(); }

void VxMaskBlender::addPatch(const NBRef<NBNode>& patch, const NBRef<NBNode>& matte)
{
    parentBlender->addPatch(patch, masked(matte));
}
