/*
 * Keeps a timeline's display settings as plain members, set through the setters or filled from a
 * stream by the parse overrides, and saved by the write overrides. The setters store what they are
 * given and announce nothing, so a caller has to refresh whatever depends on a value.
 */
#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

#include <cmtime/CMTime.h>

/// The saved state of a document's timeline: which kinds of rows it shows,
/// the heights of the video and audio rows, and the displayed time range
/// (when one was set).
class QV_EXPORT QVTimelineState : public KWSerializer {
public:
    QVTimelineState();
    QVTimelineState(const QVTimelineState& other);
    QVTimelineState& operator=(const QVTimelineState& other);
    ~QVTimelineState() override;

    bool getDisplayVideo() const { return _displayVideo; }
    void setDisplayVideo(bool on) { _displayVideo = on; }
    bool getDisplayAudio() const { return _displayAudio; }
    void setDisplayAudio(bool on) { _displayAudio = on; }
    bool getDisplayKeyframes() const { return _displayKeyframes; }
    void setDisplayKeyframes(bool on) { _displayKeyframes = on; }
    bool getDisplayMasks() const { return _displayMasks; }
    void setDisplayMasks(bool on) { _displayMasks = on; }
    bool getDisplayBehaviors() const { return _displayBehaviors; }
    void setDisplayBehaviors(bool on) { _displayBehaviors = on; }
    bool getDisplayEffects() const { return _displayEffects; }
    void setDisplayEffects(bool on) { _displayEffects = on; }
    double getVideoVerticalZoom() const { return _videoVerticalZoom; }
    void setVideoVerticalZoom(double zoom) { _videoVerticalZoom = zoom; }
    double getAudioVerticalZoom() const { return _audioVerticalZoom; }
    void setAudioVerticalZoom(double zoom) { _audioVerticalZoom = zoom; }
    // While this is false, the in and out times are just the zero defaults and describe no range.
    bool hasDisplayRange() const { return _hasDisplayRange; }
    const CMTime& getDisplayIn() const { return _displayIn; }
    const CMTime& getDisplayOut() const { return _displayOut; }
    // Sets both ends and turns hasDisplayRange() on; no method here turns it off again. The order
    // of in and out is not checked.
    void setDisplayRange(const CMTime& in, const CMTime& out);

    /// Starts "timeline" (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    // Returns true for tags it does not know as well, so they do not end the parse.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    // These defaults also apply on loading when a stream lacks the element: a fresh object then
    // shows that kind of row.
    bool _displayVideo = true;
    bool _displayAudio = true;
    bool _displayKeyframes = true;
    bool _displayMasks = true;
    bool _displayBehaviors = true;
    bool _displayEffects = true;
    // Zooms are factors, with 1.0 as the starting height.
    double _videoVerticalZoom = 1.0;
    double _audioVerticalZoom = 1.0;
    bool _hasDisplayRange = false;
    CMTime _displayIn = kCMTimeZero;
    CMTime _displayOut = kCMTimeZero;
};
