/*
 * Saves the timeline's display settings to a document stream and reads them back. On writing,
 * writeHeader opens the timeline element and writeBody adds the settings as child elements, both
 * within the same pushed scope. On reading, parseBegin pushes that scope and parseElement picks
 * the field by the element's tag. A setting that is absent from the stream keeps the value the
 * object already had.
 */
#include <Talvex/UI/QVTimelineState.h>

#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/detail/QVStateIO.h>

using namespace QVStateIO;

namespace {
// These numbers are what ends up in the stream, so changing one makes data written earlier load
// into the wrong field or be skipped.
enum TLTag : std::uint32_t {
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
enum TLAttribute : std::uint32_t { kTLIn = 1, kTLOut = 2 };
} // namespace

QVTimelineState::QVTimelineState() = default;
QVTimelineState::QVTimelineState(const QVTimelineState&) = default;
QVTimelineState& QVTimelineState::operator=(const QVTimelineState&) = default;
QVTimelineState::~QVTimelineState() = default;

void QVTimelineState::setDisplayRange(const CMTime& in, const CMTime& out)
{
    _displayIn = in;
    _displayOut = out;
    _hasDisplayRange = true;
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
    // Without a set range the element is left out, and a reader then keeps _hasDisplayRange as it
    // was.
    if (_hasDisplayRange) {
        stream.startElement(kTLDisplayRange);
        stream.writeAttribute(kTLIn, _displayIn);
        stream.writeAttribute(kTLOut, _displayOut);
        stream.endElement();
    }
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
    case kTLDisplayRange: {
        CMTime in = kCMTimeZero, out = kCMTimeZero;
        // Both attributes have to be readable. With one missing, the old range and its flag stay
        // untouched instead of becoming half of a new range.
        if (stream.getAttributeAsCMTime(e, kTLIn, in) && stream.getAttributeAsCMTime(e, kTLOut, out))
            setDisplayRange(in, out);
        break;
    }
    // Unknown tags are passed over and parsing goes on, so an element added later does not stop
    // this reader.
    default: break;
    }
    return true;
}
