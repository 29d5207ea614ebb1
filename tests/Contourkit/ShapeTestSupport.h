/*
 * Gives shape tests a concrete shape whose scale, shear and behaviours are plain fields, read
 * whenever QVShape asks for them, together with a helper that fills in its vertices.
 */
#pragma once

#include <Contourkit/QVChannelShape.h>
#include <Contourkit/QVShape.h>

#include <paramlink/QVChannelFolder.h>

#include <vector>

namespace shapetest {

/// A shape whose owner gives a scale, a shear and shape behaviours.
class OwnedShape : public QVShape {
public:
    explicit OwnedShape(QVChannelFolder* parent = nullptr) : QVShape(parent) {}
    // Copies the QVShape part alone: the fields below start at their defaults, whatever other
    // holds.
    OwnedShape(const OwnedShape& other, QVChannelFolder* parent) : QVShape(other, parent) {}

    void getScale(const QVShapeRenderState&, double& x, double& y) const override
    {
        x = scaleX;
        y = scaleY;
    }
    void getShear(const QVShapeRenderState&, double& x, double& y) const override
    {
        x = shearX;
        y = shearY;
    }
    bool hasShapeBehaviors() const override { return behaviors; }

    double scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    bool behaviors = false;
};

inline void addPoints(QVShape& shape, const std::vector<std::pair<double, double>>& points)
{
    // Vertices are added in list order, which sets the outline's direction.
    for (const auto& [x, y] : points)
        shape.addVertex(kCMTimeZero, x, y);
}

} // namespace shapetest
