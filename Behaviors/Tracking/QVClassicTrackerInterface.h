/*
 * Declares an abstract contract, with no data or method bodies, through which a caller edits an
 * ordered list of tracks and reads back their results. Control usually starts with a call that
 * yields a QVTrack pointer, such as addTrack, getTrack or getSelectedTracks, and passes that
 * pointer on to the position, tolerance or result calls; tracker-wide settings take no track. The
 * contract offers no lock: QVClassicTracker guards its list with the mutex from getMutex, so code
 * that walks the list while another thread may change it has to hold that mutex.
 */
#pragma once

#include "QVTrackPoint.h"

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <memory>
#include <vector>

// Forward declarations are enough here, as these types appear only behind pointers or in
// shared_ptr signatures. Code that dereferences one must include its full header.
class KWBitmap;
class QVChannelDouble;
class QVChannelPosition3D;
class QVChannelRef;
class QVSceneNode;
class QVTrack;

/// The track and tracker operations of a point tracker, as the canvas
/// controls and the interface reach them without knowing the tracker's
/// class. QVClassicTracker implements every one.
class BH_EXPORT QVClassicTrackerInterface {
public:
    // Virtual so that deleting through an interface pointer runs the derived destructor.
    // QVClassicTracker inherits QVTracker first and this class second, so the two base pointers
    // may differ in address: go from one to the other with dynamic_cast, not reinterpret_cast.
    virtual ~QVClassicTrackerInterface();

    // The class is exported and the methods below are pure virtual: a new one must be implemented
    // before a derived class can be instantiated, and adding or reordering them changes the
    // virtual table, so separately built callers need rebuilding.
    virtual QVTrack* addTrack() = 0;
    virtual QVTrack* insertTrack(QVTrack* before, QVTrack* track) = 0;
    virtual QVTrack* insertTrack(int index, QVTrack* track) = 0;
    virtual void removeTrack(QVTrack* track) = 0;
    // Overload resolution decides between pointer and index: removeTrack(0) is an exact match for
    // int and removes by index, while removeTrack(nullptr) takes the pointer form.
    virtual void removeTrack(int index) = 0;
    virtual void removeSelectedTracks() = 0;
    virtual void removeAllTracks() = 0;
    virtual int getNumberOfTracks() const = 0;
    virtual QVTrack* getTrack(int index) const = 0;
    virtual int getTrackIndex(const QVTrack* track) const = 0;
    // The vector is returned by value, so later list changes do not disturb a loop over it. Its
    // raw pointers keep no track alive, though, and one held across a removal may dangle.
    virtual std::vector<QVTrack*> getSelectedTracks() const = 0;
    virtual void removeInvalidTracks() = 0;
    virtual bool canAddTracks() const = 0;
    virtual void setTrackName(QVTrack* track, const KWString& name) = 0;
    virtual KWString getTrackName(QVTrack* track) const = 0;
    virtual void enableTrack(QVTrack* track, bool on) = 0;
    virtual void enableAllTracks(bool on) = 0;
    virtual bool isTrackEnabled(QVTrack* track) const = 0;
    virtual void selectTrack(QVTrack* track, bool on) = 0;
    virtual void selectAllTracks(bool on) = 0;
    virtual bool isTrackSelected(QVTrack* track) const = 0;
    virtual void setTrackFlag(QVTrack* track, std::uint32_t bits) = 0;
    virtual void resetTrackFlag(QVTrack* track, std::uint32_t bits) = 0;
    virtual std::uint32_t getTrackFlags(QVTrack* track) const = 0;
    // p is a non-const reference, so the caller must pass a variable, not a temporary, and should
    // not count on it being unchanged afterwards. setTrackSearchPosition takes a const reference
    // instead.
    virtual void setTrackPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert,
                                  bool asDefault) = 0;
    virtual void setTrackDefaultPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert) = 0;
    virtual KWVector2<double> getTrackPosition(QVTrack* track, const CMTime& t) const = 0;
    virtual KWVector2<double> getTrackPatternPosition(QVTrack* track, const CMTime& t) const = 0;
    virtual void setTrackSearchPosition(QVTrack* track, const CMTime& t, const KWVector2<double>& p) = 0;
    virtual KWVector2<double> getTrackSearchPosition(QVTrack* track, const CMTime& t) const = 0;
    virtual KWRect<double> getTrackPatternRect(QVTrack* track, const CMTime& t) const = 0;
    virtual void setTrackPatternSize(QVTrack* track, const CMTime& t, std::int32_t size) = 0;
    virtual std::int32_t getTrackPatternSize(QVTrack* track, const CMTime& t) const = 0;
    virtual void setTrackMotionVector(QVTrack* track, const CMTime& t, const KWVector2<double>& v) = 0;
    virtual KWVector2<double> getTrackMotionVector(QVTrack* track, const CMTime& t) const = 0;
    virtual KWRect<double> getTrackSearchRect(QVTrack* track, const CMTime& t) const = 0;
    // Takes no separate time at which the value applies, unlike the position, pattern size and
    // motion vector calls: a caller sees one reference time per track. The tolerances, behaviors,
    // color and state below work the same way.
    virtual void setTrackReferenceTime(QVTrack* track, const CMTime& t) = 0;
    virtual CMTime getTrackReferenceTime(QVTrack* track) const = 0;
    virtual void setTrackReferenceTolerance(QVTrack* track, double percent) = 0;
    virtual double getTrackReferenceTolerance(QVTrack* track) const = 0;
    virtual void setTrackFailureTolerance(QVTrack* track, double percent) = 0;
    virtual double getTrackFailureTolerance(QVTrack* track) const = 0;
    // The setter takes an unsigned value but the getter returns a signed one, so comparing the two
    // directly mixes signedness. The failure behavior, state and autozoom pairs share this.
    virtual void setTrackReferenceBehavior(QVTrack* track, std::uint32_t behavior) = 0;
    virtual std::int32_t getTrackReferenceBehavior(QVTrack* track) const = 0;
    virtual void setTrackFailureBehavior(QVTrack* track, std::uint32_t behavior) = 0;
    virtual std::int32_t getTrackFailureBehavior(QVTrack* track) const = 0;
    virtual void setTrackColor(QVTrack* track, const KWColor& color) = 0;
    virtual KWColor getTrackColor(QVTrack* track) const = 0;
    virtual void setTrackState(QVTrack* track, std::uint32_t state) = 0;
    virtual std::int32_t getTrackState(QVTrack* track) const = 0;
    virtual QVChannelPosition3D* getTrackResultChan(QVTrack* track) const = 0;
    virtual QVChannelPosition3D* getTrackResultOffsetChan(QVTrack* track) const = 0;
    virtual QVChannelDouble* getTrackResultScoreChan(QVTrack* track) const = 0;
    /// A new reference (the caller deletes it).
    virtual QVChannelRef* getTrackResultRef(QVTrack* track) const = 0;
    virtual void setTrackResultPosition(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert) = 0;
    virtual void setTrackResultOffset(QVTrack* track, const CMTime& t, KWVector2<double>& p, bool convert) = 0;
    virtual std::shared_ptr<KWBitmap> getTrackPatternBitmap(QVTrack* track, const CMTime& t, double dx,
                                                            double dy) = 0;
    // rect and position are non-const references: pass variables, and keep copies if the original
    // values are needed after the call.
    virtual std::shared_ptr<KWBitmap> getTrackSearchBitmap(QVTrack* track, const CMTime& t, KWRect<double>& rect,
                                                           KWVector2<double>& position, bool imageCoordinates,
                                                           bool grow, bool usePattern) = 0;
    virtual bool getTrackFailPoint(QVTrack* track, CMTime* time, double* x, double* y) const = 0;
    virtual void setTrackerCurrentTime(const CMTime& t) = 0;
    virtual CMTime getTrackerCurrentTime() const = 0;
    virtual CMTime getTrackerInitialTime() const = 0;
    virtual void setTrackerSource(QVSceneNode* node) = 0;
    virtual QVSceneNode* getTrackerSource() const = 0;
    // Tracker-wide, and easily confused with setTrackReferenceBehavior, which takes a track.
    // QVClassicTracker's validateTracker requires a known value here.
    virtual void setTrackerReferenceBehavior(std::uint32_t behavior) = 0;
    virtual std::int32_t getTrackerReferenceBehavior() const = 0;
    virtual void setTrackerAutozoom(std::uint32_t zoom) = 0;
    virtual std::int32_t getTrackerAutozoom() const = 0;
    // Set in frames but read back as a CMTime, so the getter's result must be converted to frames
    // before it can be passed in again.
    virtual void setTrackerAutozoomTimeOffset(double frames) = 0;
    virtual CMTime getTrackerAutozoomTimeOffset() const = 0;
    virtual void setTrackerAutozoomMode(std::uint32_t mode) = 0;
    virtual std::int32_t getTrackerAutozoomMode() const = 0;
    virtual KWHash128 getTrackerHash() = 0;
    virtual void setTrackerHints(const CMTime& t) = 0;
    // Not const, like getTrackerHash, so neither can be called through a const interface pointer.
    virtual std::vector<QVTrackPoint> getTrackerHints(const CMTime& t) = 0;
    virtual void setupTracksWithHints(const CMTime& t) = 0;
    virtual KWVector2<double> getScaleFromPoints(const KWVector2<double>& a, const KWVector2<double>& b,
                                                 const KWVector2<double>& c, const KWVector2<double>& d) const = 0;
    virtual double getRotationFromPoints(const KWVector2<double>& a, const KWVector2<double>& b,
                                         const KWVector2<double>& c, const KWVector2<double>& d) const = 0;
};
