#include <Talvex/UI/QVViewerState.h>

QVViewerState::QVViewerState() = default;
QVViewerState::QVViewerState(const QVViewerState&) = default;
QVViewerState& QVViewerState::operator=(const QVViewerState&) = default;
QVViewerState::~QVViewerState() = default;

void QVViewerState::writeHeader(KWSerializerWriteStream&, bool) {}
void QVViewerState::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVViewerState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}
bool QVViewerState::parseBegin(KWSerializerReadStream&) { return true; }
bool QVViewerState::parseEnd(KWSerializerReadStream&) { return true; }
bool QVViewerState::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
