#pragma once

#include <Talvex/Document/QVDocument.h>
#include <Talvex/TalvexExport.h>

#include <runtime/DocumentController.h>

#include <runtime/PropertyList.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVObjCDocument;

namespace Rasterine {
class Context;
}

/// The application's document controller: what it adds across all open
/// window documents. Projects open at exit are reopened at the next start,
/// every document reloads its resources on demand, every document writes an
/// autosave copy at once, an autosave copy opens in place of its project,
/// and a batch tool resaves the templates of a folder tree.
///
/// Making one installs it as the shared controller, declares the window
/// document types to it, points the window documents' autosave moments at
/// their autosave methods and routes the autosave settings' changes to
/// updateAutosaveVault; destroying it undoes that. Main thread only.
class QV_EXPORT QVDocumentController : public rt::DocumentController {
public:
    /// User-defaults keys (absolute file URL strings).
    static constexpr const char* kDocumentsOpenAtExitKey = "NSDocumentController::DocumentsOpenAtExit";
    static constexpr const char* kDocumentOpenLastKey = "QVObjCDocument::DocumentOpenLast";

    QVDocumentController();
    ~QVDocumentController() override;

    /// The shared controller when it is one of these, else null.
    static QVDocumentController* sharedController();

    /// The open-at-exit list when it holds an entry, else the last closed
    /// project when there is one, else nothing.
    static std::vector<std::string> previouslyOpenDocumentsOrLastOpenDocument();
    /// Opens those in order, with display unless told otherwise (a caller
    /// that shows them itself); answers the strings that opened.
    std::vector<std::string> openPreviouslyOpenDocuments(bool display = true);

    /// User-defaults key of the recent projects (file URL strings, newest first).
    static constexpr const char* kRecentDocumentsKey = "QVDocumentController::RecentDocuments";
    static constexpr std::size_t kMaximumRecentDocumentCount = 10;
    /// The projects opened from a file or closed with one most recently,
    /// newest first, as file URL strings (at most ten; the template
    /// browser's Recent lists them).
    static std::vector<std::string> recentDocumentURLs();
    /// Puts the project at `path` first in the recent list (once).
    static void noteNewRecentDocumentURL(const std::string& path);
    static void clearRecentDocuments();
    /// Stores the URL strings of the open documents that have files, in
    /// list order, and writes the user defaults at once.
    void savePathsOfOpenDocuments();

    /// Every open document's scene reloads its resources in the calling
    /// thread's current graphics context.
    void releaseResourcesOfDocuments();
    /// Filled by the graphics layer: the calling thread's current context
    /// (null when it has none, and while the hook is empty).
    static void setCurrentContextHook(std::function<Rasterine::Context*()> hook);

    /// An autosave copy of every open document, now.
    void updateAutosaveVault();

    /// Opens the copy at `copyPath` as a new document that takes over
    /// `fileURL`, the modification date of the file there and `type`, and
    /// counts as changed. Null (nothing more done) when the copy does not open.
    QVObjCDocument* restoreDocumentFromAutosave(const std::string& copyPath, const std::string& fileURL,
                                                QVDocumentType type);

    /// Counts of a batch run.
    struct BatchResult {
        int opened = 0;
        int failed = 0;
        int resaved = 0;
    };
    /// Opens every template below `folder` (".svn" folders skipped); unless
    /// option is 1 remakes its poster frames and preview movie (the template
    /// preview hook), unless option is 0 writes it to its own file again.
    /// "suppressOlderVersionWarning" is on for the run and restored afterwards.
    BatchResult generateTemplatePreviewsInDirectory(const std::string& folder, long option);
    /// Remakes a template's poster frames and preview movie in the batch run
    /// (document, the template file's full path): the save-as-template
    /// controller installs it. Empty: no previews are made.
    static void setTemplatePreviewHook(std::function<void(QVObjCDocument&, const std::string& path)> hook);

    /// The settings the next untitled document takes (the template
    /// browser's new-document settings; see QVNewDocumentSettings.h).
    void setDictionaryForPendingDocument(rt::PropertyList::Dictionary settings);
    const std::optional<rt::PropertyList::Dictionary>& dictionaryForPendingDocument() const
    {
        return _pendingDocumentSettings;
    }
    /// Opens an untitled document that takes the pending settings (which
    /// are used up), then displays it when asked. Null when none opens.
    QVObjCDocument* openUntitledDocumentWithPendingSettings(bool display, std::string* error);
    /// Import as Project: asks for one media file in an open panel, then
    /// opens an untitled document whose first layer is that file, and
    /// displays it when asked. Null when the panel is cancelled (error
    /// empty) or nothing opens (error set).
    QVObjCDocument* importAsDocument(bool display, std::string* error);

    /// "file://" and the path, percent-escaped.
    static std::string fileURLString(const std::string& path);
    /// The same for the path made absolute (from the current folder) and
    /// normal: what the user defaults keep, so that a project opened by a
    /// relative name is found again from anywhere.
    static std::string absoluteFileURLString(const std::string& path);
    /// The path of a file URL string, or of an absolute path; empty for anything else.
    static std::string pathFromURLString(const std::string& text);

private:
    std::optional<rt::PropertyList::Dictionary> _pendingDocumentSettings;
};
