#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/IntervalSet.h>
#include <paramlink/QVChannelDouble.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVChannelFactory;

/// The retime-frame channel of a timed object: its value at each local time
/// is the media frame shown then, counted from 1. Time remapping animates
/// it and the retime behaviours rewrite it through their curve nodes.
///
/// Every channel of the class keeps the no-behaviours flag (0x100): the
/// parameter behaviours stay off it (retime behaviours attach directly).
class QV_EXPORT QVChannelRetimeFrame : public QVChannelDouble {
public:
    static constexpr std::uint64_t kRetimeFrameFlag = 0x100;

    /// The double channel with the default, appended to `parent` unless it
    /// is null, made by the retime-frame factory.
    QVChannelRetimeFrame(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                         std::uint64_t flags);
    /// Made by a factory: no parent folder.
    QVChannelRetimeFrame(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelRetimeFrame(const QVChannelRetimeFrame& other, QVChannelFolder* parent);
    ~QVChannelRetimeFrame() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// Adds to `out` the values (media frame positions) the channel takes
    /// over the local frames [first, end) of `frameDuration`.
    void getOutputValues(double first, double end, const CMTime& frameDuration,
                         Chronalg::IntervalSet<double>& out);

protected:
    /// The file's flags, with the no-behaviours flag kept (files written
    /// before the class existed do not carry it).
    void readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element) override;
};

/// The factory singletons of the two retiming channel classes.
QV_EXPORT QVChannelFactory* getQVChannelRetimeFrame_FactoryBase();
QV_EXPORT QVChannelFactory* getQVChannelEnumRetime_FactoryBase();
