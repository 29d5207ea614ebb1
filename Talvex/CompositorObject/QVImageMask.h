#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KWRect.h>

class QVTransformNode;

/// A mask made from the pictures of another element or media item.
///
/// What the elements it masks read of it: its bounds, whether it uses its
/// source as a stencil, the transform node it takes its shape from and its
/// combine mode (0 add, 1 subtract, 2 replace, 3 intersect). Until the mask's
/// own channels come these are plain settings of the node.
class QV_EXPORT QVImageMask : public QVSceneNode, public QVImageNode {
public:
    QVImageMask(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageMask(const QVImageMask& source, std::uint32_t copyFlags);
    ~QVImageMask() override;

    /// This mask.
    QVObjectManipulator* getObjectManipulator() override;
    /// The mask's bounds (the rectangle set, empty until one is).
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    KWColorSpaceHandle getWorkingColorSpace() const override;
    double getBlendingGamma() const override;

    bool getStencil() const { return _stencil; }
    void setStencil(bool on) { _stencil = on; }
    /// The node the mask takes its shape from (not owned), or null.
    QVTransformNode* getMaskSource() const { return _maskSource; }
    void setMaskSource(QVTransformNode* source) { _maskSource = source; }
    int getMaskBlendMode() const { return _maskBlendMode; }
    void setMaskBlendMode(int mode) { _maskBlendMode = mode; }
    void setMaskBounds(const KWRect<double>& bounds) { _bounds = bounds; }

private:
    bool _stencil = false;
    QVTransformNode* _maskSource = nullptr;
    int _maskBlendMode = 0;
    KWRect<double> _bounds;
};
