/*
 * A two-value channel that starts from a given X and Y and also carries a range name. It reuses
 * the pair of children from QVChannel2D and adds its own factory identity.
 */
#include <paramlink/QVChannel2DOverRange.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannel2DOverRange::kFactoryID = QVFactoryIDs::kChannel2DOverRange;
const KWUUID QVChannel2DOverRange::kFactoryParentID = QVFactoryIDs::kChannel2D;

QVChannelFactory* getQVChannel2DOverRange_FactoryBase()
{
    return QVChannelFactoryFor<QVChannel2DOverRange>::getInstance();
}

QVChannel2DOverRange::QVChannel2DOverRange(double x, double y, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannel2D(getQVChannel2DOverRange_FactoryBase(), name, id)
{
    // Merging keeps the bits that base construction set, such as the HUD offer; storing the
    // argument alone would clear them.
    setFlags(getFlags() | flags);
    // The base was built without a parent, so joining the folder is done here.
    if (parent)
        parent->push_back(this);
    setDefaultValue(x, y);
    getX().setInitialValue(x, false);
    getY().setInitialValue(y, false);
}

QVChannel2DOverRange::QVChannel2DOverRange(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel2D(factory, name, id)
{
}

// The base copy knows nothing of the range name, so it is copied here.
QVChannel2DOverRange::QVChannel2DOverRange(const QVChannel2DOverRange& other, QVChannelFolder* parent)
    : QVChannel2D(other, parent), _rangeName(other._rangeName)
{
}

QVChannel2DOverRange::~QVChannel2DOverRange() = default;

QVChannelBase* QVChannel2DOverRange::clone() const { return new QVChannel2DOverRange(*this, nullptr); }
