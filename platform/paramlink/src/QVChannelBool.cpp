/*
 * Implements an on/off channel on top of the numeric QVChannel, with true held as 1.0 and false as
 * 0.0. Constructors other than the copy constructor call setUpRecords in their bodies, which hands
 * the channel one impl record and one info record shared across the process.
 */
#include <paramlink/QVChannelBool.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveBool.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelBool::kFactoryID = QVFactoryIDs::kChannelBool;
const KWUUID QVChannelBool::kFactoryParentID = QVFactoryIDs::kChannel;

QVChannelFactory* getQVChannelBool_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelBool>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelBool::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveBool(0), 0, 0, true);
    return impl;
}

const QVChannelInfo* QVChannelBool::getSharedInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 1, 1, 1, 1, "");
    return info;
}

// Runs after the QVChannel base has been built with the caller's impl and info.
void QVChannelBool::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelBool::QVChannelBool(bool defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelBool_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    // Default and initial value get the same number, so a channel made with true has 1.0 for both.
    const double value = defaultValue ? 1.0 : 0.0;
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelBool::QVChannelBool(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                             const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelBool_FactoryBase(), name, parent, id, flags, impl, info)
{
    // No default or initial value is set here, unlike in the constructor that takes a bool.
    setUpRecords();
}

QVChannelBool::QVChannelBool(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl,
                             const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

// Does not call setUpRecords; the base copy constructor alone carries the state over.
QVChannelBool::QVChannelBool(const QVChannelBool& other, QVChannelFolder* parent) : QVChannel(other, parent) {}

QVChannelBool::~QVChannelBool() = default;

QVChannelBase* QVChannelBool::clone() const
{
    // The copy is made without a parent folder.
    return new QVChannelBool(*this, nullptr);
}
