/*
 * Builds a channel record around a double curve and shares one instance through getInstance.
 */
#include <Contourkit/QVChannelPositionContourImpl.h>

#include <paramlink/QVCurveDouble.h>

QVChannelPositionContourImpl::QVChannelPositionContourImpl() : QVChannelImpl(new QVCurveDouble(0), 0, 1, true) {}

QVChannelPositionContourImpl::~QVChannelPositionContourImpl() = default;

const QVChannelPositionContourImpl* QVChannelPositionContourImpl::getInstance()
{
    // Initialising a local static is thread-safe, so concurrent first calls still make one record.
    static const QVChannelPositionContourImpl* const instance = new QVChannelPositionContourImpl();
    return instance;
}
