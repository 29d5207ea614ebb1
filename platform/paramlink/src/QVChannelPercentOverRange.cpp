/*
 * Gives the percent channel a factory of its own and a range name that copies carry along. The
 * info and impl records are the ones the percent constructor sets up.
 */
#include <paramlink/QVChannelPercentOverRange.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelPercentOverRange::kFactoryID = QVFactoryIDs::kChannelPercentOverRange;
const KWUUID QVChannelPercentOverRange::kFactoryParentID = QVFactoryIDs::kChannelPercent;

QVChannelFactory* getQVChannelPercentOverRange_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelPercentOverRange>::getInstance();
}

// The percent constructors that accept a parent pick the percent factory themselves, so this one
// goes through the form that takes a factory. That form has no parameter for parent, flags or
// default value, and the body adds them.
QVChannelPercentOverRange::QVChannelPercentOverRange(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelPercent(getQVChannelPercentOverRange_FactoryBase(), name, id)
{
    // Joined to the flags the base has set, not put in their place.
    setFlags(getFlags() | flags);
    // A null parent leaves the channel outside any folder.
    if (parent)
        parent->push_back(this);
    setDefaultValue(defaultValue);
    setInitialValue(defaultValue, false);
}

QVChannelPercentOverRange::QVChannelPercentOverRange(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelPercent(factory, name, id)
{
}

QVChannelPercentOverRange::QVChannelPercentOverRange(const QVChannelPercentOverRange& other, QVChannelFolder* parent)
    : QVChannelPercent(other, parent), _rangeName(other._rangeName)
{
}

QVChannelPercentOverRange::~QVChannelPercentOverRange() = default;

QVChannelBase* QVChannelPercentOverRange::clone() const { return new QVChannelPercentOverRange(*this, nullptr); }
