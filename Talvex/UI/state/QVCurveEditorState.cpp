/*
 * Keeps a curve editor's switches, view volume and time range, and moves them to and from the
 * serializer streams. Writing opens the element in writeHeader and fills it in writeBody, leaving
 * out optional values that are not set. Reading goes through parseBegin, parseElement per child
 * and parseEnd: volume and range arrive in pieces, gather in separate read buffers with a bit mask
 * for each, and replace the live values only at the end, when complete.
 */
#include <Talvex/UI/state/QVCurveEditorState.h>

#include <Talvex/UI/state/detail/QVStateIO.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>

#include <cmtime/CMTimeHelpers.h>

#include <cmath>

using namespace QVStateIO;

namespace {

// The four view volume tags must stay consecutive and in the order x, y, width, height, because
// parseElement turns them into array indexes by subtracting the first.
enum CETag : std::uint32_t {
    kCECurveEditor = 500,
    kCEAutoZoom = 1,
    kCESnapping = 2,
    kCEDisplayAudioWaveform = 3,
    kCEViewVolumeX = 4,
    kCEViewVolumeY = 5,
    kCEViewVolumeWidth = 6,
    kCEViewVolumeHeight = 7,
    kCESnapshotChannels = 8,
    kCEDisplayRangeStart = 9,
    kCEDisplayRangeDuration = 10,
};

// The curve editor's own vocabulary.
const KWScope kCurveEditorStateScope[] = {
    {"curveeditor", kCECurveEditor, 0},
    {"autoZoom", kCEAutoZoom, 0},
    {"snapping", kCESnapping, 0},
    {"displayAudioWaveform", kCEDisplayAudioWaveform, 0},
    {"viewVolumeX", kCEViewVolumeX, 0},
    {"viewVolumeY", kCEViewVolumeY, 0},
    {"viewVolumeWidth", kCEViewVolumeWidth, 0},
    {"viewVolumeHeight", kCEViewVolumeHeight, 0},
    {"snapshotChannels", kCESnapshotChannels, 0},
    {"displayRangeStart", kCEDisplayRangeStart, 0},
    {"displayRangeDuration", kCEDisplayRangeDuration, 0},
    {nullptr, 0, 0},
};

} // namespace

QVCurveEditorState::QVCurveEditorState() = default;
QVCurveEditorState::QVCurveEditorState(const QVCurveEditorState&) = default;
QVCurveEditorState& QVCurveEditorState::operator=(const QVCurveEditorState&) = default;
QVCurveEditorState::~QVCurveEditorState() = default;

namespace {

// Used both for ranges set by the editor and for ranges read from a file, so the two paths accept
// the same values.
bool ceUsableRange(const KWTimeRange& range)
{
    // The numeric tests rule out invalid, indefinite and infinite times. The comparison alone
    // would not do: a positive infinite duration also compares greater than zero.
    return CMTIME_IS_NUMERIC(range.start) && CMTIME_IS_NUMERIC(range.duration) &&
           std::isfinite(CMTimeGetSeconds(range.start)) && CMTimeCompare(range.duration, kCMTimeZero) > 0;
}

} // namespace

// An unusable range leaves the previously stored one in place; it does not clear it.
void QVCurveEditorState::setDisplayRange(const KWTimeRange& range)
{
    if (ceUsableRange(range))
        _displayRange = range;
}

void QVCurveEditorState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(kCurveEditorStateScope);
    stream.startElement(kCECurveEditor);
    stream.popScope();
}

void QVCurveEditorState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(kCurveEditorStateScope);
    // These three are written whatever their value. Auto zoom is on in a new state, so its off
    // setting would be lost on reading if it were left out.
    writeFlag(stream, kCEAutoZoom, _autoZoom);
    writeFlag(stream, kCESnapping, _snapping);
    writeFlag(stream, kCEDisplayAudioWaveform, _displayAudioWaveform);
    // Written only when on: projects without a snapshot read as before.
    if (_snapshotChannels)
        writeFlag(stream, kCESnapshotChannels, _snapshotChannels);
    // The index order here matches the one parseElement derives from the tags, so element 0 is x
    // and element 3 the height.
    if (_currentViewVolume) {
        writeElement(stream, kCEViewVolumeX, (*_currentViewVolume)[0]);
        writeElement(stream, kCEViewVolumeY, (*_currentViewVolume)[1]);
        writeElement(stream, kCEViewVolumeWidth, (*_currentViewVolume)[2]);
        writeElement(stream, kCEViewVolumeHeight, (*_currentViewVolume)[3]);
    }
    // Written only when a range was shown: older readers skip both.
    if (_displayRange) {
        stream.startElement(kCEDisplayRangeStart);
        stream.writeValue(_displayRange->start);
        stream.endElement();
        stream.startElement(kCEDisplayRangeDuration);
        stream.writeValue(_displayRange->duration);
        stream.endElement();
    }
    stream.popScope();
}

void QVCurveEditorState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVCurveEditorState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(kCurveEditorStateScope);
    // Both masks start from zero so that pieces left from an earlier read cannot complete this
    // one.
    _readVolumeParts = 0;
    _readRangeParts = 0;
    return true;
}

bool QVCurveEditorState::parseEnd(KWSerializerReadStream&)
{
    // A volume is kept only when all four parts were read (the editor itself
    // refuses one without width or height).
    if (_readVolumeParts == 0xF)
        _currentViewVolume = _readVolume;
    // Both bits are needed, 1 for the start and 2 for the duration. A lone start gives mask 1, and
    // the range held before the read stays, as it does when the assembled range is unusable.
    if (_readRangeParts == 0x3 && ceUsableRange(_readRange))
        _displayRange = _readRange;
    _readVolumeParts = 0;
    _readRangeParts = 0;
    return true;
}

bool QVCurveEditorState::parseElement(KWSerializerReadStream& stream, KWStreamElement& e)
{
    switch (e.getTag()) {
    case kCEAutoZoom: read(stream, e, _autoZoom); break;
    case kCESnapping: read(stream, e, _snapping); break;
    case kCEDisplayAudioWaveform: read(stream, e, _displayAudioWaveform); break;
    case kCESnapshotChannels: read(stream, e, _snapshotChannels); break;
    case kCEViewVolumeX:
    case kCEViewVolumeY:
    case kCEViewVolumeWidth:
    case kCEViewVolumeHeight: {
        // Tags 4 to 7 become parts 0 to 3. The width, tag 6, goes to index 2 and sets bit 4; after
        // all four the mask is 1 + 2 + 4 + 8 = 15, the 0xF that parseEnd expects, in whatever
        // order they came.
        const unsigned part = e.getTag() - kCEViewVolumeX;
        read(stream, e, _readVolume[part]);
        _readVolumeParts |= 1u << part;
        break;
    }
    case kCEDisplayRangeStart:
        // The bit is set only when the time could be read, so a failed conversion keeps parseEnd
        // from adopting the range.
        if (stream.getAsCMTime(e, _readRange.start))
            _readRangeParts |= 1u;
        break;
    case kCEDisplayRangeDuration:
        if (stream.getAsCMTime(e, _readRange.duration))
            _readRangeParts |= 2u;
        break;
    default: break;
    }
    return true;
}
