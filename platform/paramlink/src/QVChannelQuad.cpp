/*
 * Groups four position channels, one for each corner of a quadrilateral, into one compound
 * channel. The corners are direct members parented to this object, and getCorner maps an index to
 * a member for the timed getters, the setters and the bounding box. Creation runs through one full
 * constructor, which builds the corners and turns off their motion paths.
 */
#include <paramlink/QVChannelQuad.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

#include <algorithm>

const KWUUID QVChannelQuad::kFactoryID = QVFactoryIDs::kChannelQuad;
const KWUUID QVChannelQuad::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelQuad_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelQuad>::getInstance();
}

QVChannelQuad::QVChannelQuad(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                             std::uint32_t components, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelQuad(getQVChannelQuad_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// The component count is accepted but unused, since each corner is built with 2 components. A
// corner's ID is its index plus one, so ID and index must not be mixed up when looking a corner
// up. The same impl and info are handed to all four corners.
QVChannelQuad::QVChannelQuad(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags, std::uint32_t /*components*/, const QVChannelImpl* impl,
                             const QVChannelInfo* info)
    : QVCompoundChannel(factory, name, parent, id, flags),
      _bottomLeft("Bottom Left", this, kBottomLeft + 1, kQVChannelFlagSubChannel, 2, impl, info),
      _bottomRight("Bottom Right", this, kBottomRight + 1, kQVChannelFlagSubChannel, 2, impl, info),
      _topRight("Top Right", this, kTopRight + 1, kQVChannelFlagSubChannel, 2, impl, info),
      _topLeft("Top Left", this, kTopLeft + 1, kQVChannelFlagSubChannel, 2, impl, info)
{
    // Corners are offsets, not places a layer travels along.
    for (std::uint32_t i = 0; i < kNumberOfCorners; ++i)
        getCorner(i).setShowsMotionPath(false);
}

QVChannelQuad::QVChannelQuad(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelQuad(factory, name, nullptr, id, 0)
{
}

// Each corner is copied with this object as its parent. Copying them without the new parent would
// leave them tied to the wrong folder.
QVChannelQuad::QVChannelQuad(const QVChannelQuad& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent),
      _bottomLeft(other._bottomLeft, this),
      _bottomRight(other._bottomRight, this),
      _topRight(other._topRight, this),
      _topLeft(other._topLeft, this)
{
}

QVChannelQuad::~QVChannelQuad() = default;

QVChannelBase* QVChannelQuad::clone() const
{
    return new QVChannelQuad(*this, nullptr);
}

QVChannelPosition& QVChannelQuad::getCorner(std::uint32_t index)
{
    // Casting away const is sound because this overload runs on a non-const object; the index
    // mapping then lives in one place.
    return const_cast<QVChannelPosition&>(static_cast<const QVChannelQuad*>(this)->getCorner(index));
}

const QVChannelPosition& QVChannelQuad::getCorner(std::uint32_t index) const
{
    switch (index) {
    case kBottomLeft:
        return _bottomLeft;
    case kBottomRight:
        return _bottomRight;
    case kTopRight:
        return _topRight;
    // Top left also serves as the answer for an index out of range, so the function has a valid
    // reference to return whatever it is given.
    default:
        return _topLeft;
    }
}

void QVChannelQuad::getCorner(std::uint32_t index, const CMTime& t, double& x, double& y, double evalArg) const
{
    getCorner(index).getValue(t, x, y, evalArg);
}

void QVChannelQuad::setCorner(std::uint32_t index, const CMTime& t, double x, double y, bool userEdit)
{
    getCorner(index).setValue(t, x, y, userEdit);
}

// Computes the axis-aligned box around the four corner values at time t. Corners (0,0), (10,2),
// (12,8) and (-1,6) give origin (-1,0), width 13 and height 8.
KWRect<double> QVChannelQuad::getGeometry(const CMTime& t, double evalArg) const
{
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    for (std::uint32_t i = 0; i < kNumberOfCorners; ++i) {
        double x = 0;
        double y = 0;
        getCorner(i, t, x, y, evalArg);
        // The first corner seeds the bounds. Starting from the zeros above would pull the origin
        // into the box, so corners lying between 5 and 9 would wrongly get a minimum of 0.
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
        } else {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    return KWRect<double>(minX, minY, maxX - minX, maxY - minY);
}

void QVChannelQuad::getGeometry(const CMTime& t, KWRect<double>& rect, double evalArg) const
{
    rect = getGeometry(t, evalArg);
}
