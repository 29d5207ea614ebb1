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

/// The live preview of a library entry in a new document, which the
/// controller owns from then on: the entry's preview file (or, for a project
/// entry, its own file) opened whole; else a gradient preset filling a
/// rectangle; else the entry's objects (as a drag of it carries them) on a
/// sample node or as scene nodes of their own. None when there is nothing
/// to show, a file cannot be opened, or no component is registered.
/// `registry` null: the process's.
QV_EXPORT std::shared_ptr<QVLibraryPreviewCtrl> QVMakeLibraryPreviewController(
    QVLibraryEntry& entry, const QVUIComponents* registry = nullptr);

/// The live preview of a generator: its preview file's when it has one;
/// otherwise a new node of the entry's scene-node factory (named by the
/// last component of the entry's name) alone in a scene of 60 frames,
/// through the component along the node's factory chain. None when the
/// factory is missing, is not a scene-node factory, or fails.
QV_EXPORT std::shared_ptr<QVLibraryPreviewCtrl> QVMakeGeneratorPreviewController(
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
