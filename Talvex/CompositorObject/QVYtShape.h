#pragma once

#include <Talvex/TalvexExport.h>

#include <Contourkit/QVShape.h>

#include <cstdint>

class QVRotoshape;

/// The shape part of a shape or mask node (QVRotoshape): a QVShape whose
/// channels hang in the node's object folder under a shape root of its own
/// identifier, and which tells the node and its shape behaviours about
/// edits and asks the node for its scale, shear and placement.
class QV_EXPORT QVYtShape : public QVShape {
public:
    /// The shape root's identifier in a node's object folder.
    static constexpr std::uint32_t kShapeRootID = 353;

    QVYtShape(QVRotoshape* owner, QVChannelFolder* shapeRootParent, std::uint32_t shapeRootID);
    QVYtShape(const QVYtShape& other, QVRotoshape* owner, QVChannelFolder* shapeRootParent,
              std::uint32_t shapeRootID);
    ~QVYtShape() override;

    QVRotoshape* getOwner() const { return _owner; }

    void didAddVertex(const QVVertex2D& vertex) override;
    void didDeleteSelected(const std::vector<QVShapeOnScreenSelection>& selection) override;
    void didDeleteAll() override;
    bool hasShapeBehaviors() const override;
    bool hasWriteOnBehavior() const override;
    double getPixelAspectRatio() const override;
    void getScale(const QVShapeRenderState& state, double& x, double& y) const override;
    void getShear(const QVShapeRenderState& state, double& x, double& y) const override;
    void setShapeTranslation(const CMTime& t, double x, double y) override;

private:
    QVRotoshape* _owner;
};
