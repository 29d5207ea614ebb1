#pragma once

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxDrawnRegion.h>
#include <Vantrix/VxMultiBlenderLayer.h>

#include <vector>

class KWLightWrapOptions;
class NBGLMultiBlend;

/// The blender that packs many layers into one multi-blend node: a layer goes
/// into the current pass when its rectangle overlaps no layer of that pass
/// and no deferred layer; otherwise it waits for a later pass. Thirty-two
/// deferrals in a row flush the deferred layers.
///
/// Slots after VxBlender's: `clear`, `add` of a layer record,
/// `setDesperationMode`.
class VX_EXPORT VxMultiBlender : public VxBlender {
public:
    explicit VxMultiBlender(float blendingGamma);
    ~VxMultiBlender() override;

    void add(const NBRef<NBNode>& node, KWBlendMode mode, double opacity, bool flag, bool preserveOpacity,
             const KWPtr<KWBlendOptions>& options) override;
    NBRef<NBNode> getOutput() override;
    VxBlender* newInstance() override;
    void addPatch(const NBRef<NBNode>& patch, const NBRef<NBNode>& matte) override;

    /// Forgets everything drawn: base, multi-blend, deferred layers and the
    /// three regions.
    virtual void clear();
    /// The batching rule for one layer.
    virtual void add(const VxMultiBlenderLayer& layer);
    virtual void setDesperationMode(bool on) { desperationMode = on; }

    // State, for tests and dumps.
    NBGLMultiBlend* getMultiBlend() const { return multiBlend.get(); }
    int getLayerCount() const { return layerCount; }
    int getPass() const { return pass; }
    int getDeferredCount() const { return static_cast<int>(deferred.size()); }
    const NBRef<NBNode>& getBaseNode() const { return baseNode; }
    double getBaseOpacity() const { return baseOpacity; }
    const VxDrawnRegion& getDrawnRegion() const { return drawnRegion; }

protected:
    void addStencil(const VxMultiBlenderLayer& layer);
    void addLightWrap(const VxMultiBlenderLayer& layer, const KWLightWrapOptions* options);
    void addPreserveOpacity(const VxMultiBlenderLayer& layer);
    void multify();
    void flushDeferred();
    NBRef<NBGLMultiBlend> makeMultiBlend();
    void addToMultiBlender(int index, const NBRef<NBNode>& node, int op, float opacity, int passNumber);

private:
    KWRect<int> rectOf(NBNode* node) const;
    void becomeBase(const NBRef<NBNode>& node, double opacity);

    NBRef<NBGLMultiBlend> multiBlend;
    int layerCount = 0;
    VxDrawnRegion drawnRegion;
    VxDrawnRegion passRegion;
    VxDrawnRegion deferredRegion;
    std::vector<VxMultiBlenderLayer> deferred;
    int deferredRun = 0;
    int pass = 0;
    NBRef<NBNode> baseNode;
    double baseOpacity = 1.0;
    bool outputTaken = false;
    bool desperationMode = false;
    bool layerFlag = false;
};
