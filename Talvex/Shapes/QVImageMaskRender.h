#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVImageNodeRender.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

class QVImageMask;
class QVRenderState;
class VxCamera;
class VxImageTransform;
class VxRendererBase;

/// The planar inverse of m: the x, y and homogeneous rows and columns
/// (0, 1, 3) inverted, row and column 2 zero; the identity when that part
/// is singular.
QV_EXPORT KWMatrix44Tmpl<double> qvPlanarInverse(const KWMatrix44Tmpl<double>& m);
class QVMaskComp;

/// The image source an image mask makes for one render of its owner. It
/// renders the mask's source once, at construction, at the source's own
/// time: a source of the mask's own through the source's makeRender, the
/// owner through its bare image (makeRenderImageSource). Pulled, the
/// owner's image is handed on untouched; a source of its own is placed over
/// the masked image, stretched to the masked image's boundary when the
/// mask asks for it, corrected for pixel aspect and moved by the well's
/// offset, or (wrap mode 1 or 2, inside a compositor) tiled over the plane.
///
/// A mask already being rendered further up the same thread (a source that
/// leads back to the mask) renders no source: its pulls give an empty node.
class QV_EXPORT QVImageMaskRender : public QVImageNodeRender {
public:
    QVImageMaskRender(QVImageMask* mask, const QVRenderParams& params, int imageSpace);
    ~QVImageMaskRender() override;

    /// 6.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    /// The placement that moves the mask's centre onto the masked image's
    /// and scales it to the same size (S·T); the identity with stretch off.
    /// An axis of zero size on either side is not scaled.
    /// @throws KWException "QVImageMaskRender::getNimbrel: couldn't get input
    ///         boundary" or "… couldn't get mask boundary".
    KWMatrix44Tmpl<double> calcStretch(VxAgent& agent);
    /// Stretch, pixel aspect and offset loaded into the agent, then the
    /// agent's node for the source image.
    NBRef<NBNode> getClampNode(VxAgent& agent);
    /// The source where it sits in the scene: scaled only for a text layer's
    /// pixel aspect, then moved by the well's offset. A 360-degree source's
    /// render takes a copy of the agent's camera and is carried back onto
    /// the owner's plane through it.
    NBRef<NBNode> getStencilClampNode(VxAgent& agent);
    /// The source repeated or mirrored over the plane (wrap mode 2 mirrors)
    /// through a wrap node; none when the source gives no node.
    NBRef<NBNode> getWrapNode(VxAgent& agent);
    /// Where a stencilled source's pixels land: the agent's pixel transform
    /// after the masked element's inverse placement after the source
    /// element's placement (seen through the render's camera), so the
    /// source sits on the masked element as it does in the scene.
    KWMatrix44Tmpl<double> getStencilWrapPixelXForm(VxAgent& agent);

    /// The mask's source drawn for this render: an element stencilled into
    /// place (wrap mode 0, stencil on) is drawn as the scene draws it, seen
    /// through the camera and carried back onto the masked element's plane;
    /// any other source through its makeRender. The mask's effects are then
    /// applied, except to a stencilled source that is not an element. A
    /// 360-degree group source renders its equirectangular image (no camera
    /// rotation); stencilled, that render becomes the stencil image, in
    /// object space under a stencil transform that getStencilClampNode
    /// places.
    KWPtr<VxImageSource> makeImageSource(const QVRenderParams& params);
    /// The matrix from film positions onto the masked element's plane; false
    /// when the owner is not an element or the plane is seen edge on.
    bool calculateBackProjection(const VxCamera* camera, const QVRenderState& state, KWMatrix44Tmpl<double>& out);

    /// The compositor that adopted this render (not owned), or null.
    void setCompositor(QVMaskComp* compositor) { _compositor = compositor; }
    QVMaskComp* getCompositor() const { return _compositor; }
    QVImageMask* getMask() const { return _mask; }
    const KWPtr<VxImageSource>& getSourceImage() const { return _sourceImage; }
    bool hasOwnSource() const { return _ownSource; }
    /// The 360-degree stencil render and the transform that reads it (both
    /// null otherwise; the transform also in image space 0).
    const KWPtr<VxRendererBase>& getStencilImage() const { return _stencilImage; }
    const KWPtr<VxImageTransform>& getStencilTransform() const { return _stencilTransform; }
    int getImageSpace() const { return _imageSpace; }

private:
    void addOffset(KWMatrix44Tmpl<double>& m) const;
    KWPtr<VxImageSource> applyEffects(const QVRenderParams& params, KWPtr<VxImageSource> image);

    QVImageMask* _mask = nullptr;
    /// The source resolved at construction (not owned).
    QVImageNode* _source = nullptr;
    QVMaskComp* _compositor = nullptr;
    KWPtr<VxImageSource> _sourceImage;
    KWPtr<VxRendererBase> _stencilImage;
    KWPtr<VxImageTransform> _stencilTransform;
    bool _ownSource = false;
    int _imageSpace = 1;
};
