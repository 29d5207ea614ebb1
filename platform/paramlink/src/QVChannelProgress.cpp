/*
 * Provides a channel kind for progress, adding a maximum value and two state flags to what
 * QVChannel does. Both creating constructors end by applying one process-wide pair of info and
 * curve records, while copies go through the base copy constructor instead. The factory is a
 * single instance that the public constructor passes to QVChannel.
 */
#include <paramlink/QVChannelProgress.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

#include <cmath>

// The identifier the interface-component table gives the kind.
const KWUUID QVChannelProgress::kFactoryID = KWUUID{0x504C5549u, 0x00030000u, 0u, 5u};
// The kind is registered under the double kind although the class derives directly from QVChannel,
// so the kind tree and the C++ inheritance differ here.
const KWUUID QVChannelProgress::kFactoryParentID = QVFactoryIDs::kChannelDouble;

QVChannelFactory* getQVChannelProgress_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelProgress>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed.
const QVChannelImpl* QVChannelProgress::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0), 0, 0, true);
    return impl;
}

const QVChannelInfo* QVChannelProgress::getSharedInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 100, 1, 10, 1, "");
    return info;
}

QVChannelProgress::QVChannelProgress(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                     std::uint64_t flags)
    : QVChannel(getQVChannelProgress_FactoryBase(), name, parent, id, flags, nullptr, nullptr)
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

// The caller's impl and info go to QVChannel first; the shared pair is then applied in the body.
QVChannelProgress::QVChannelProgress(QVFactory* factory, const KWString& name, std::uint32_t id,
                                     const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelProgress::QVChannelProgress(const QVChannelProgress& other, QVChannelFolder* parent)
    : QVChannel(other, parent),
      _maxValue(other._maxValue),
      _indeterminate(other._indeterminate),
      _animating(other._animating)
{
}

QVChannelProgress::~QVChannelProgress() = default;

QVChannelBase* QVChannelProgress::clone() const
{
    // The copy has no parent, and the caller owns it.
    return new QVChannelProgress(*this, nullptr);
}

void QVChannelProgress::setMaxValue(double maximum)
{
    // Zero, negative, infinite and NaN maxima all become 100, so the stored maximum is finite and
    // above zero: 250 stays 250, -5 becomes 100.
    _maxValue = std::isfinite(maximum) && maximum > 0 ? maximum : 100;
}
