/*
 * Holds what a timeline shows and mirrors the user's choices into the preferences. A new state
 * starts from the preferences, and each change of a switch or zoom goes both to the preferences
 * and to the field, so the next new state picks it up. The display range takes no part in this: it
 * is neither a preference nor copied between states, and it is kept only through saving and
 * loading. The range is held as start and duration but saved as its two ends.
 */
#include <Talvex/UI/state/QVTimelineState.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/state/detail/QVStateIO.h>

#include <cmtime/CMTimeHelpers.h>

using namespace QVStateIO;

namespace {
enum TLTag : std::uint32_t {
    // writeBody and parseElement share these numbers; an element added to one needs its case in
    // the other, or its value is skipped on reading.
    kTLTimeline = 81,
    kTLDisplayVideo = 1,
    kTLDisplayAudio = 2,
    kTLDisplayKeyframes = 3,
    kTLDisplayMasks = 4,
    kTLDisplayBehaviors = 5,
    kTLDisplayEffects = 6,
    kTLVideoVerticalZoom = 7,
    kTLAudioVerticalZoom = 8,
    kTLDisplayRange = 9,
};
// Attribute numbers may repeat element numbers, as 1 and 2 do here, because they go only to the
// attribute calls of the stream.
enum TLAttribute : std::uint32_t { kTLIn = 1, kTLOut = 2 };

QVPreferenceManager* preferences() { return QVPreferenceManager::Instance(); }

} // namespace

QVTimelineState::QVTimelineState()
{
    // Without a preference manager the defaults from the class declaration stay in place.
    if (QVPreferenceManager* p = preferences()) {
        _displayVideo = p->getTimelineDisplayVideo();
        _displayAudio = p->getTimelineDisplayAudio();
        _displayKeyframes = p->getTimelineDisplayKeyframes();
        _displayMasks = p->getTimelineDisplayMasks();
        _displayBehaviors = p->getTimelineDisplayBehaviors();
        _displayEffects = p->getTimelineDisplayEffects();
        _videoVerticalZoom = p->getTimelineVideoVerticalZoom();
        _audioVerticalZoom = p->getTimelineAudioVerticalZoom();
    }
}

// _displayRange is missing from the list on purpose of the copy's contract: the copy starts with
// an empty range. A new field must be added both here and in operator=.
QVTimelineState::QVTimelineState(const QVTimelineState& other)
    : KWSerializer(other), _displayVideo(other._displayVideo), _displayAudio(other._displayAudio),
      _displayKeyframes(other._displayKeyframes), _displayMasks(other._displayMasks),
      _displayBehaviors(other._displayBehaviors), _displayEffects(other._displayEffects),
      _videoVerticalZoom(other._videoVerticalZoom), _audioVerticalZoom(other._audioVerticalZoom)
{
}

QVTimelineState& QVTimelineState::operator=(const QVTimelineState& other)
{
    // More than a shortcut: the code below clears the range, so assigning a state to itself would
    // otherwise lose it.
    if (this == &other)
        return *this;
    _displayVideo = other._displayVideo;
    _displayAudio = other._displayAudio;
    _displayKeyframes = other._displayKeyframes;
    _displayMasks = other._displayMasks;
    _displayBehaviors = other._displayBehaviors;
    _displayEffects = other._displayEffects;
    _videoVerticalZoom = other._videoVerticalZoom;
    _audioVerticalZoom = other._audioVerticalZoom;
    // Matches the copy constructor, which does not take over the range either; the old range of
    // this state is dropped.
    _displayRange = KWTimeRange();
    return *this;
}

QVTimelineState::~QVTimelineState() = default;

void QVTimelineState::setDisplayVideo(bool on)
{
    // The setters below follow one pattern: the preference is stored if there is a manager, and
    // the field is set in either case, so a state works without preferences too.
    if (QVPreferenceManager* p = preferences())
        p->setTimelineDisplayVideo(on);
    _displayVideo = on;
}

void QVTimelineState::setDisplayAudio(bool on)
{
    if (QVPreferenceManager* p = preferences())
        p->setTimelineDisplayAudio(on);
    _displayAudio = on;
}

void QVTimelineState::setDisplayKeyframes(bool on)
{
    if (QVPreferenceManager* p = preferences())
        p->setTimelineDisplayKeyframes(on);
    _displayKeyframes = on;
}

void QVTimelineState::setDisplayMasks(bool on)
{
    if (QVPreferenceManager* p = preferences())
        p->setTimelineDisplayMasks(on);
    _displayMasks = on;
}

void QVTimelineState::setDisplayBehaviors(bool on)
{
    if (QVPreferenceManager* p = preferences())
        p->setTimelineDisplayBehaviors(on);
    _displayBehaviors = on;
}

void QVTimelineState::setDisplayEffects(bool on)
{
    if (QVPreferenceManager* p = preferences())
        p->setTimelineDisplayEffects(on);
    _displayEffects = on;
}

void QVTimelineState::setVideoVerticalZoom(double zoom)
{
    // The preference is stored in single precision while the field keeps the full double, so a
    // state made later can start with a slightly rounded zoom.
    if (QVPreferenceManager* p = preferences())
        p->setTimelineVideoVerticalZoom(static_cast<float>(zoom));
    _videoVerticalZoom = zoom;
}

void QVTimelineState::setAudioVerticalZoom(double zoom)
{
    if (QVPreferenceManager* p = preferences())
        p->setTimelineAudioVerticalZoom(static_cast<float>(zoom));
    _audioVerticalZoom = zoom;
}

void QVTimelineState::setDisplayRange(const KWTimeRange& range)
{
    // getDisplayRange hands out a reference to this very field, so a caller may pass it straight
    // back; then there is nothing to copy.
    if (&range != &_displayRange)
        _displayRange = range;
}

void QVTimelineState::setDisplayRange(const CMTime& in, const CMTime& out)
{
    // In at 2 s and out at 5 s are stored as start 2 s and duration 3 s. Nothing here checks that
    // out comes after in.
    setDisplayRange(KWTimeRange(in, KW_CMTimeSaferSubtract(out, in)));
}

void QVTimelineState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVTimelineStateScope);
    stream.startElement(kTLTimeline);
    stream.popScope();
}

void QVTimelineState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVTimelineStateScope);
    writeFlag(stream, kTLDisplayVideo, _displayVideo);
    writeFlag(stream, kTLDisplayAudio, _displayAudio);
    writeFlag(stream, kTLDisplayKeyframes, _displayKeyframes);
    writeFlag(stream, kTLDisplayMasks, _displayMasks);
    writeFlag(stream, kTLDisplayBehaviors, _displayBehaviors);
    writeFlag(stream, kTLDisplayEffects, _displayEffects);
    writeElement(stream, kTLVideoVerticalZoom, _videoVerticalZoom);
    writeElement(stream, kTLAudioVerticalZoom, _audioVerticalZoom);
    stream.startElement(kTLDisplayRange);
    // The range travels as two attributes of one element, with out computed as start plus
    // duration; parseElement reverses this by subtraction.
    stream.writeAttribute(kTLIn, _displayRange.start);
    stream.writeAttribute(kTLOut, KW_CMTimeSaferAdd(_displayRange.start, _displayRange.duration));
    stream.endElement();
    stream.popScope();
}

void QVTimelineState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVTimelineState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVTimelineStateScope);
    return true;
}

bool QVTimelineState::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool QVTimelineState::parseElement(KWSerializerReadStream& stream, KWStreamElement& e)
{
    switch (e.getTag()) {
    case kTLDisplayVideo: read(stream, e, _displayVideo); break;
    case kTLDisplayAudio: read(stream, e, _displayAudio); break;
    case kTLDisplayKeyframes: read(stream, e, _displayKeyframes); break;
    case kTLDisplayMasks: read(stream, e, _displayMasks); break;
    case kTLDisplayBehaviors: read(stream, e, _displayBehaviors); break;
    case kTLDisplayEffects: read(stream, e, _displayEffects); break;
    case kTLVideoVerticalZoom: read(stream, e, _videoVerticalZoom); break;
    case kTLAudioVerticalZoom: read(stream, e, _audioVerticalZoom); break;
    case kTLDisplayRange:
        if (stream.getMajorVersion() >= 5) {
            // The start has to be set first, because the duration below is out minus the start. If
            // only "out" can be read, it is measured from the start the state already has.
            if (CMTime in; stream.getAttributeAsCMTime(e, kTLIn, in))
                _displayRange.start = in;
            if (CMTime out; stream.getAttributeAsCMTime(e, kTLOut, out))
                _displayRange.duration = KW_CMTimeSaferSubtract(out, _displayRange.start);
        } else {
            // Older files count frames; "out" is the frame after the last.
            const CMTime frame = stream.getTimeScale();
            // The time scale is the length of one frame, so frame number times scale gives a time.
            if (double n = 0; stream.getAttributeAsDouble(e, kTLIn, n))
                _displayRange.start = frame * n;
            // With in 0 and out 100, the last frame is 99, and 99 - 0 + 1 gives a duration of 100
            // frames.
            if (double m = 0; stream.getAttributeAsDouble(e, kTLOut, m))
                _displayRange.duration =
                    KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(frame * (m - 1), _displayRange.start), frame);
        }
        break;
    default: break;
    }
    // Every element is taken (a false answer would abandon the reading).
    return true;
}
