#pragma once

// API: ready
#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

/// A transform node that shows in the layer list and the canvas: the base of
/// groups, shapes, image elements and generators. An element is an image node
/// and may carry masks (nodes marked as masks, in order).
class QV_EXPORT QVElement : public QVTransformNode, public QVImageNode {
public:
    QVElement(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVElement(const QVElement& source, std::uint32_t copyFlags);
    /// Deletes its masks.
    ~QVElement() override;

    /// This element.
    QVObjectManipulator* getObjectManipulator() override;
    QVImageNode* getImageNode() override;
    KWColorSpaceHandle getWorkingColorSpace() const override;
    double getBlendingGamma() const override;

    // --- Masks ----------------------------------------------------------------------------

    /// Inserts the mask after `reference` (a mask of this element); at the end
    /// when there is none or it is not in the list. The mask is marked as a
    /// mask, owned by the element and registered with the element's scene.
    void addMaskAfter(QVSceneNode* mask, QVSceneNode* reference) override;
    /// Inserts the mask before `reference`; at the start when there is none or
    /// it is not in the list.
    void addMaskBefore(QVSceneNode* mask, QVSceneNode* reference) override;
    /// Takes the mask out (it is not deleted) and unregisters it.
    void removeMask(QVSceneNode* mask) override;
    /// True unless the element lies inside a 360 group.
    virtual bool acceptsShapeMasks();

    // --- Render interface defaults --------------------------------------------------------

    /// getBounds with the same arguments.
    virtual void getUIBounds(KWRect<double>* rect, const QVRenderState& state);
    /// Leaves the outputs as they are.
    virtual void getBorderSize(const QVRenderState& state, double* x, double* y);
    /// False here.
    virtual bool shouldDoLocalRender();
    /// Nothing here.
    virtual void prepareForRender(const QVRenderParams& params);
    /// The node's pixel aspect ratio.
    double getPixelAspectRatioRN() override;
    /// The object's state hash and static hash (cycle guard: the list).
    KWHash128 getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params,
                                ObjectList& visited) override;
    KWHash128 getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited) override;
    /// The element's own image-node part.
    virtual QVImageNode* getImageSource();
    /// Nothing here.
    void setImageNode(QVImageNode* node) override;
    virtual void setAsImageSource(bool on);
    /// A copy of the effect list, in order.
    virtual QVEffectList getEffectListForGeode();
    /// The first effect of the list when any effect is enabled (even when
    /// that first one is not), else the image source.
    virtual QVImageNode* getEffectsRoot();
    /// False here.
    virtual bool isRLTEditable();
    /// 0 here.
    virtual int getNumberOfMissingFonts();
    /// False here; the outputs are left as they are.
    virtual bool getMissingFontName(int index, int& kind, KWString& name);
    virtual bool getMissingFontKind(int index, int& kind, KWString& name);
    virtual bool isMissingFile(KWString& path);

private:
    void insertMask(QVSceneNode* mask, QVSceneNodeList::iterator at);
};
