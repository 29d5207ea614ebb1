/*
 * Turns the distance travelled into a downward offset by subtracting it from the Y Offset channel,
 * while construction, copying and assignment go straight to the scroll base.
 */
#include <Letterloom/TXScrollDownBehavior.h>

#include <paramlink/QVChannelDouble.h>

const KWUUID TXScrollDownBehavior::kFactoryID{0x7E2A3C18u, 0x1F4B4D8Au, 0xB36C2E90u, 0x5A1D7F44u};

TXScrollDownBehavior::TXScrollDownBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXScrollBehavior(factory, name, objectID)
{
}

TXScrollDownBehavior::TXScrollDownBehavior(const TXScrollDownBehavior& source, std::uint32_t copyFlags) : TXScrollBehavior(source, copyFlags) {}

TXScrollDownBehavior::~TXScrollDownBehavior() = default;

TXScrollDownBehavior& TXScrollDownBehavior::operator=(const QVBehavior& other)
{
    TXScrollBehavior::operator=(other);
    return *this;
}

double TXScrollDownBehavior::getYOffset(const CMTime& time)
{
    // A Y Offset of 10 and a distance of 30 give -20.
    return getOffsetChannel()->getValueAsDouble(time) - TXScrollBehavior::getYOffset(time);
}
