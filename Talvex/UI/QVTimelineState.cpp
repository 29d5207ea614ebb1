#include <Talvex/UI/QVTimelineState.h>

QVTimelineState::QVTimelineState() = default;
QVTimelineState::QVTimelineState(const QVTimelineState&) = default;
QVTimelineState& QVTimelineState::operator=(const QVTimelineState&) = default;
QVTimelineState::~QVTimelineState() = default;

void QVTimelineState::writeHeader(KWSerializerWriteStream&, bool) {}
void QVTimelineState::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVTimelineState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}
bool QVTimelineState::parseBegin(KWSerializerReadStream&) { return true; }
bool QVTimelineState::parseEnd(KWSerializerReadStream&) { return true; }
bool QVTimelineState::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
