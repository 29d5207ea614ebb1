#pragma once

#include <splinery/QVCurveEditorInterfaces.h>
#include <splinery/SplineryExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <vector>

class QVChannel;
class QVChannelBase;
class QVChannelObjectRootBase;
class QVCurveEditorView;
class QVCurveSelectionList;
class QVCurveSet;

/// What the curve editor asks of the application: the document's time and
/// selection, its undo records and notifications. The application gives the
/// editor one before its sets are made; every answer here is the "no
/// document" one.
class SP_EXPORT QVCurveEditorAppDelegate {
public:
    virtual ~QVCurveEditorAppDelegate();

    // --- Document and time ----------------------------------------------------------------
    virtual bool hasDocument() const { return false; }
    virtual CMTime currentTime() const { return kCMTimeZero; }
    virtual void setCurrentTime(const CMTime& /*time*/) {}
    /// Whether the document is playing (never here).
    virtual bool isPlaying() const { return false; }
    /// Stops the document's pending renders before an edit.
    virtual void abort() {}
    /// The number of the first frame shown (0 here), the document's start
    /// timecode (0) and its version number (0).
    virtual unsigned firstFrameNumber() const { return 0; }
    virtual unsigned startTimecode() const { return 0; }
    virtual double version() const { return 0; }
    /// The editor runs inside this application.
    virtual bool isPlexa() const { return true; }
    /// Told around a change of a channel and of its value; the application
    /// need do nothing (its undo captures watch the channels already).
    virtual void willChangeChannel(QVChannel& /*channel*/) {}
    virtual void didChangeChannel(QVChannel& /*channel*/) {}
    virtual void willSetChannelValue(QVChannel& /*channel*/) {}
    virtual void didSetChannelValue(QVChannel& /*channel*/) {}
    /// The scene's frame duration (1/30 s without a document).
    virtual CMTime getFrameDuration() const { return CMTimeMake(1, 30); }
    virtual KWTimeRange getSceneRange() const { return KWTimeRange(); }
    virtual KWTimeRange getPlayRange() const { return getSceneRange(); }
    /// The time the editor shows (0 to 10 s here) and the step of typed or
    /// nudged times (1/30 s here).
    virtual KWTimeRange displayRange() const { return KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)); }
    virtual CMTime secondsPerTextStep() const { return CMTimeMake(1, 30); }
    /// Whether typed times are frames (true here) or, as the document shows
    /// timecode, times in seconds.
    virtual bool shouldDisplayTimeAsFrames() const { return true; }
    /// The local time of a channel at a scene time (its object's offset).
    virtual CMTime sceneToChannelTime(const QVChannel& /*channel*/, const CMTime& time) const { return time; }
    virtual CMTime channelToSceneTime(const QVChannel& /*channel*/, const CMTime& time) const { return time; }

    // --- Selection ------------------------------------------------------------------------
    /// The animatable channels of the selected objects, in outline order.
    virtual std::vector<QVChannel*> channelsOfSelectedObjects() const { return {}; }
    /// The channels the user picked last (the current set).
    virtual std::vector<QVChannel*> currentChannels() const { return {}; }
    /// Whether the channel is modified by curve processing (behaviours).
    virtual bool isModifiedByBehaviors(const QVChannel& /*channel*/) const { return false; }
    /// A channel's name as the editor lists it ("Object: Position X").
    virtual KWString displayNameOfChannel(const QVChannel& channel) const;
    /// The curve channels at or below a channel (a folder's in outline
    /// order); hidden ones (flag 0x2) and their folders' are left out when
    /// asked.
    virtual std::vector<QVChannel*> curveChannelsBelow(QVChannelBase* channel, bool ignoreHidden) const;
    /// The root channels of the behaviours met while the selected objects
    /// are gathered (those of a selected object and those selected
    /// themselves), in scene order.
    virtual std::vector<QVChannelObjectRootBase*> behaviorRootsOfSelection() const { return {}; }

    // --- Edits, undo, notifications --------------------------------------------------------
    /// Around every change of channel values (one pair per change).
    virtual void willModifyChannel(QVChannel& /*channel*/) {}
    virtual void didModifyChannel(QVChannel& /*channel*/) {}
    /// The undo record of a keypoint edit about to start on these channels.
    virtual void addKeypointUndo(QVCurveEditorView* /*view*/, const std::vector<QVChannel*>& /*channels*/,
                                 const QVCurveSelectionList* /*selection*/, const KWString& /*name*/)
    {
    }
    /// As addKeypointUndo, for a transform of the edit box.
    virtual void addEditBoxUndo(QVCurveEditorView* /*view*/, const std::vector<QVChannel*>& /*channels*/,
                                const QVCurveSelectionList* /*selection*/, const KWString& /*name*/)
    {
    }
    /// The undo record of a curve set: kind 0 changed, 1 added, 2 removed.
    virtual void addCurveSetUndo(const QVCurveSet& /*set*/, int /*kind*/, const KWString& /*name*/) {}
    virtual void postNotification(std::uint32_t /*flags*/) {}
    /// The end of an edit gesture (the document redraws, renders).
    virtual void editEnded() {}
};
