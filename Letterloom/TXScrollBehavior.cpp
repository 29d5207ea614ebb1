/*
 * Hands the travel base the Y axis and the three channel labels, and makes the curve node that
 * later reads the distance back through the virtual getYOffset, which is where a subclass gives it
 * a direction.
 */
#include <Letterloom/TXScrollBehavior.h>

#include <Letterloom/TXScrollCurveNode.h>

#include <typeinfo>

TXScrollBehavior::TXScrollBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTravelTextBehavior(factory, name, objectID, Axis::Y, "Text Scroll Behavior Rate", "Text Scroll Behavior Y Offset",
                           "Text Scroll Behavior End Offset")
{
}

TXScrollBehavior::TXScrollBehavior(const TXScrollBehavior& source, std::uint32_t copyFlags) : TXTravelTextBehavior(source, copyFlags) {}

TXScrollBehavior::~TXScrollBehavior() = default;

TXScrollBehavior& TXScrollBehavior::operator=(const QVBehavior& other)
{
    // The reference cast throws before assignTravel is entered, so a behaviour of another kind
    // leaves this one unchanged.
    assignTravel(other, dynamic_cast<const TXScrollBehavior&>(other));
    return *this;
}

QVBehaviorCurveNode* TXScrollBehavior::makeTravelNode(QVChannel* channel) { return new TXScrollCurveNode(this, channel); }

double TXScrollBehavior::getYOffset(const CMTime& time) { return travelDistance(time); }

QVChannelDouble* TXScrollBehavior::getRateChan() { return getRateChannel(); }

QVChannelDouble* TXScrollBehavior::getOffsetChan() { return getOffsetChannel(); }

QVChannelDouble* TXScrollBehavior::getEndOffsetChan() { return getEndOffsetChannel(); }
