#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <atomic>
#include <cstdint>
#include <memory>

class QVChanSceneNodeRef;
class QVChannelBase;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelUint32;
class QVSceneNode;
class QVTrackerAppSpecific;

/// The base of every tracker: analyses the frames of one source image
/// object and stores what it finds as channels under its root folder
/// ("Tracker Module Root"), which lives in a folder of the owning behaviour.
/// Owns the application glue through which it reaches the application, a
/// stopped flag and the analysis range of the current session.
///
/// A session: beginTrackingSession (ends with the glue's init, which starts
/// the playback that drives it), track once per frame shown, isStopped
/// between frames, endTrackingSession when playback pauses. stop may come at
/// any time.
///
/// Tracker coordinates: origin at the centre of the source image, y upward,
/// one unit per source pixel; image coordinates convert by x − w/2, h/2 − y.
class BH_EXPORT QVTracker {
public:
    static constexpr std::uint32_t kAnalysisFrameID = 4;
    static constexpr std::uint32_t kTypeID = 2;
    static constexpr std::uint32_t kSourceID = 3;

    /// The root folder (ID `rootID`) in `parent`, then its three channels.
    /// With `noGlue` 0 the tracker gets a new QVTrackerPlexaSpecific.
    QVTracker(QVChannelFolder* parent, int noGlue, std::uint32_t rootID);
    /// Copies the other's root folder and channels into `parent`; a new glue
    /// of its own; stopped.
    QVTracker(const QVTracker& other, QVChannelFolder* parent);
    virtual ~QVTracker();
    virtual QVTracker& operator=(const QVTracker& other);

    virtual void updateChannelFlags();
    virtual void setTrackerSource(QVSceneNode* node);
    virtual QVSceneNode* getTrackerSource() const;
    virtual void track(const CMTime& time) = 0;
    virtual void stop();
    virtual bool beginTrackingSession(const CMTime& time) = 0;
    virtual void endTrackingSession(const CMTime& time) = 0;
    virtual bool isStopped() const;
    virtual bool timeSucceeded(const CMTime& time) const;
    virtual void setTrackerCurrentTime(const CMTime& time);
    /// The analysis-frame channel's value at `time`, in seconds, as a time
    /// of timescale 262144.
    virtual CMTime getAnalysisTime(const CMTime& time) const;
    virtual void setForward(bool forward);
    virtual bool isForward() const;
    /// The tracker time range into `range`; true when it is longer than one
    /// frame. False without a source (range untouched).
    virtual bool validateTracker(KWTimeRange& range, const CMTime& time) const;

    /// The glue's cleanup, when there is a glue.
    void cleanup();
    /// The span an analysis may cover: the later of the source's and the
    /// owner's starts to the earlier of their ends, the end clamped to the
    /// scene's time range and play range.
    KWTimeRange getTrackerTimeRange() const;

    /// While a project is read with this on, a child the root folder lacks
    /// is asked of makeChildForReading before the folder skips it.
    void setMakesChildrenWhileReading(bool on) { _makesChildrenWhileReading = on; }
    bool makesChildrenWhileReading() const { return _makesChildrenWhileReading; }
    /// The root folder's missing child `id` while a project is read: none
    /// here.
    virtual QVChannelBase* makeChildForReading(std::uint32_t id);

    QVChannelFolder* getRootFolder() const { return _root; }
    QVChannelUint32* getAnalysisFrameChannel() const { return _analysisFrame; }
    QVChannelEnum* getTypeChannel() const { return _type; }
    QVChanSceneNodeRef* getSourceChannel() const { return _source; }
    QVTrackerAppSpecific* getGlue() const { return _glue.get(); }
    /// Replaces the glue (a test double, or a driver of its own).
    void setGlue(std::unique_ptr<QVTrackerAppSpecific> glue);
    /// The behaviour kind, from the type channel at time zero.
    int getKind() const;
    /// The frame duration of the source's scene (zero without one).
    CMTime getFrameDuration() const;
    const KWTimeRange& getAnalysisRange() const { return _analysisRange; }
    /// Where the last session asked the glue to start playing.
    const CMTime& getPlaybackStart() const { return _playbackStart; }

protected:
    void setStopped(bool stopped) { _stopped.store(stopped); }
    /// The glue's init, which starts the playback that drives the session.
    void startPlayback(const CMTime& time, bool forward);

    std::unique_ptr<QVTrackerAppSpecific> _glue;
    std::atomic<bool> _stopped{true};
    KWTimeRange _analysisRange{kCMTimeZero, kCMTimeZero};
    CMTime _playbackStart = kCMTimeZero;

private:
    bool _makesChildrenWhileReading = false;
    void makeChannels();

    QVChannelFolder* _root = nullptr;
    QVChannelUint32* _analysisFrame = nullptr;
    QVChannelEnum* _type = nullptr;
    QVChanSceneNodeRef* _source = nullptr;
};
