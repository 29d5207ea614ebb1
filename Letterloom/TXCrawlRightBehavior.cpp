/*
 * Turns the distance travelled into a rightward position offset by adding it to the X Offset
 * channel, with both read at the same time.
 */
#include <Letterloom/TXCrawlRightBehavior.h>

#include <paramlink/QVChannelDouble.h>

const KWUUID TXCrawlRightBehavior::kFactoryID{0x7E2A3C15u, 0x1F4B4D8Au, 0xB36C2E90u, 0x5A1D7F44u};

TXCrawlRightBehavior::TXCrawlRightBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXCrawlBehavior(factory, name, objectID)
{
}

TXCrawlRightBehavior::TXCrawlRightBehavior(const TXCrawlRightBehavior& source, std::uint32_t copyFlags) : TXCrawlBehavior(source, copyFlags) {}

TXCrawlRightBehavior::~TXCrawlRightBehavior() = default;

TXCrawlRightBehavior& TXCrawlRightBehavior::operator=(const QVBehavior& other)
{
    TXCrawlBehavior::operator=(other);
    return *this;
}

double TXCrawlRightBehavior::getXOffset(const CMTime& time)
{
    // The qualified call keeps this override from calling itself. X Offset 50 and distance 30 give
    // 80.
    return getOffsetChannel()->getValueAsDouble(time) + TXCrawlBehavior::getXOffset(time);
}
