#pragma once

#include <Talvex/TalvexExport.h>

#include <Contourkit/QVShape.h>

#include <cstdint>

class QVRotoshape;

/// The shape part of a shape or mask node (QVRotoshape): a QVShape whose
/// channels hang in the node's object folder under a shape root of its own
/// identifier, and which tells the node and its shape behaviours about
/// edits and asks the node for its scale, shear and placement.
///
/// Paint strokes drawn by particles keep the channels of their emitter in
/// the shape's "Particle Subobjects" folder (channel 140, hidden), which
/// hangs in the node's root channel. The emitter itself comes from a
/// plug-in bundle; without one the folder stays empty and is kept only so
/// that projects keep their layout.
class QV_EXPORT QVYtShape : public QVShape {
public:
    /// The shape root's identifier in a node's object folder.
    static constexpr std::uint32_t kShapeRootID = 353;
    /// The particle folder's identifier in the node's root channel.
    static constexpr std::uint32_t kParticleFolderID = 140;

    /// The particle folder goes into `particleFolderParent` (none when null),
    /// the shape root into `shapeRootParent`.
    QVYtShape(QVRotoshape* owner, QVChannelFolder* particleFolderParent, QVChannelFolder* shapeRootParent,
              std::uint32_t shapeRootID);
    /// A copy of `other`. When `particleFolderParent` already holds a
    /// particle folder (the node's copied root channel), that copy becomes
    /// this shape's; otherwise other's folder is copied into it.
    QVYtShape(const QVYtShape& other, QVRotoshape* owner, QVChannelFolder* particleFolderParent,
              QVChannelFolder* shapeRootParent, std::uint32_t shapeRootID);
    QVYtShape& operator=(const QVYtShape& other);
    ~QVYtShape() override;

    QVRotoshape* getOwner() const { return _owner; }
    QVChannelFolder* getParticleFolder() const { return _particleFolder; }

    void didAddVertex(const QVVertex2D& vertex) override;
    void didDeleteSelected(const std::vector<QVShapeOnScreenSelection>& selection) override;
    void didDeleteAll() override;
    bool hasShapeBehaviors() const override;
    bool hasWriteOnBehavior() const override;
    double getPixelAspectRatio() const override;
    void getScale(const QVShapeRenderState& state, double& x, double& y) const override;
    void getShear(const QVShapeRenderState& state, double& x, double& y) const override;
    void setShapeTranslation(const CMTime& t, double x, double y) override;
    /// The renderer's cached edge-texture node of the kernel (kernels 1 to
    /// 6; empty for any other).
    NBRef<NBNode> getEdgeTextureNimbrelNode(NBRenderer* renderer, EdgeTextureKernel kernel) override;

private:
    QVRotoshape* _owner;
    QVChannelFolder* _particleFolder = nullptr; // owned by its parent when it has one
};
