/*
 * Groups black, white and gamma subchannels, starting at 0, 1 and 1, into one compound channel.
 * New objects get them from a macro, while copies, including those made by clone, take them from
 * the source object.
 */
#include <paramlink/QVChannelLevels.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelLevels::kFactoryID = QVFactoryIDs::kChannelLevels;
const KWUUID QVChannelLevels::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelLevels_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelLevels>::getInstance();
}

// Shared by the two constructors that build from scratch, so that defaults, names and ids cannot
// drift apart. It expands inside the initializer list behind the base class, which is therefore
// already built when this is handed on as the parent.
#define QV_LEVELS_SUBCHANNELS                                                                                   \
    _black(0.0, "Black", this, kBlackID, kQVChannelFlagSubChannel),                                              \
        _white(1.0, "White", this, kWhiteID, kQVChannelFlagSubChannel),                                          \
        _gamma(1.0, "Gamma", this, kGammaID, kQVChannelFlagSubChannel)

QVChannelLevels::QVChannelLevels(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelLevels(getQVChannelLevels_FactoryBase(), name, parent, id, flags)
{
}

QVChannelLevels::QVChannelLevels(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags)
    : QVCompoundChannel(factory, name, parent, id, flags), QV_LEVELS_SUBCHANNELS
{
}

QVChannelLevels::QVChannelLevels(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id), QV_LEVELS_SUBCHANNELS
{
}

// The macro is not used here, as it would start from the defaults; the copied subchannels get the
// new object as their parent.
QVChannelLevels::QVChannelLevels(const QVChannelLevels& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent), _black(other._black, this), _white(other._white, this),
      _gamma(other._gamma, this)
{
}

QVChannelLevels::~QVChannelLevels() = default;

QVChannelBase* QVChannelLevels::clone() const
{
    return new QVChannelLevels(*this, nullptr);
}
