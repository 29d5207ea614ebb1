#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <cstdint>

class QVChannelEnum;
class QVChannelFolder;
class QVClassicTracker;
class QVQuenvarTracker;
class QVTracewiseTracker;
class QVTracker;

/// The base of the behaviours that own trackers: a Tracewise (point)
/// tracker and a Quenvar (dominant-motion) tracker at once, both inside the
/// method folder, and the method channel that chooses the active one (0
/// Quenvar, any other value Tracewise). The inactive tracker keeps its
/// channels and results, hidden. The behaviour runs no analysis itself: the
/// tracker controls start one on getTrackerBase.
///
/// Construction makes the channels; the concrete class finishes with
/// createTrackers (or createTrackersAndCopy) and its behaviour kind, so
/// that the trackers' folders exist before the first updateTrackerFlags.
class BH_EXPORT QVTrackerBehavior : public QVChannelBehavior {
public:
    static constexpr std::uint32_t kMethodFolderID = 200;
    static constexpr std::uint32_t kMethodID = 201;
    static constexpr std::uint32_t kQuenvarRootID = 202;
    static constexpr std::uint32_t kTracewiseRootID = 203;

    QVTrackerBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVTrackerBehavior(const QVTrackerBehavior& other, std::uint32_t copyFlags);
    ~QVTrackerBehavior() override;
    /// The channel behaviour's assignment, then (std::bad_cast unless
    /// `other` is a tracker behaviour) the method folder and channel, the
    /// Quenvar and then the Tracewise tracker.
    QVTrackerBehavior& operator=(const QVBehavior& other) override;

    /// Both trackers' cleanup (Tracewise first), then the base removal.
    void willRemove() override;
    /// Puts the active tracker's current time back.
    void willUndoLastChange() override;

    // --- Added operations, in slot order --------------------------------------------------

    /// The tracker whose tracks others read: the Tracewise one here.
    virtual QVClassicTracker* getAssociatedTracker();
    /// Shows the active tracker's folder and hides the other's.
    virtual void updateTrackerFlags();
    /// False here.
    virtual bool canRemoveTracks();

    // --- Non-virtual members --------------------------------------------------------------

    /// Both trackers of the kind inside the method folder, then
    /// updateTrackerFlags.
    void createTrackers(int kind);
    /// The same, each tracker assigned from the other behaviour's.
    void createTrackersAndCopy(int kind, const QVTrackerBehavior& other);
    /// The active tracker: Tracewise unless the method is 0.
    QVTracker* getTrackerBase() const;

    QVTracewiseTracker* getTracewiseTracker() const { return _tracewise; }
    QVQuenvarTracker* getQuenvarTracker() const { return _quenvar; }
    QVChannelFolder* getMethodFolder() const { return _methodFolder; }
    QVChannelEnum* getMethodChannel() const { return _method; }

private:
    void makeTrackers(int kind);

    QVChannelFolder* _methodFolder = nullptr;
    QVChannelEnum* _method = nullptr;
    QVTracewiseTracker* _tracewise = nullptr;
    QVQuenvarTracker* _quenvar = nullptr;
};
