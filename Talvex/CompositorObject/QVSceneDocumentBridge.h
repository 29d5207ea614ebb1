#pragma once

// What the scene asks of its document and of the reference channels, kept in
// one place so that the scene's own code does not depend on how they answer.

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>

class QVChanObjectManipRef;
class QVChannelBase;
class QVDocument;
class QVObjectManipulator;
class QVScene;

namespace qvSceneDocument {

/// ORs the flags into the document's pending notifications (nothing without
/// a document).
void postNotification(QVDocument* document, std::uint32_t flags);
void startCapture(QVDocument* document, const KWString& undoName);
void endCapture(QVDocument* document);
void willModifyChannel(QVDocument* document, const QVChannelBase* channel, std::uint32_t flags);
void clearLastModifiedChannels(QVDocument* document);
/// Keys every last-modified animatable channel at the scene's current time.
void addKeyframesToLastModified(QVDocument* document, QVScene& scene);
/// Records the scene's settings on the document's undo stack.
void addSceneSettingsUndo(QVDocument* document, QVScene& scene);
/// Installs the scene's hooks in the document class (once).
void registerSceneHooks();

} // namespace qvSceneDocument

namespace qvSceneReference {

/// The object ID a reference names (0: none).
std::uint32_t targetOf(const QVChanObjectManipRef* reference);
/// Whether the reference may name the object.
bool mayReference(const QVChanObjectManipRef* reference, const QVObjectManipulator* object);
/// Points the reference at nothing.
void clear(QVChanObjectManipRef* reference);

} // namespace qvSceneReference
