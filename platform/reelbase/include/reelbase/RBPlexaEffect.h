#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <string>
#include <vector>

class QVScene;
class RBAnchoredObject;

/// The editing application's controller of the effect's clip in its viewer.
/// Host object.
class RB_EXPORT RBEffectController {
public:
    virtual ~RBEffectController();
    /// Where the application's play head stands, in the component's time;
    /// zero here.
    virtual CMTime currentMediaTime() const;
};

/// Posted on the default notification centre, with the control as its
/// object, when a plug-in's onscreen control inside the editing application
/// changes its cursor: the application shows it.
inline constexpr char RBOSCCursorChangedNotification[] = "RBOSCCursorChangedNotification";

/// The editing application's change controller: each change of one of an
/// effect's channels is announced (will, did) and is one undoable action of
/// the application on the effect's timeline object, opened with
/// beginChannelChanges and closed with endChannelChanges, unless the plug-in
/// holds an undo group open over several channels (beginChannelChange and
/// endChannelChange per channel). Host object; nothing here.
class RB_EXPORT RBChangeController {
public:
    virtual ~RBChangeController();
    /// `object`: the timeline object the effect's stack is applied to (null
    /// when none).
    virtual void beginChannelChanges(const std::string& actionName, const RBAnchoredObject* object);
    virtual void willSetChannel(std::uint32_t channelID, bool flagsOnly);
    virtual void didSetChannel(std::uint32_t channelID, bool flagsOnly);
    virtual void endChannelChanges(const std::string& actionName, const RBAnchoredObject* object);
    virtual void beginChannelChange(std::uint32_t channelID, const std::string& actionName);
    /// False with the reason in `error` when the change cannot be ended.
    virtual bool endChannelChange(std::uint32_t channelID, std::string& error);
};

/// The host editing application's effect that shows a hosted template.
/// Host object: the engine never owns one.
class RB_EXPORT RBPlexaEffect {
public:
    virtual ~RBPlexaEffect();
    /// The host component's time of a template time.
    virtual CMTime componentTimeFromPlexaTime(const CMTime& time) const = 0;
    /// The template time of a host component time, not clamped to the
    /// effect's range (the inverse of componentTimeFromPlexaTime); the time
    /// itself here.
    virtual CMTime unclampedPlexaTimeFromComponentTime(const CMTime& time) const;
    /// The same and, in `ratio` when not null, the template time per
    /// component time there: the one-argument answer and a ratio of 1 here.
    virtual CMTime unclampedPlexaTimeAndRatioFromComponentTime(const CMTime& time, CMTime* ratio) const;
    /// The same, kept within the effect's range by the application; the
    /// unclamped time here.
    virtual CMTime plexaTimeFromComponentTime(const CMTime& time) const;
    /// The effect's controller in the application's viewer; null when it
    /// has none (here).
    virtual RBEffectController* effectController() const;
    /// The timeline object the effect's stack is applied to; null when none
    /// (here).
    virtual RBAnchoredObject* effectStackAnchoredObject() const;
    /// The engine scene the effect shows (the hosted template's); null when
    /// none (here).
    virtual QVScene* scene() const;
    /// The effect's index in its effect stack's order of evaluation (the
    /// stack's `evaluationIndexForEffect:` of this effect): the count of the
    /// stack's effects evaluated before it. INT64_MAX when the effect is in
    /// no stack (here).
    virtual std::int64_t evaluationIndexForEffect() const;
    /// The pixel layout the effect processes in for the host's working space
    /// `workingSpace` (RBPixelFormat); 8-bit RGBA here.
    virtual int processingFormat(int workingSpace) const;

    // The locks that keep the engine's reads and writes of a hosted plug-in
    // effect's parameters apart from the application's own, and the timing
    // operation that brackets a parameter write so the application maps the
    // engine's time onto its clip. Nothing here.
    virtual void readLock();
    virtual void readUnlock();
    virtual void writeLock();
    virtual void writeUnlock();
    /// Starts the timing operation of a write to channel `channelID` at
    /// `time`; 0 when the application needs none (here).
    virtual std::uintptr_t beginTimingOperation(const CMTime& time, std::uint32_t channelID);
    /// Ends a token beginTimingOperation gave (not called for 0).
    virtual void endTimingOperation(std::uintptr_t token);

    /// The application's change controller of the effect's changes; null
    /// when there is none (here).
    virtual RBChangeController* changeController() const;

    // A change of whole template objects (a text style preset dropped on
    // the effect's text layers): one undo group of the application over the
    // objects (the engine's object IDs, 0 for an entry that is no editable
    // text) named by the description, the change announced (will, did)
    // inside it. Nothing here.
    virtual void beginUndoGroupWithObjects(const std::vector<std::uint32_t>& objectIDs, const std::string& description);
    virtual void willSetObject();
    virtual void didSetObject();
    virtual void endUndoGroup();
    /// The application counts the template's 3D text objects anew (its
    /// graphics-memory budget follows the count). Nothing here.
    virtual void resyncCountOf3DObjects();
    /// The plug-in `displayName` of the effect keeps failing and is switched
    /// off (called under the write lock). Nothing here.
    virtual void disableMisbehavingPlugin(const std::string& displayName);
    /// Posts the application's notification `name` about channel
    /// `channelID` of the effect (0: the effect as a whole) to the effect's
    /// observers and up its effect stack, its parents not told. Nothing
    /// here.
    virtual void postNotification(const std::string& name, std::uint32_t channelID);
};

/// The notification that a channel of a hosted effect changed (its flags).
RB_EXPORT extern const char* const RBChannelChangedNotification;
/// The notification that the channels an effect stack shows changed.
RB_EXPORT extern const char* const RBEffectsDisplayedChannelsChangedNotification;

/// The undo action name the application gives a change made by `method`
/// (a method's name as text) when no other name is given.
RB_EXPORT std::string RBDefaultActionName(const char* method);
/// Tells the application that channel `channelID` of `effect` changed.
RB_EXPORT void RBPostChannelChangedNotification(RBPlexaEffect* effect, std::uint32_t channelID);

/// Holds the read or the write lock of a hosted effect for a scope; nothing
/// for a null effect. The application's lock is not recursive (a second read
/// on one thread waits behind a waiting writer, for good): a read asked for
/// on a thread that already holds the effect's read or write lock through
/// one of these takes nothing and rides on the outer hold.
class RB_EXPORT RBPlexaEffectLock {
public:
    RBPlexaEffectLock(RBPlexaEffect* effect, bool write);
    ~RBPlexaEffectLock();
    RBPlexaEffectLock(const RBPlexaEffectLock&) = delete;
    RBPlexaEffectLock& operator=(const RBPlexaEffectLock&) = delete;

    /// Whether the calling thread holds `effect`'s read or write lock
    /// through one of these.
    static bool isHeldByThisThread(const RBPlexaEffect* effect);

private:
    RBPlexaEffect* _effect;
    bool _write;
    /// Whether this scope took the application's lock itself.
    bool _taken = false;
};

/// A timing operation for a scope (none for a null effect or a 0 token).
class RBPlexaEffectTiming {
public:
    RBPlexaEffectTiming(RBPlexaEffect* effect, const CMTime& time, std::uint32_t channelID)
        : _effect(effect), _token(effect ? effect->beginTimingOperation(time, channelID) : 0)
    {
    }
    ~RBPlexaEffectTiming()
    {
        if (_effect && _token)
            _effect->endTimingOperation(_token);
    }
    RBPlexaEffectTiming(const RBPlexaEffectTiming&) = delete;
    RBPlexaEffectTiming& operator=(const RBPlexaEffectTiming&) = delete;

private:
    RBPlexaEffect* _effect;
    std::uintptr_t _token;
};
