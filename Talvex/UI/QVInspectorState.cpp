#include <Talvex/UI/QVInspectorState.h>

QVInspectorState::QVInspectorState() = default;
QVInspectorState::QVInspectorState(const QVInspectorState&) = default;
QVInspectorState& QVInspectorState::operator=(const QVInspectorState&) = default;
QVInspectorState::~QVInspectorState() = default;

void QVInspectorState::writeHeader(KWSerializerWriteStream&, bool) {}
void QVInspectorState::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVInspectorState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}
bool QVInspectorState::parseBegin(KWSerializerReadStream&) { return true; }
bool QVInspectorState::parseEnd(KWSerializerReadStream&) { return true; }
bool QVInspectorState::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
