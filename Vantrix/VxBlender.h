#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBRef.h>

class KWBlendOptions;
class NBNode;
class NBRenderer;
class VxImagePolygon;

/// The sink into which drawers pour their layers, back to front. A crop set
/// with `crop` applies to the next added layer only.
///
/// Virtual operations, in slot order: destructor, `add`, `getOutput`,
/// `newInstance`, `addPatch`.
class VX_EXPORT VxBlender {
public:
    explicit VxBlender(float blendingGamma);
    VxBlender(const VxBlender&) = delete;
    VxBlender& operator=(const VxBlender&) = delete;
    virtual ~VxBlender();

    /// Adds a layer: node, blend mode, opacity, a flag handed on to the crop,
    /// whether it draws only where something is drawn, and its options.
    virtual void add(const NBRef<NBNode>& node, KWBlendMode mode, double opacity, bool flag, bool preserveOpacity,
                     const KWPtr<KWBlendOptions>& options) = 0;
    /// The composite of everything added so far (null when nothing was
    /// drawn); may be called more than once.
    virtual NBRef<NBNode> getOutput() = 0;
    /// A new blender of the same kind, gamma and renderer; the caller owns it.
    virtual VxBlender* newInstance() = 0;
    /// Mixes the composite towards `patch` by the alpha of `matte`.
    virtual void addPatch(const NBRef<NBNode>& patch, const NBRef<NBNode>& matte) = 0;

    /// Records the polygon (not owned) and its edge flag for the next layer.
    void crop(VxImagePolygon* polygon, bool edgeFlag);
    /// A new multi-blender for the renderer and gamma; the caller owns it.
    static VxBlender* makeBlender(NBRenderer* renderer, float blendingGamma);

    void setRenderer(NBRenderer* r) { renderer = r; }
    NBRenderer* getRenderer() const { return renderer; }
    void setROI(const KWRect<int>& r)
    {
        roi = r;
        roiSet = true;
    }
    bool haveROI() const { return roiSet; }
    const KWRect<int>& getROI() const { return roi; }
    float getBlendingGamma() const { return blendingGamma; }

protected:
    VxImagePolygon* cropPolygon = nullptr;
    bool cropEdgeFlag = false;
    NBRenderer* renderer = nullptr;
    KWRect<int> roi{0, 0, -1, -1};
    bool roiSet = false;
    float blendingGamma;
};

/// Composites `foreground` over `background` with the mode, gamma and
/// opacity; the renderer and the flag are not consulted.
VX_EXPORT NBRef<NBNode> blendNodes(NBRenderer* renderer, const NBRef<NBNode>& foreground,
                                   const NBRef<NBNode>& background, KWBlendMode mode, float blendingGamma,
                                   double opacity, bool flag, bool preserveOpacity);
