#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

/// The saved state of a document's timeline: which of the two timelines are
/// shown, which kinds of rows they show, the heights of the video and audio
/// rows, and the displayed time range. A new state starts as the user last
/// left a timeline (the preferences); every setter of a switch or a zoom
/// also stores it as the user's preference.
class QV_EXPORT QVTimelineState : public KWSerializer {
public:
    /// The switches and zooms from the preferences; a zero display range.
    QVTimelineState();
    /// The switches and zooms of the other state; a zero display range.
    QVTimelineState(const QVTimelineState& other);
    QVTimelineState& operator=(const QVTimelineState& other);
    ~QVTimelineState() override;

    bool getDisplayVideo() const { return _displayVideo; }
    void setDisplayVideo(bool on);
    bool getDisplayAudio() const { return _displayAudio; }
    void setDisplayAudio(bool on);
    bool getDisplayKeyframes() const { return _displayKeyframes; }
    void setDisplayKeyframes(bool on);
    bool getDisplayMasks() const { return _displayMasks; }
    void setDisplayMasks(bool on);
    bool getDisplayBehaviors() const { return _displayBehaviors; }
    void setDisplayBehaviors(bool on);
    bool getDisplayEffects() const { return _displayEffects; }
    void setDisplayEffects(bool on);
    double getVideoVerticalZoom() const { return _videoVerticalZoom; }
    void setVideoVerticalZoom(double zoom);
    double getAudioVerticalZoom() const { return _audioVerticalZoom; }
    void setAudioVerticalZoom(double zoom);
    /// The displayed time range (start and duration).
    const KWTimeRange& getDisplayRange() const { return _displayRange; }
    void setDisplayRange(const KWTimeRange& range);
    /// The range from `in` up to `out`.
    void setDisplayRange(const CMTime& in, const CMTime& out);

    /// Starts "timeline" (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Nothing: the state names no factory.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Files before format 5 give the range's "in" and "out" as frame
    /// numbers ("out" the frame after the last), later ones as times.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    bool _displayVideo = true;
    bool _displayAudio = false;
    bool _displayKeyframes = false;
    bool _displayMasks = true;
    bool _displayBehaviors = true;
    bool _displayEffects = true;
    double _videoVerticalZoom = 1.555555555;
    double _audioVerticalZoom = 1.555555555;
    KWTimeRange _displayRange;
};
