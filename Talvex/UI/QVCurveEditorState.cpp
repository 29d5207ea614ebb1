/*
 * These serialization hooks write nothing and read nothing: each parse method returns true without
 * touching its stream or element, so stored content neither fails here nor changes the state.
 * Copying is memberwise, so a new member is copied without edits here.
 */
#include <Talvex/UI/QVCurveEditorState.h>

QVCurveEditorState::QVCurveEditorState() = default;
QVCurveEditorState::QVCurveEditorState(const QVCurveEditorState&) = default;
QVCurveEditorState& QVCurveEditorState::operator=(const QVCurveEditorState&) = default;
QVCurveEditorState::~QVCurveEditorState() = default;

void QVCurveEditorState::writeHeader(KWSerializerWriteStream&, bool) {}
void QVCurveEditorState::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVCurveEditorState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}
bool QVCurveEditorState::parseBegin(KWSerializerReadStream&) { return true; }
bool QVCurveEditorState::parseEnd(KWSerializerReadStream&) { return true; }
bool QVCurveEditorState::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
