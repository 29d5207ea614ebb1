#include <Talvex/UI/state/QVCurveEditorState.h>

#include <Talvex/UI/state/detail/QVStateIO.h>

#include <kernwell/KWScope.h>

using namespace QVStateIO;

namespace {

enum CETag : std::uint32_t { kCECurveEditor = 500, kCEAutoZoom = 1, kCESnapping = 2, kCEDisplayAudioWaveform = 3 };

// The curve editor's own vocabulary.
const KWScope kCurveEditorStateScope[] = {
    {"curveeditor", kCECurveEditor, 0},
    {"autoZoom", kCEAutoZoom, 0},
    {"snapping", kCESnapping, 0},
    {"displayAudioWaveform", kCEDisplayAudioWaveform, 0},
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
    stream.popScope();
}

void QVCurveEditorState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVCurveEditorState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(kCurveEditorStateScope);
    return true;
}

bool QVCurveEditorState::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool QVCurveEditorState::parseElement(KWSerializerReadStream& stream, KWStreamElement& e)
{
    switch (e.getTag()) {
    case kCEAutoZoom: read(stream, e, _autoZoom); break;
    case kCESnapping: read(stream, e, _snapping); break;
    case kCEDisplayAudioWaveform: read(stream, e, _displayAudioWaveform); break;
    default: break;
    }
    return true;
}
