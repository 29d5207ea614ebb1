#pragma once

#include <paramlink/ParamlinkExport.h>

#include <cstdint>
#include <memory>

class QVCurve;

/// The implementation record of a value channel: the prototype of its curve
/// (curve class, limits, step, default) and three values stored with it.
///
/// Records are shared: one per value-channel class, made once and kept
/// until the process ends, or one made by the application for a group of
/// channels. A channel refers to its records and never deletes them; whoever
/// makes a record keeps it alive as long as a channel uses it.
///
/// A record is immutable once made (a channel that needs other limits
/// changes its own curve), so any thread may read it.
class PL_EXPORT QVChannelImpl {
public:
    /// Takes ownership of `curvePrototype` (must not be null). The hard
    /// limits are the limits a channel made with the record starts with, and
    /// bound what setMin / setMax may ask of it later; they default to the
    /// whole double range.
    QVChannelImpl(QVCurve* curvePrototype, double defaultValue, std::uint32_t options, bool flag);
    QVChannelImpl(QVCurve* curvePrototype, double defaultValue, std::uint32_t options, bool flag,
                  double hardMin, double hardMax);
    ~QVChannelImpl();
    QVChannelImpl(const QVChannelImpl&) = delete;
    QVChannelImpl& operator=(const QVChannelImpl&) = delete;

    /// The curve every channel using the record starts from (a working copy
    /// is made for each channel).
    const QVCurve& getCurvePrototype() const { return *_curve; }
    /// The record's first value: the default value of channels using it.
    double getDefaultValue() const { return _defaultValue; }
    /// The record's second value: an option word kept for the channel
    /// classes (stored and copied, no behaviour of its own here).
    std::uint32_t getOptions() const { return _options; }
    /// The record's third value: a flag kept for the channel classes
    /// (stored and copied, no behaviour of its own here).
    bool getFlag() const { return _flag; }
    double getHardMin() const { return _hardMin; }
    double getHardMax() const { return _hardMax; }

private:
    std::unique_ptr<QVCurve> _curve;
    double _defaultValue;
    std::uint32_t _options;
    bool _flag;
    double _hardMin;
    double _hardMax;
};
