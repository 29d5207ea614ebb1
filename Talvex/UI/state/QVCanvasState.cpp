/*
 * Saves and restores a canvas state's two integers through the serializer streams. writeHeader
 * opens the enclosing element and leaves it open, writeBody adds one child element per field, and
 * on reading parseBegin pushes the scope whose tags parseElement then matches. Small tag numbers
 * such as 1 and 2 recur in other states, so the scope has to be pushed before a tag is used.
 */
#include <Talvex/UI/state/QVCanvasState.h>

#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/state/detail/QVStateIO.h>

using namespace QVStateIO;

namespace {
enum CanvasTag : std::uint32_t { kCanvasCanvas = 84, kCanvasLayout = 1, kCanvasActiveView = 2 };
}

QVCanvasState::QVCanvasState() = default;
QVCanvasState::QVCanvasState(const QVCanvasState&) = default;
QVCanvasState& QVCanvasState::operator=(const QVCanvasState&) = default;
QVCanvasState::~QVCanvasState() = default;

void QVCanvasState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVCanvasStateScope);
    stream.startElement(kCanvasCanvas);
    stream.popScope();
}

void QVCanvasState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVCanvasStateScope);
    writeElement(stream, kCanvasLayout, _layout);
    writeElement(stream, kCanvasActiveView, _activeView);
    stream.popScope();
}

void QVCanvasState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVCanvasState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVCanvasStateScope);
    return true;
}

bool QVCanvasState::parseEnd(KWSerializerReadStream&)
{
    return true;
}

// A field whose element is absent keeps its earlier value, which in a new state is layout 1 and
// active view 0.
bool QVCanvasState::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    switch (element.getTag()) {
    case kCanvasLayout: read(stream, element, _layout); break;
    case kCanvasActiveView: read(stream, element, _activeView); break;
    default: break;
    }
    return true;
}
