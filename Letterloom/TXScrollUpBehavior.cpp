/*
 * Adds the distance travelled to the Y Offset channel's value at the same time, and leaves the
 * rest to the scroll base.
 */
#include <Letterloom/TXScrollUpBehavior.h>

#include <paramlink/QVChannelDouble.h>

const KWUUID TXScrollUpBehavior::kFactoryID{0x7E2A3C17u, 0x1F4B4D8Au, 0xB36C2E90u, 0x5A1D7F44u};

TXScrollUpBehavior::TXScrollUpBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXScrollBehavior(factory, name, objectID)
{
}

TXScrollUpBehavior::TXScrollUpBehavior(const TXScrollUpBehavior& source, std::uint32_t copyFlags) : TXScrollBehavior(source, copyFlags) {}

TXScrollUpBehavior::~TXScrollUpBehavior() = default;

TXScrollUpBehavior& TXScrollUpBehavior::operator=(const QVBehavior& other)
{
    TXScrollBehavior::operator=(other);
    return *this;
}

double TXScrollUpBehavior::getYOffset(const CMTime& time)
{
    // The base call is qualified because a plain one would recurse into this override. Offset 10
    // and distance 30 give 40.
    return getOffsetChannel()->getValueAsDouble(time) + TXScrollBehavior::getYOffset(time);
}
