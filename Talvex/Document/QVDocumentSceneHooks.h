#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class KWSerializer;
class QVChannelObjectRootBase;
class QVDocument;
class QVPublishSettings;
class QVScene;
class QVSceneNode;

/// The scene settings the document reads and sets around the reading of a
/// project (defaults, viewer-quality conversion of old files).
struct QV_EXPORT QVDocumentSceneSettings {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// In frames.
    std::uint32_t duration = 0;
    double frameRate = 0.0;
    double pixelAspectRatio = 0.0;
    std::uint32_t fieldRenderingMode = 0;
    /// The "antialiasing" value of files of major version below 3.
    std::uint32_t antialiasing = 0;
    /// The value of "parameterColorSpaceID".
    std::uint32_t parameterColorSpaceID = 0;
    bool animateFlag = false;
    bool is360Project = false;
};

/// A time range of the scene as the document sets it.
struct QV_EXPORT QVDocumentSceneRange {
    CMTime start;
    CMTime duration;
};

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
    /// Aborts every render of the scene, running ones too, and waits until no
    /// render job reads the scene (before an undo step changes it).
    void (*abortAllRenders)(QVScene* scene) = nullptr;
    /// Whether the scene is reading its element from a file.
    bool (*isLoading)(const QVScene* scene) = nullptr;
    /// The root channel of the scene's object with this ID, or null.
    QVChannelObjectRootBase* (*objectRoot)(const QVScene* scene, std::uint32_t objectID) = nullptr;
    /// Adds a node read by a probe as the last root node of the scene.
    void (*addRootNode)(QVScene* scene, QVSceneNode* node) = nullptr;
    /// The document the scene belongs to.
    QVDocument* (*document)(const QVScene* scene) = nullptr;
    /// Moves the scene to another document (QVDocument::adoptContent).
    void (*setDocument)(QVScene* scene, QVDocument* document) = nullptr;
    /// The scene's publish settings.
    QVPublishSettings* (*publishSettings)(QVScene* scene) = nullptr;

    /// The scene settings: read and replace.
    void (*getSettings)(const QVScene* scene, QVDocumentSceneSettings& settings) = nullptr;
    void (*setSettings)(QVScene* scene, const QVDocumentSceneSettings& settings) = nullptr;
    /// The frame duration of the scene settings.
    CMTime (*frameDuration)(const QVScene* scene) = nullptr;
    /// The project range (kind 0) and the play range (kind 1).
    void (*getRange)(const QVScene* scene, int kind, QVDocumentSceneRange& range) = nullptr;
    void (*setRange)(QVScene* scene, int kind, const QVDocumentSceneRange& range) = nullptr;
    /// Localises the scene's content (system templates read under another
    /// language).
    void (*localizeContent)(QVScene* scene) = nullptr;
    /// The scene's part of the corrections of projects made by the host
    /// editor, at level 1, 2 or 3 (the document sets the preference).
    void (*correctForHost)(QVScene* scene, std::uint32_t level) = nullptr;
};
