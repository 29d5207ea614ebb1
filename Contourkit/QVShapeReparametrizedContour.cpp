/*
 * Manages the path channel that each resampled outline owns. Constructors and assignment all leave
 * a record with a path of its own: a new one from makePosition, or a clone when the source has
 * one. The base class part is copied along with the length and the natural table.
 */
#include <Contourkit/QVShapeReparametrizedContour.h>

#include <Contourkit/QVChannelPositionContourImpl.h>

#include <paramlink/QVChannelPosition.h>

std::unique_ptr<QVChannelPosition> QVShapeReparametrizedContour::makePosition()
{
    return std::make_unique<QVChannelPosition>(KWString(""), nullptr, 1, kPositionFlags, 2,
                                               QVChannelPositionContourImpl::getInstance());
}

QVShapeReparametrizedContour::QVShapeReparametrizedContour() : position(makePosition()) {}

QVShapeReparametrizedContour::QVShapeReparametrizedContour(const CMTime& t)
    : QVShapeContour(t), position(makePosition())
{
}

// The source's path can be null, since the field is public; the copy then gets a new one. Both
// branches must yield a raw pointer, hence release(), and the unique_ptr takes ownership at once.
QVShapeReparametrizedContour::QVShapeReparametrizedContour(const QVShapeReparametrizedContour& other)
    : QVShapeContour(other),
      position(other.position ? static_cast<QVChannelPosition*>(other.position->clone()) : makePosition().release()),
      length(other.length),
      naturalParams(other.naturalParams),
      naturalXs(other.naturalXs),
      naturalYs(other.naturalYs)
{
}

QVShapeReparametrizedContour& QVShapeReparametrizedContour::operator=(const QVShapeReparametrizedContour& other)
{
    if (this == &other)
        return *this;
    QVShapeContour::operator=(other);
    // The clone is made before reset drops the old path.
    position.reset(other.position ? static_cast<QVChannelPosition*>(other.position->clone()) : nullptr);
    if (!position)
        position = makePosition();
    length = other.length;
    naturalParams = other.naturalParams;
    naturalXs = other.naturalXs;
    naturalYs = other.naturalYs;
    return *this;
}

QVShapeReparametrizedContour::~QVShapeReparametrizedContour() = default;
