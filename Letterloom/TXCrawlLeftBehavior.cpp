/*
 * Turns the distance travelled into a leftward position offset by subtracting it from the X Offset
 * channel, with both read at the same time.
 */
#include <Letterloom/TXCrawlLeftBehavior.h>

#include <paramlink/QVChannelDouble.h>

const KWUUID TXCrawlLeftBehavior::kFactoryID{0x7E2A3C16u, 0x1F4B4D8Au, 0xB36C2E90u, 0x5A1D7F44u};

TXCrawlLeftBehavior::TXCrawlLeftBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXCrawlBehavior(factory, name, objectID)
{
}

TXCrawlLeftBehavior::TXCrawlLeftBehavior(const TXCrawlLeftBehavior& source, std::uint32_t copyFlags) : TXCrawlBehavior(source, copyFlags) {}

TXCrawlLeftBehavior::~TXCrawlLeftBehavior() = default;

TXCrawlLeftBehavior& TXCrawlLeftBehavior::operator=(const QVBehavior& other)
{
    TXCrawlBehavior::operator=(other);
    return *this;
}

double TXCrawlLeftBehavior::getXOffset(const CMTime& time)
{
    // The qualified call keeps this override from calling itself. X Offset 50 and distance 30 give
    // 20.
    return getOffsetChannel()->getValueAsDouble(time) - TXCrawlBehavior::getXOffset(time);
}
