#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVRenderNode.h>

#include <kernwell/KWPtr.h>
#include <nimbrel/core/NBRef.h>

class KWColorSpaceHandle;
class NBNode;
class NBRenderer;
class QVObjectManipulator;
class QVRenderGraphState;
class QVRenderParams;
class QVRenderState;
class VxGraphBuilder;
class VxImageSource;
template <class T> class KWMatrix44Tmpl;

/// A render node that produces an image: elements, footage, effects, audio
/// tracks and image masks. Effects chain through it (each effect's input is
/// an image node).
///
/// It answers how big the node is (bounds, dimensions, resolution, colour
/// size) and what renders it: a renderer image source for the renderer's
/// scene (the make operations, buildRenderGraph) or an image-graph node
/// directly (getNimbrelGraph). Abstract: the working colour space and the
/// blending gamma come from the concrete node.
class QV_EXPORT QVImageNode : public QVRenderNode {
public:
    QVImageNode();
    QVImageNode(const QVImageNode& other);
    QVImageNode& operator=(const QVImageNode& other);
    ~QVImageNode() override;

    /// The bounds of the node's image; getBounds here.
    virtual void getImageBounds(KWRect<double>* rect, const QVRenderState& state);
    /// The image bounds with the node's effects; getImageBounds here.
    virtual void getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state);
    /// The width and height of getBounds (from a rectangle at the origin of
    /// size -1 x -1, so a node without bounds reports -1 x -1).
    virtual void getDimensions(float* width, float* height, const QVRenderState& state);
    /// The editable object behind the image node, or null (here). An element
    /// answers itself; footage, effects, audio tracks and image masks answer
    /// their own object.
    virtual QVObjectManipulator* getObjectManipulator();
    /// The node's own resolution scale: 1 by 1 here.
    virtual void getResolution(double& x, double& y);
    /// Bits per pixel of the state's pixel format.
    virtual int getColorSize(const QVRenderState& state);
    /// Whether the state's pixel format holds floating-point channels.
    virtual bool useFloat(const QVRenderState& state);
    /// False here.
    virtual bool needsDepthBuffer(const QVRenderState& state);
    /// False here.
    virtual bool areEffectsAppliedInScreenSpace();

    // --- What renders the node --------------------------------------------------------
    // The flag is passed on unchanged to the operation a default delegates to.

    /// The node's complete render source: here a QVImageNodeRender that pulls
    /// getNimbrelGraph, for this node and a copy of the parameters.
    virtual KWPtr<VxImageSource> makeRender(const QVRenderParams& params, QVRenderGraphState& state, bool flag);
    /// A source that can also give the node at other times: the image source
    /// (makeRenderImageSource) wrapped so that it rebuilds itself for another
    /// time; empty when the image source is empty.
    virtual KWPtr<VxImageSource> makeRenderTemporalSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                          bool flag);
    /// The node's bare image: here a QVImageNodeRender as makeRender.
    virtual KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                       bool flag);
    /// The source where the node is an input of something else: makeRender.
    virtual KWPtr<VxImageSource> makeImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                 bool flag);
    /// Adds the node to the renderer's scene as one flat image: a geode
    /// showing makeRender (also when that is empty), added as a 2D object.
    virtual void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state);
    /// The node rendered directly into the image graph: params and renderer
    /// in; the requested colour space and pixel transform in, and out as what
    /// the node delivered and applied.
    /// @throws KWUnsupportedOperationException "subclass must implement" here
    ///         (nothing is changed).
    virtual NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer,
                                          KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform);
};
