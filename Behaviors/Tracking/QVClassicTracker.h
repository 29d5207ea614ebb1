#pragma once

#include "QVClassicTrackerInterface.h"
#include "QVTracker.h"

#include <Behaviors/BehaviorsExport.h>

#include <kernwell/KWMutex.h>

#include <memory>
#include <vector>

class QVChannelBool;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelUint32;

/// The point tracker: an ordered list of tracks with the tracker-wide
/// settings (direction, global reference behaviour, offset mode, the
/// magnifier's zoom, mode and frame offset, the hints' count and radius),
/// the analysis session over them and the images and hints the interface
/// shows. The per-frame match is a hook (solveTrack); derived trackers
/// replace it or the whole per-frame step.
///
/// The mutex (recursive) is the lock of the track list: the operations that
/// add, insert or remove tracks take it, and so do interface code that walks
/// the list and the solves on render threads that read the tracks (a
/// preview may render the scene while the list changes).
class BH_EXPORT QVClassicTracker : public QVTracker, public QVClassicTrackerInterface {
public:
    static constexpr std::uint32_t kGlobalReferenceBehaviorID = 100;
    static constexpr std::uint32_t kDisplayFolderID = 101;
    static constexpr std::uint32_t kAutoZoomID = 102;
    static constexpr std::uint32_t kAutoZoomModeID = 103;
    static constexpr std::uint32_t kAutoZoomFrameOffsetID = 104;
    static constexpr std::uint32_t kNumberOfHintsID = 105;
    static constexpr std::uint32_t kHintRadiusID = 106;
    static constexpr std::uint32_t kDirectionID = 108;
    static constexpr std::uint32_t kOffsetID = 109;

    /// The tracker with the channels, an empty list and then the default
    /// tracks of the behaviour kind.
    QVClassicTracker(QVChannelFolder* parent, int noGlue, std::uint32_t rootID, int kind);
    QVClassicTracker(const QVClassicTracker& other, QVChannelFolder* parent);
    ~QVClassicTracker() override;
    /// From another classic tracker (a std::bad_cast otherwise).
    QVTracker& operator=(const QVTracker& other) override;
    QVClassicTracker& operator=(const QVClassicTracker& other);

    void updateChannelFlags() override;
    void track(const CMTime& time) override;
    bool beginTrackingSession(const CMTime& time) override;
    void endTrackingSession(const CMTime& time) override;
    void setForward(bool forward) override;
    bool isForward() const override;

    /// While reading: a track folder of a higher ID than the last track's is
    /// made as a placeholder track (status 6) of that ID, so that the file's
    /// channels have a place; a parseEnd removes those left unfilled.
    QVChannelBase* makeChildForReading(std::uint32_t id) override;
    QVTrack* addTrack() override;
    QVTrack* insertTrack(QVTrack* before, QVTrack* track) override;
    QVTrack* insertTrack(int index, QVTrack* track) override;
    void removeTrack(QVTrack* track) override;
    void removeTrack(int index) override;
    void removeSelectedTracks() override;
    void removeAllTracks() override;
    int getNumberOfTracks() const override;
    QVTrack* getTrack(int index) const override;
    int getTrackIndex(const QVTrack* track) const override;
    std::vector<QVTrack*> getSelectedTracks() const override;
    void removeInvalidTracks() override;
    bool canAddTracks() const override;
    void setTrackName(QVTrack* track, const KWString& name) override;
    KWString getTrackName(QVTrack* track) const override;
    void enableTrack(QVTrack* track, bool on) override;
    void enableAllTracks(bool on) override;
    bool isTrackEnabled(QVTrack* track) const override;
    void selectTrack(QVTrack* track, bool on) override;
    void selectAllTracks(bool on) override;
    bool isTrackSelected(QVTrack* track) const override;
    void setTrackFlag(QVTrack* track, std::uint32_t bits) override;
    void resetTrackFlag(QVTrack* track, std::uint32_t bits) override;
    std::uint32_t getTrackFlags(QVTrack* track) const override;
    void setTrackPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert,
                                  bool asDefault) override;
    void setTrackDefaultPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert) override;
    KWVector2<double> getTrackPosition(QVTrack* track, const CMTime& t) const override;
    KWVector2<double> getTrackPatternPosition(QVTrack* track, const CMTime& t) const override;
    void setTrackSearchPosition(QVTrack* track, const CMTime& t, const KWVector2<double>& p) override;
    KWVector2<double> getTrackSearchPosition(QVTrack* track, const CMTime& t) const override;
    KWRect<double> getTrackPatternRect(QVTrack* track, const CMTime& t) const override;
    void setTrackPatternSize(QVTrack* track, const CMTime& t, std::int32_t size) override;
    std::int32_t getTrackPatternSize(QVTrack* track, const CMTime& t) const override;
    void setTrackMotionVector(QVTrack* track, const CMTime& t, const KWVector2<double>& v) override;
    KWVector2<double> getTrackMotionVector(QVTrack* track, const CMTime& t) const override;
    KWRect<double> getTrackSearchRect(QVTrack* track, const CMTime& t) const override;
    void setTrackReferenceTime(QVTrack* track, const CMTime& t) override;
    CMTime getTrackReferenceTime(QVTrack* track) const override;
    void setTrackReferenceTolerance(QVTrack* track, double percent) override;
    double getTrackReferenceTolerance(QVTrack* track) const override;
    void setTrackFailureTolerance(QVTrack* track, double percent) override;
    double getTrackFailureTolerance(QVTrack* track) const override;
    void setTrackReferenceBehavior(QVTrack* track, std::uint32_t behavior) override;
    std::int32_t getTrackReferenceBehavior(QVTrack* track) const override;
    void setTrackFailureBehavior(QVTrack* track, std::uint32_t behavior) override;
    std::int32_t getTrackFailureBehavior(QVTrack* track) const override;
    void setTrackColor(QVTrack* track, const KWColor& color) override;
    KWColor getTrackColor(QVTrack* track) const override;
    void setTrackState(QVTrack* track, std::uint32_t state) override;
    std::int32_t getTrackState(QVTrack* track) const override;
    QVChannelPosition3D* getTrackResultChan(QVTrack* track) const override;
    QVChannelPosition3D* getTrackResultOffsetChan(QVTrack* track) const override;
    QVChannelDouble* getTrackResultScoreChan(QVTrack* track) const override;
    QVChannelRef* getTrackResultRef(QVTrack* track) const override;
    void setTrackResultPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert) override;
    void setTrackResultOffset(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert) override;
    std::shared_ptr<KWBitmap> getTrackPatternBitmap(QVTrack* track, const CMTime& t, double dx,
                                                            double dy) override;
    std::shared_ptr<KWBitmap> getTrackSearchBitmap(QVTrack* track, const CMTime& t, KWRect<double>& rect,
                                                           KWVector2<double>& position, bool imageCoordinates,
                                                           bool grow, bool usePattern) override;
    bool getTrackFailPoint(QVTrack* track, CMTime* time, double* x, double* y) const override;
    void setTrackerCurrentTime(const CMTime& t) override;
    CMTime getTrackerCurrentTime() const override;
    CMTime getTrackerInitialTime() const override;
    void setTrackerSource(QVSceneNode* node) override;
    QVSceneNode* getTrackerSource() const override;
    void setTrackerReferenceBehavior(std::uint32_t behavior) override;
    std::int32_t getTrackerReferenceBehavior() const override;
    void setTrackerAutozoom(std::uint32_t zoom) override;
    std::int32_t getTrackerAutozoom() const override;
    void setTrackerAutozoomTimeOffset(double frames) override;
    CMTime getTrackerAutozoomTimeOffset() const override;
    void setTrackerAutozoomMode(std::uint32_t mode) override;
    std::int32_t getTrackerAutozoomMode() const override;
    KWHash128 getTrackerHash() override;
    void setTrackerHints(const CMTime& t) override;
    std::vector<QVTrackPoint> getTrackerHints(const CMTime& t) override;
    void setupTracksWithHints(const CMTime& t) override;
    KWVector2<double> getScaleFromPoints(const KWVector2<double>& a, const KWVector2<double>& b,
                                                 const KWVector2<double>& c, const KWVector2<double>& d) const override;
    double getRotationFromPoints(const KWVector2<double>& a, const KWVector2<double>& b,
                                         const KWVector2<double>& c, const KWVector2<double>& d) const override;

    using QVTracker::timeSucceeded;
    using QVTracker::validateTracker;
    /// False when some track's fail point is at t.
    virtual bool timeSucceeded(CMTime t);
    /// The base check, at least one taking-part track, a known global
    /// reference behaviour and valid tracks (an invalid one gets status 1);
    /// a time outside the range moves to its start (forward) or last frame.
    virtual bool validateTracker(KWTimeRange& range, CMTime& time);
    /// The match of a track in the current frame; the default point here.
    virtual QVTrackPoint solveTrack(QVTrack* track);

    bool shouldTrack(const CMTime& t, const KWTimeRange& range) const;
    bool update(QVTrack* track, QVTrackPoint& point);
    QVTrackPoint predict(QVTrack* track, const QVTrackPoint& point) const;
    bool shouldPredict() const;
    int getCurrentNumberOfTracksInSession() const;
    int getTotalNumberOfTracksInSession() const;
    /// Enabled and without channel flag 0x2.
    bool takesPart(const QVTrack* track) const;
    std::int32_t getLastTrackID() const;
    CMTime getPreviousTrackedTime() const { return _previousTime; }
    void setPreviousTrackedTime(const CMTime& t) { _previousTime = t; }
    /// Fills `destination` (RGBA-ordered bytes of `rect`'s size) from the
    /// ARGB `source` in the magnifier's display mode.
    void processImage(const unsigned char* source, unsigned char* destination, const KWRect<double>& rect) const;
    KWMutex& getMutex() { return *_mutex; }
    const std::vector<QVTrack*>& getTracks() const { return _tracks; }
    QVChannelBool* getOffsetChannel() const { return _offset; }
    QVChannelBool* getDirectionChannel() const { return _direction; }
    QVChannelUint32* getNumberOfHintsChannel() const { return _numberOfHints; }
    QVChannelUint32* getHintRadiusChannel() const { return _hintRadius; }
    /// Image coordinates of the source at t into tracker coordinates.
    KWVector2<double> imageToTracker(const CMTime& t, const KWVector2<double>& p) const;
    /// The root folder's time offset.
    CMTime getRootOffset() const;
    /// Computes the hints as often as asked (tests).
    int hintComputations() const { return _hintComputations; }

protected:
    /// Appends, inserts and removes without the library entries of derived
    /// trackers.
    QVTrack* appendNewTrack();

    std::vector<QVTrack*> _tracks;
    CMTime _currentTime = kCMTimeZero;
    CMTime _previousTime = kCMTimeZero;

private:
    void makeChannels();
    void bindChannels();
    void makeDefaultTracks(int kind);
    std::shared_ptr<KWBitmap> copyVisible(const CMTime& t, const KWRect<double>& q, bool toRGBA, KWRect<double>* wh);

    std::unique_ptr<KWMutex> _mutex;
    QVChannelEnum* _globalReference = nullptr;
    QVChannelBool* _direction = nullptr;
    QVChannelBool* _offset = nullptr;
    QVChannelFolder* _display = nullptr;
    QVChannelEnum* _autoZoom = nullptr;
    QVChannelEnum* _autoZoomMode = nullptr;
    QVChannelUint32* _autoZoomFrameOffset = nullptr;
    QVChannelUint32* _numberOfHints = nullptr;
    QVChannelUint32* _hintRadius = nullptr;
    std::vector<QVTrackPoint> _hints;
    CMTime _hintsTime = kCMTimeNegativeInfinity;
    QVSceneNode* _hintsSource = nullptr;
    int _hintComputations = 0;
};
