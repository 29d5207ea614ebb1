/*
 * Serialises nothing: the write methods put no data in the stream, and the parse methods leave
 * their input unread and answer true, so a reader is told of success with no state taken in.
 * Construction, copying and destruction are all defaulted.
 */
#include <Talvex/UI/QVProjectPanelState.h>

QVProjectPanelState::QVProjectPanelState() = default;
QVProjectPanelState::QVProjectPanelState(const QVProjectPanelState&) = default;
QVProjectPanelState& QVProjectPanelState::operator=(const QVProjectPanelState&) = default;
QVProjectPanelState::~QVProjectPanelState() = default;

void QVProjectPanelState::writeHeader(KWSerializerWriteStream&, bool) {}
void QVProjectPanelState::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVProjectPanelState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}
bool QVProjectPanelState::parseBegin(KWSerializerReadStream&) { return true; }
bool QVProjectPanelState::parseEnd(KWSerializerReadStream&) { return true; }
bool QVProjectPanelState::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
