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

/// Replaces random sequences of its span by a nearby frame, held: each
/// sequence of the duration's frames is flashed with a chance of the random
/// frames percentage. Equal seeds and settings give equal frames. The
/// functor is rebuilt at the start of every operation under the
/// behaviour's lock.
class BH_EXPORT QVFlashFrameRetimeBehavior : public BHMappedRetimeBehavior<QVFlashFrameRetimeBehavior> {
public:
    static constexpr std::uint32_t kRandomFramesID = 200;
    static constexpr std::uint32_t kFrameRangeID = 201;
    static constexpr std::uint32_t kDurationID = 202;
    static constexpr std::uint32_t kRandomSeedID = 203;

    /// The seed's default and value are `objectID` (the behaviour's own).
    QVFlashFrameRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The copy keeps the source's seed; it has its own lock and functor.
    QVFlashFrameRetimeBehavior(const QVFlashFrameRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVFlashFrameRetimeBehavior() override;

    QVFlashFrameRetimeBehavior& operator=(const QVBehavior& other) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    double getRandomFramesValue() const;
    double getFrameRangeValue() const;
    double getDurationValue() const;
    std::int32_t getRandomSeedValue() const;
    /// Loads the functor and rebuilds it; the caller holds the lock.
    void rebuildFlashEffect();
    KWMutex& getLock() { return *_lock; }
    QVChannelSeed* getRandomSeedChannel() const { return _seed; }
    QVChannelDouble* getRandomFramesChannel() const { return _randomFrames; }
    QVChannelDouble* getFrameRangeChannel() const { return _frameRange; }
    QVChannelDouble* getDurationChannel() const { return _duration; }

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

    QVChannelDouble* _randomFrames = nullptr;
    QVChannelDouble* _frameRange = nullptr;
    QVChannelDouble* _duration = nullptr;
    QVChannelSeed* _seed = nullptr;
    std::unique_ptr<KWMutex> _lock;
    std::unique_ptr<Chronalg::FlashFrameFunctor> _functor;
};
