#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxBlender.h>

class VxMaskDrawer;

/// The blender a mask drawer draws into: each layer is cut by the mask
/// drawer's mask (blend mode 27) and then handed to the parent blender.
/// Lives for one draw.
class VX_EXPORT VxMaskBlender : public VxBlender {
public:
    VxMaskBlender(VxBlender* parent, VxMaskDrawer* maskDrawer);
    ~VxMaskBlender() override;

    void add(const NBRef<NBNode>& node, KWBlendMode mode, double opacity, bool flag, bool preserveOpacity,
             const KWPtr<KWBlendOptions>& options) override;
    /// The parent blender's.
    NBRef<NBNode> getOutput() override;
    /// The parent blender's.
    VxBlender* newInstance() override;
    /// The matte is masked as a layer would be, then handed on with the patch.
    void addPatch(const NBRef<NBNode>& patch, const NBRef<NBNode>& matte) override;

    VxBlender* getParentBlender() const { return parentBlender; }
    VxMaskDrawer* getMaskDrawer() const { return maskDrawer; }

private:
    NBRef<NBNode> masked(const NBRef<NBNode>& node);

    VxMaskDrawer* maskDrawer;
    VxBlender* parentBlender;
};
