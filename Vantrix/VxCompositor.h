#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

class KWBlendOptions;
class NBNode;
class VxAgent;
class VxDrawer;
class VxImageSource;

/// Produces the final node of one render: a multi-blender for the agent's
/// render, the renderer's background in it (or under it), every layer drawn
/// by the root drawer, and the composite.
class VX_EXPORT VxCompositor {
public:
    VxCompositor();
    ~VxCompositor();
    VxCompositor(const VxCompositor&) = delete;
    VxCompositor& operator=(const VxCompositor&) = delete;

    /// The background source (the renderer's background); may be null.
    void setBackground(VxImageSource* source);
    /// A finished background node; wins over the source, which it drops.
    void setBackgroundNode(const NBRef<NBNode>& node);
    /// True: the background is the first layer of the blend. False: the
    /// layers are composited first and put over the background.
    void setBlendBackground(bool on) { blendBackground = on; }
    /// The drawer that draws every layer (not owned).
    void setRootDrawer(VxDrawer* drawer) { rootDrawer = drawer; }

    /// The composite; never null (an empty composite is a transparent node).
    NBRef<NBNode> getNimbrel(VxAgent& agent);

    static bool isStencil(KWBlendMode mode) { return mode == 25 || mode == 26; }
    static bool isSilhouette(KWBlendMode mode) { return mode == 27 || mode == 28; }
    /// Options of kind 35 carrying light-wrap settings with amount and
    /// opacity above 0; the mode is not consulted.
    static bool isLightWrap(KWBlendMode mode, const KWPtr<KWBlendOptions>& options);

private:
    KWPtr<VxImageSource> backgroundSource;
    NBRef<NBNode> backgroundNode;
    bool blendBackground = true;
    VxDrawer* rootDrawer = nullptr;
};
