#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/RetimeFunctors.h>
#include <kernwell/KWMutex.h>

#include <cstdint>
#include <memory>
#include <mutex>

class QVChannelDouble;
class QVChannelSeed;

/// Freezes random runs of frames over its span: runs of 1 up to the
/// duration range frames, each frozen on its first frame with a chance of
/// the stutter amount. Equal seeds and settings give equal frames. The
/// functor is rebuilt at the start of every operation under the
/// behaviour's lock.
class BH_EXPORT QVStutterRetimeBehavior : public BHMappedRetimeBehavior<QVStutterRetimeBehavior> {
public:
    static constexpr std::uint32_t kStutterAmountID = 200;
    static constexpr std::uint32_t kDurationRangeID = 201;
    static constexpr std::uint32_t kRandomSeedID = 202;

    /// The seed's default and value are `objectID` (the behaviour's own).
    QVStutterRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The copy keeps the source's seed; it has its own lock and functor.
    QVStutterRetimeBehavior(const QVStutterRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVStutterRetimeBehavior() override;

    QVStutterRetimeBehavior& operator=(const QVBehavior& other) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    double getStutterAmountValue() const;
    double getDurationRangeValue() const;
    std::int32_t getRandomSeedValue() const;
    /// Loads the functor and rebuilds it; the caller holds the lock.
    void rebuildStutterEffect();
    /// The functor's media frame at local frame l, without the lock and
    /// without rebuilding: only while no other request can run.
    double stutter(double l);
    KWMutex& getLock() { return *_lock; }
    QVChannelSeed* getRandomSeedChannel() const { return _seed; }
    QVChannelDouble* getStutterAmountChannel() const { return _amount; }
    QVChannelDouble* getDurationRangeChannel() const { return _range; }

private:
    friend BHMappedRetimeBehavior;
    /// Calls use with the mapping from local to media frames of the
    /// current settings.
    template <class Use> auto withMapping(Use&& use)
    {
        std::lock_guard<KWMutex> hold(*_lock);
        rebuild();
        return use([this](double l) { return (*_functor)(l); });
    }
    void bindChannels();
    void rebuild();

    QVChannelDouble* _amount = nullptr;
    QVChannelDouble* _range = nullptr;
    QVChannelSeed* _seed = nullptr;
    std::unique_ptr<KWMutex> _lock;
    std::unique_ptr<Chronalg::StutterFunctor> _functor;
};
