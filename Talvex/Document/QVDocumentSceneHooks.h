#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>

class KWSerializer;
class QVChannelObjectRootBase;
class QVDocument;
class QVPublishSettings;
class QVScene;

/// How the document reaches the scene class, which lives in its own part of
/// the framework and registers these once (QVDocument::setSceneHooks). Any
/// hook may be left null: the document then does without (no scene is made
/// without `create`).
struct QV_EXPORT QVDocumentSceneHooks {
    /// A new, empty scene of the document.
    QVScene* (*create)(QVDocument& document) = nullptr;
    /// A copy of source for the document (the document's copyScene).
    QVScene* (*copy)(QVDocument& document, const QVScene& source) = nullptr;
    /// Deletes a scene made by create or copy.
    void (*destroy)(QVScene* scene) = nullptr;
    /// The scene's serializer part (reads and writes the "scene" element).
    KWSerializer* (*serializer)(QVScene* scene) = nullptr;
    /// Aborts the scene's pending renders.
    void (*abortPendingRenders)(QVScene* scene) = nullptr;
    /// Whether the scene is reading its element from a file.
    bool (*isLoading)(const QVScene* scene) = nullptr;
    /// The root channel of the scene's object with this ID, or null.
    QVChannelObjectRootBase* (*objectRoot)(const QVScene* scene, std::uint32_t objectID) = nullptr;
    /// The scene's publish settings.
    QVPublishSettings* (*publishSettings)(QVScene* scene) = nullptr;
};
