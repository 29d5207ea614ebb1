#include <Talvex/UI/state/QVCurveEditorState.h>

#include <Talvex/UI/state/detail/QVStateIO.h>

#include <kernwell/KWScope.h>

using namespace QVStateIO;

namespace {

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
    {nullptr, 0, 0},
};

} // namespace

QVCurveEditorState::QVCurveEditorState() = default;
QVCurveEditorState::QVCurveEditorState(const QVCurveEditorState&) = default;
QVCurveEditorState& QVCurveEditorState::operator=(const QVCurveEditorState&) = default;
QVCurveEditorState::~QVCurveEditorState() = default;

void QVCurveEditorState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(kCurveEditorStateScope);
    stream.startElement(kCECurveEditor);
    stream.popScope();
}

void QVCurveEditorState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(kCurveEditorStateScope);
    writeFlag(stream, kCEAutoZoom, _autoZoom);
    writeFlag(stream, kCESnapping, _snapping);
    writeFlag(stream, kCEDisplayAudioWaveform, _displayAudioWaveform);
    // Written only when on: projects without a snapshot read as before.
    if (_snapshotChannels)
        writeFlag(stream, kCESnapshotChannels, _snapshotChannels);
    if (_currentViewVolume) {
        writeElement(stream, kCEViewVolumeX, (*_currentViewVolume)[0]);
        writeElement(stream, kCEViewVolumeY, (*_currentViewVolume)[1]);
        writeElement(stream, kCEViewVolumeWidth, (*_currentViewVolume)[2]);
        writeElement(stream, kCEViewVolumeHeight, (*_currentViewVolume)[3]);
    }
    stream.popScope();
}

void QVCurveEditorState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVCurveEditorState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(kCurveEditorStateScope);
    _readVolumeParts = 0;
    return true;
}

bool QVCurveEditorState::parseEnd(KWSerializerReadStream&)
{
    // A volume is kept only when all four parts were read (the editor itself
    // refuses one without width or height).
    if (_readVolumeParts == 0xF)
        _currentViewVolume = _readVolume;
    _readVolumeParts = 0;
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
        const unsigned part = e.getTag() - kCEViewVolumeX;
        read(stream, e, _readVolume[part]);
        _readVolumeParts |= 1u << part;
        break;
    }
    default: break;
    }
    return true;
}
