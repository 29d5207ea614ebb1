#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <cstdint>

class QVChannelDouble;

/// Fades an element in over the first frames of its span and out over the
/// last, through one node in its Opacity channel that multiplies the
/// incoming opacity by a factor from 0 to 1. The lengths and offsets count
/// scene frames and are read at time zero. An opacity near 0 counts as 1,
/// so an invisible object still fades in and out. Outside the behaviour's
/// active time the opacity is unchanged.
///
/// Subclasses that fade another channel put a QVFadeInOutCurveNode into it
/// in their didAddToNode and make it the affected channel (the factor
/// follows the affected channel's time base).
///
/// getMultiplier and the node run on any thread and only read channels.
class BH_EXPORT QVFadeInOutBehavior : public QVChannelBehavior {
public:
    static constexpr std::uint32_t kFadeInTimeID = 200;
    static constexpr std::uint32_t kFadeOutTimeID = 201;
    static constexpr std::uint32_t kStartOffsetID = 202;
    static constexpr std::uint32_t kEndOffsetID = 203;

    QVFadeInOutBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVFadeInOutBehavior(const QVFadeInOutBehavior& source, std::uint32_t copyFlags);
    ~QVFadeInOutBehavior() override;

    /// std::bad_cast unless `other` is a fade behaviour (or a subclass).
    QVFadeInOutBehavior& operator=(const QVBehavior& other) override;
    /// Elements only; anything else is left alone entirely.
    void didAddToNode(QVSceneNode* node) override;

    /// The factor at local time t, or −1 when the behaviour does not act.
    double getMultiplier(const CMTime& t) const;

    QVChannelDouble* getFadeInTimeChannel() const { return _fadeInTime; }
    QVChannelDouble* getFadeOutTimeChannel() const { return _fadeOutTime; }
    QVChannelDouble* getStartOffsetChannel() const { return _startTimeOffset; }
    QVChannelDouble* getEndOffsetChannel() const { return _endTimeOffset; }

private:
    void bindChannels();

    QVChannelDouble* _fadeInTime = nullptr;
    QVChannelDouble* _fadeOutTime = nullptr;
    QVChannelDouble* _startTimeOffset = nullptr;
    QVChannelDouble* _endTimeOffset = nullptr;
};
