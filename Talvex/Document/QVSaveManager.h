#pragma once

#include <Talvex/Document/QVCopyFootageInfo.h>
#include <Talvex/Document/QVCopyFootageOperation.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class QVObjCDocument;

/// Collect methods of a save: what happens to a project's media.
enum QVCollectMethod : std::uint32_t {
    /// The media stay where they are.
    kQVCollectNone = 0,
    /// The project goes into a folder named after it, its media into the
    /// folder "Media" inside that one.
    kQVCollectIntoFolder = 1,
};

/// Collects the media of a project next to it when it is saved: builds the
/// footage list (every media file the project uses, with where its copy
/// goes), copies it into the folder "Media" of the project's folder through
/// the shared media copier, and points the project's footage at the copies.
///
/// One shared instance serves the save flows, the save panel's accessory and
/// the template sheet; its document is whichever set it last. Main thread
/// only. Problems are told to the user through rt::Interaction alerts.
class QV_EXPORT QVSaveManager {
public:
    /// The name of the media folder inside a project's folder.
    static constexpr const char* kMediaFolderName = "Media";

    /// The shared instance, made on first use.
    static QVSaveManager& sharedInstance();

    /// No document, both methods kQVCollectNone, unused media left out.
    QVSaveManager() = default;
    QVSaveManager(const QVSaveManager&) = delete;
    QVSaveManager& operator=(const QVSaveManager&) = delete;

    /// The document being saved (not owned).
    QVObjCDocument* doc() const { return _doc; }
    void setDoc(QVObjCDocument* document) { _doc = document; }
    /// document is going away: forget it (and its footage list) when it is
    /// the current one.
    void forgetDocument(const QVObjCDocument* document);
    /// The collect method of save and save-as.
    std::uint32_t saveMethod() const { return _saveMethod; }
    void setSaveMethod(std::uint32_t method) { _saveMethod = method; }
    /// The collect method of template saves.
    std::uint32_t saveTemplateMethod() const { return _saveTemplateMethod; }
    void setSaveTemplateMethod(std::uint32_t method) { _saveTemplateMethod = method; }
    /// Whether media that no object uses is collected too. Changing it drops
    /// the footage list.
    bool includeUnused() const { return _includeUnused; }
    void setIncludeUnused(bool include);

    /// Makes document the current one and builds its footage list for a copy
    /// into destination (a folder path). Without a core document the list is
    /// not built and an alert says so.
    void buildFootageListForDocument(QVObjCDocument* document, const std::string& destination);
    /// Whether footage lists leave out media whose files are gone (an image
    /// sequence without any frame file), so that a collect copies what is
    /// there; off by default, when a missing file fails the collect.
    bool skipsMissingMedia() const { return _skipsMissingMedia; }
    void setSkipsMissingMedia(bool skip) { _skipsMissingMedia = skip; }
    /// The sources the last footage list left out for being missing.
    const std::vector<std::string>& skippedMissingSources() const { return _skippedMissingSources; }
    /// Whether footage lists leave out files that do not open as media
    /// through the media layer (a text file, a key, a pipe named as a
    /// still), so that a collect never copies them; off by default.
    bool refusesNonMedia() const { return _refusesNonMedia; }
    void setRefusesNonMedia(bool refuse) { _refusesNonMedia = refuse; }
    /// The sources the last footage list refused as not media, each with
    /// the media layer's reason.
    const std::vector<std::pair<std::string, std::string>>& refusedSources() const { return _refusedSources; }

    /// The footage list as last built (none before, or after it was dropped).
    const std::optional<QVCopyFootageMap>& footageList() const { return _fileURLToFootageInfoMap; }

    /// Whether the project uses media outside its media folder (with a media
    /// folder) or any media at all (without one); false when the document's
    /// collect method is kQVCollectNone. Makes document the current one;
    /// without a core document an alert says so and the answer is false.
    bool findExternalMediaForDocument(QVObjCDocument* document);

    /// Collects into folder, the folder of the project saved in place.
    void collectForSave(const std::string& folder);
    /// Collects into folder for a save-as. With kQVCollectIntoFolder the
    /// folder (not its parents) and its media folder are made first; when
    /// either cannot be made an alert names it and nothing is copied.
    /// Nothing without a current document.
    void collectForSaveAs(const std::string& folder);
    /// Collects into the folder of the template file templatePath. With the
    /// template method kQVCollectIntoFolder, a media folder there that cannot
    /// be written to, or that is missing and cannot be made, is refused with
    /// an alert. False when refused or without a current document.
    bool collectForTemplate(const std::string& templatePath);
    /// Collects the current document's media into the media folder of folder:
    /// drops unused footage first unless includeUnused (one undoable step),
    /// builds the footage list, copies it through the shared copier (showing
    /// folder as the destination) and, when the copy finished, points the
    /// footage at the copies. A failed copy is reported in an alert naming
    /// both paths; the footage then keeps its original files. Answers the
    /// copy's status (kQVCopyFootageFinished, ...Cancelled, ...Failed);
    /// kQVCopyFootageFailed also without a current document or a main loop.
    int collectMediaToDirectory(const std::string& folder);
    /// The error of the last collect that failed (none after a success).
    const std::optional<QVCopyFootageError>& lastCollectError() const { return _lastCollectError; }

    /// Deletes the footage that no object uses from the current document's
    /// scene, as one undoable step.
    void deleteUnusedFootage();

    /// The bytes the current document's media take (include-unused as set),
    /// from sizes already measured; 0 without a core document.
    std::uint64_t mediaSize();
    /// The number of files that a collect would copy (image sequences count
    /// each frame); 0 without a core document.
    std::uint64_t footageListSize();

    /// The localised text of key with each "%@" of it replaced by the next of
    /// values (no printf conversion is made).
    static std::string localizedFormat(const char* key, const std::vector<std::string>& values = {});
    /// Shows the warning alert "Save Alert Title" with text and an OK button.
    static void showSaveAlert(const std::string& text);

private:
    /// The current document's map for destination, or none (no core document).
    std::optional<QVCopyFootageMap> mapForCurrentDocument(const std::string& destination);

    std::optional<QVCopyFootageMap> _fileURLToFootageInfoMap;
    bool _includeUnused = false;
    std::uint32_t _saveMethod = kQVCollectNone;
    std::uint32_t _saveTemplateMethod = kQVCollectNone;
    QVObjCDocument* _doc = nullptr;
    std::optional<QVCopyFootageError> _lastCollectError;
    bool _skipsMissingMedia = false;
    std::vector<std::string> _skippedMissingSources;
    bool _refusesNonMedia = false;
    std::vector<std::pair<std::string, std::string>> _refusedSources;
};
