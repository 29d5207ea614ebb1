/*
 * Specialises the travelling-text behavior for the X axis: the constructor hands the base its axis
 * and three names, and the travel distance at a time is returned unchanged as the x offset.
 */
#include <Letterloom/TXCrawlBehavior.h>

#include <Letterloom/TXCrawlCurveNode.h>

#include <typeinfo>

TXCrawlBehavior::TXCrawlBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTravelTextBehavior(factory, name, objectID, Axis::X, "Text Crawl Behavior Rate", "Text Crawl Behavior X Offset",
                           "Text Crawl Behavior End Offset")
{
}

TXCrawlBehavior::TXCrawlBehavior(const TXCrawlBehavior& source, std::uint32_t copyFlags) : TXTravelTextBehavior(source, copyFlags) {}

TXCrawlBehavior::~TXCrawlBehavior() = default;

TXCrawlBehavior& TXCrawlBehavior::operator=(const QVBehavior& other)
{
    // The reference cast throws std::bad_cast for any other kind of behavior, before assignTravel
    // is entered, so a mismatched source leaves this object unchanged.
    assignTravel(other, dynamic_cast<const TXCrawlBehavior&>(other));
    return *this;
}

QVBehaviorCurveNode* TXCrawlBehavior::makeTravelNode(QVChannel* channel) { return new TXCrawlCurveNode(this, channel); }

double TXCrawlBehavior::getXOffset(const CMTime& time) { return travelDistance(time); }
