#include <paramlink/QVChannelImpl.h>

#include <paramlink/QVCurve.h>

#include <kernwell/KWException.h>

#include <limits>

QVChannelImpl::QVChannelImpl(QVCurve* curvePrototype, double defaultValue, std::uint32_t options, bool flag)
    : QVChannelImpl(curvePrototype, defaultValue, options, flag, -std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max())
{
}

QVChannelImpl::QVChannelImpl(QVCurve* curvePrototype, double defaultValue, std::uint32_t options, bool flag,
                             double hardMin, double hardMax)
    : _curve(curvePrototype), _defaultValue(defaultValue), _options(options), _flag(flag), _hardMin(hardMin),
      _hardMax(hardMax)
{
    // Every channel using the record copies this curve; a record without one
    // would crash every channel made from it later, far from the cause.
    if (_curve == nullptr)
        throw_KWNullPointerException(false);
}

QVChannelImpl::~QVChannelImpl() = default;
