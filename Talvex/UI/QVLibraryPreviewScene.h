#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

#include <memory>

class QVLibraryEntry;
class QVLibraryPreviewCtrl;
class QVRenderNode;
class QVScene;
class QVSceneNode;
class QVUIComponents;

/// The identifier of the scene-preview component (the node preview
/// controller's), which previews whole scenes.
QV_EXPORT const KWUUID& QVLibraryScenePreviewComponentID();

/// The live preview of a library entry: the entry's preview file (or, for a
/// project entry, its own file) opened into a new document, handed to the
/// scene-preview component's controller, which owns the document from then
/// on. None when there is no such file, it cannot be opened, or no
/// component is registered. `registry` null: the process's.
QV_EXPORT std::shared_ptr<QVLibraryPreviewCtrl> QVMakeLibraryPreviewController(
    QVLibraryEntry& entry, const QVUIComponents* registry = nullptr);

/// The controller step: the scene-preview component's controller for the
/// whole scene (node null), else the first component along the node's
/// factory chain for the node, told the node's identifier. The controller
/// deletes the scene's document when it goes and plays the scene's time
/// range. When no component answers the document is deleted here and the
/// answer is none.
QV_EXPORT std::shared_ptr<QVLibraryPreviewCtrl> QVLibraryPreviewControllerStep(QVScene& scene, QVSceneNode* node,
                                                                               const QVUIComponents& registry);

/// Makes QVMakeLibraryPreviewController the entries' maker (start-up).
QV_EXPORT void QVInstallLibraryPreviewControllers();
