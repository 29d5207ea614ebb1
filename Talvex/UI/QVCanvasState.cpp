/*
 * Gives the canvas state no serialized content of its own: the write methods leave the stream
 * untouched, and the parse methods return true without reading anything, so a caller sees success
 * whatever the stream holds.
 */
#include <Talvex/UI/QVCanvasState.h>

QVCanvasState::QVCanvasState() = default;
QVCanvasState::QVCanvasState(const QVCanvasState&) = default;
QVCanvasState& QVCanvasState::operator=(const QVCanvasState&) = default;
QVCanvasState::~QVCanvasState() = default;

void QVCanvasState::writeHeader(KWSerializerWriteStream&, bool) {}
void QVCanvasState::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVCanvasState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}
bool QVCanvasState::parseBegin(KWSerializerReadStream&) { return true; }
bool QVCanvasState::parseEnd(KWSerializerReadStream&) { return true; }
bool QVCanvasState::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
