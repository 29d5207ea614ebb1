/*
 * Groups two enumeration channels, held by value, under one compound channel that is their parent.
 * Each constructor attaches them to the compound being built, under the IDs fixed in the class.
 * Copying runs the compound's own part first and then the two children, and clone goes through the
 * copy constructor.
 */
#include <Letterloom/TXChannelAlignment.h>

#include <Letterloom/TXChannelAlignment_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

TXChannelAlignment::TXChannelAlignment(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                       std::uint64_t flags)
    : QVCompoundChannel(TXChannelAlignment_Factory::getInstance(), name, parent, id, flags),
      _horizontal(0, QVLocalizedString("Text Layout Alignment Enum"), QVLocalizedString("Text Layout Alignment"), this,
                  kHorizontalChannelID, 0),
      _vertical(0, QVLocalizedString("Text Layout Vertical Alignment Enum"),
                QVLocalizedString("Text Layout Vertical Alignment"), this, kVerticalChannelID, 0)
{
}

// The caller supplies the factory here, so this path does not touch the factory singleton. The two
// children must be set up just as in the constructor above, or channels from the two paths would
// differ.
TXChannelAlignment::TXChannelAlignment(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id),
      _horizontal(0, QVLocalizedString("Text Layout Alignment Enum"), QVLocalizedString("Text Layout Alignment"), this,
                  kHorizontalChannelID, 0),
      _vertical(0, QVLocalizedString("Text Layout Vertical Alignment Enum"),
                QVLocalizedString("Text Layout Vertical Alignment"), this, kVerticalChannelID, 0)
{
}

// Both children are given this object as parent; taking the source's parent would tie them to the
// other compound.
TXChannelAlignment::TXChannelAlignment(const TXChannelAlignment& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent), _horizontal(other._horizontal, this), _vertical(other._vertical, this)
{
}

TXChannelAlignment::~TXChannelAlignment() = default;

const char* TXChannelAlignment::getObjCWrapperName() const
{
    return "CHChannelTextAlignment";
}

bool TXChannelAlignment::copy(const QVChannelBase* other, bool copyID)
{
    // The cast gives null for a null pointer as well as for another type, so both are refused
    // before anything is changed. The children are copied only after the compound has accepted the
    // copy.
    const auto* source = dynamic_cast<const TXChannelAlignment*>(other);
    if (!source || !QVCompoundChannel::copy(other, copyID))
        return false;
    _horizontal.copy(&source->_horizontal, copyID);
    _vertical.copy(&source->_vertical, copyID);
    return true;
}

QVChannelBase* TXChannelAlignment::clone() const
{
    return new TXChannelAlignment(*this, nullptr);
}
