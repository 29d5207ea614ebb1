#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QVDocument;
class QVFootage;
class QVScene;
class QVSceneNode;

/// What the document's file import asks of an open panel.
struct QV_EXPORT QVImportOpenPanel {
    std::string title;
    std::string prompt;
    /// The folder the panel opens in ("" leaves it to the panel).
    std::string directory;
    bool allowsMultipleSelection = true;
    /// The caller's import flags (the accessory's switches start from them).
    std::uint32_t flags = 0;
};

/// The answer of the import open panel, with the switches of its accessory.
struct QV_EXPORT QVImportOpenPanelResult {
    /// False when cancelled.
    bool ok = false;
    /// The chosen files, absolute.
    std::vector<std::string> paths;
    /// The folder the panel showed last, absolute ("" when unknown).
    std::string finalDirectory;
    bool doSequenceSearch = true;
    bool importAllTracks = false;
    bool shouldImportAs360 = false;
    /// Opening media as a new document: the frame rate, pixel aspect ratio,
    /// NTSC flag and field order the user gave for a still or an image
    /// sequence, by their new-document keys (empty when a movie was chosen:
    /// it brings its own).
    std::map<std::string, double> documentSettings;
};

/// Outside services of importing and of finishing a loaded project
/// (QVDocument::setImportHooks). Every hook may be null; the document then
/// does the least: no open panel (cancelled), no text layers (text files are
/// reported as failed imports), graphics memory always sufficient, the
/// system clock, missing media found by checking each footage file, no
/// 32-bit media, no 3D text warning, no template themes.
struct QV_EXPORT QVDocumentImportHooks {
    QVImportOpenPanelResult (*runOpenPanel)(const QVImportOpenPanel& panel) = nullptr;
    /// The open panel of opening media as a new document (one file); null:
    /// the plain open panel of the interaction, without document settings.
    QVImportOpenPanelResult (*runImportAsDocumentPanel)(const QVImportOpenPanel& panel) = nullptr;
    /// Lists the files an import could not bring in (their names), until
    /// dismissed; null: the interaction's alert with the names and reasons.
    void (*showImportFailures)(const std::vector<std::string>& fileNames) = nullptr;
    /// A scene node of the text framework's text-input factory named name
    /// that has loaded its text from the file at path, or null.
    QVSceneNode* (*createTextInputNode)(const KWString& name, const std::string& path) = nullptr;
    /// Loads the text of the file at path into a text layer made elsewhere
    /// (the library's text files); false when the node is no text layer or
    /// the file cannot be read.
    bool (*readTextContents)(QVSceneNode& layer, const std::string& path) = nullptr;
    /// Whether the graphics memory meets the recommended configuration for
    /// the document's scene settings.
    bool (*meetsRecommendedConfig)(const QVDocument& document) = nullptr;
    /// The current time in seconds since the epoch.
    long (*now)() = nullptr;
    /// Whether footage needs the 32-bit media framework (never on this
    /// system: there is none).
    bool (*requires32BitMedia)(const QVFootage& footage) = nullptr;
    /// Whether the scene holds 3D text, and the warning about its graphics
    /// memory.
    bool (*hasText3D)(const QVScene& scene) = nullptr;
    void (*show3DTextVRAMWarning)() = nullptr;
    /// Whether the template manager knows a system or user theme of this
    /// name, and adding a temporary non-system theme.
    bool (*hasTheme)(const std::string& name) = nullptr;
    void (*addTemporaryTheme)(const std::string& name) = nullptr;
};
