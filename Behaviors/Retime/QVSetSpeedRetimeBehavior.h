#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/RetimeFunctors.h>
#include <kernwell/KWMutex.h>

#include <memory>
#include <mutex>

class QVChannelDouble;

/// Plays the object at an animatable speed, eased in from and out to full
/// speed. Its functor is rebuilt from the settings, the frame duration and
/// the behaviour's place in the object's time at the start of every
/// operation, under the behaviour's lock, which is held for every use of
/// the functor and released on every path.
class BH_EXPORT QVSetSpeedRetimeBehavior : public BHMappedRetimeBehavior<QVSetSpeedRetimeBehavior> {
public:
    static constexpr std::uint32_t kSpeedID = 200;
    static constexpr std::uint32_t kEaseInTimeID = 201;
    static constexpr std::uint32_t kEaseInCurveID = 202;
    static constexpr std::uint32_t kEaseOutTimeID = 203;
    static constexpr std::uint32_t kEaseOutCurveID = 204;

    QVSetSpeedRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The copy has its own lock and a functor on its own speed channel.
    QVSetSpeedRetimeBehavior(const QVSetSpeedRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVSetSpeedRetimeBehavior() override;

    QVSetSpeedRetimeBehavior& operator=(const QVBehavior& other) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    /// Loads the functor from the current settings and rebuilds it; the
    /// caller holds the lock.
    void rebuildSpeedCache();
    /// The functor (for tests; use under the lock only).
    Chronalg::SetSpeedFunctor& getFunctor() { return *_functor; }
    KWMutex& getLock() { return *_lock; }

    /// The ease times read at time zero, as times of the frame duration.
    CMTime getEaseInTimeValue() const;
    CMTime getEaseOutTimeValue() const;
    double getEaseInCurveValue() const;
    double getEaseOutCurveValue() const;

    QVChannelDouble* getSpeedChannel() const { return _speed; }
    QVChannelDouble* getEaseInTimeChannel() const { return _easeInTime; }
    QVChannelDouble* getEaseInCurveChannel() const { return _easeInCurve; }
    QVChannelDouble* getEaseOutTimeChannel() const { return _easeOutTime; }
    QVChannelDouble* getEaseOutCurveChannel() const { return _easeOutCurve; }

private:
    friend BHMappedRetimeBehavior;
    /// Calls use with the mapping from local to media frames of the
    /// current settings.
    template <class Use> auto withMapping(Use&& use)
    {
        std::lock_guard<KWMutex> hold(*_lock);
        rebuildSpeedCache();
        return use([this](double l) { return (*_functor)(l); });
    }
    void bindChannels();
    void setUpChannels();

    QVChannelDouble* _speed = nullptr;
    QVChannelDouble* _easeInTime = nullptr;
    QVChannelDouble* _easeInCurve = nullptr;
    QVChannelDouble* _easeOutTime = nullptr;
    QVChannelDouble* _easeOutCurve = nullptr;
    std::unique_ptr<KWMutex> _lock;
    std::unique_ptr<Chronalg::SetSpeedFunctor> _functor;
};
