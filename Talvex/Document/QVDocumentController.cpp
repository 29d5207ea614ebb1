/*
 * Keeps track of open project documents: it reopens them at launch, lists recent ones, autosaves
 * and restores them, resaves templates in bulk and makes new projects from media. The constructor
 * installs the object as the shared rt::DocumentController and wires the autosave and open hooks,
 * which the destructor takes out again. Paths are stored in the user defaults as file URL strings
 * and turned back into paths when documents reopen. The rendering context and the template
 * previews come from hooks kept in function-local statics, so they are shared by the whole process
 * and may be empty.
 */
#include <Talvex/Document/QVDocumentController.h>
#include <cmtime/CMTime.h>
#include <kernwell/KWVector2.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <runtime/Interaction.h>
#include <Talvex/Document/QVNewDocumentSettings.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <runtime/Document.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <kernwell/KWHexDigits.h>
#include <kernwell/KWURL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

// Returns a reference, so the setter assigns through it and readers see the same object. The
// static is built on the first call and stays empty until a hook is set.
std::function<Rasterine::Context*()>& currentContextHook()
{
    static std::function<Rasterine::Context*()> hook;
    return hook;
}

std::function<void(QVObjCDocument&, const std::string&)>& templatePreviewHook()
{
    static std::function<void(QVObjCDocument&, const std::string&)> hook;
    return hook;
}

rt::UserDefaults& controllerDefaults()
{
    return QVPreferenceManager::Instance()->userDefaults();
}

/// The log line of the batch tool for an extension, or null for other files.
const char* batchAnnouncement(const std::string& extension)
{
    // The match is exact and case-sensitive, dot included: ".plxe" is taken, ".PLXE" is not. The
    // result serves as a printf format with one argument, so each string must hold exactly one %s.
    if (extension == ".plxe")
        return "resaveTemplatesInDirectory: Open effect %s\n";
    if (extension == ".plxn")
        return "resaveTemplatesInDirectory: Open generator %s\n";
    if (extension == ".plxt")
        return "resaveTemplatesInDirectory: Open transition %s\n";
    if (extension == ".plxi")
        return "resaveTemplatesInDirectory: Open title %s\n";
    return nullptr;
}

} // namespace

QVDocumentController::QVDocumentController()
{
    rt::DocumentController::install(this);
    QVObjCDocument::installInDocumentController(*this);
    QVObjCDocument::installAutosaveHooks();
    // A project opened from its file becomes the most recent one.
    Hooks opened = hooks();
    // The earlier handler is moved into the lambda before the new one is assigned, so handlers
    // chain instead of replacing each other. An untitled document has no file URL and is not
    // noted, but the earlier handler still runs for it.
    opened.didOpenDocument = [earlier = std::move(opened.didOpenDocument)](rt::Document& document) {
        if (!document.fileURL().empty())
            noteNewRecentDocumentURL(document.fileURL());
        if (earlier)
            earlier(document);
    };
    setHooks(std::move(opened));
    QVPreferenceManager::setAutosaveSettingsChangedHandler([] {
        // The handler captures no pointer and looks the controller up when the settings change, so
        // it does nothing if the shared controller is of another class.
        if (QVDocumentController* controller = sharedController())
            controller->updateAutosaveVault();
    });
}

QVDocumentController::~QVDocumentController()
{
    // Hooks are removed just when this object is still the installed controller; otherwise
    // destroying an old one would strip the hooks of its successor.
    if (&rt::DocumentController::shared() == this) {
        QVPreferenceManager::setAutosaveSettingsChangedHandler(nullptr);
        QVObjCDocument::setAutosaveHooks({});
        rt::DocumentController::install(nullptr);
    }
}

QVDocumentController* QVDocumentController::sharedController()
{
    return dynamic_cast<QVDocumentController*>(&rt::DocumentController::shared());
}

// ---- reopening --------------------------------------------------------------

std::string QVDocumentController::fileURLString(const std::string& path)
{
    return QVObjCDocument::fileURLStringForPath(path);
}

std::string QVDocumentController::absoluteFileURLString(const std::string& path)
{
    // The error_code overload reports failure without throwing. Normalising makes two spellings of
    // one file compare equal: "/a/b/../c" becomes "/a/c". Symbolic links are not resolved. An
    // empty path, or one that fails here, is converted as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    return fileURLString(error || path.empty() ? path : absolute.string());
}

std::string QVDocumentController::pathFromURLString(const std::string& text)
{
    std::string path;
    if (text.rfind("file://", 0) == 0) {
        const std::string rest = text.substr(7);
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '%') {
                // Both digits must lie inside the string, so a cut-off escape such as "%4" at the
                // end yields -1 and rejects the whole URL. For "%20" the digits 2 and 0 give 2 *
                // 16 + 0 = 32, a space.
                const int high = i + 2 < rest.size() ? KWHex::decode_hex_digit(rest[i + 1]) : -1;
                const int low = i + 2 < rest.size() ? KWHex::decode_hex_digit(rest[i + 2]) : -1;
                if (high < 0 || low < 0)
                    return std::string();
                path += char(high * 16 + low);
                // Steps over the two digits; the loop's own increment steps over the percent sign.
                i += 2;
            } else {
                path += rest[i];
            }
        }
    } else {
        path = text;
    }
    // Only absolute paths without NUL name a file.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return std::string();
    return path;
}

std::vector<std::string> QVDocumentController::previouslyOpenDocumentsOrLastOpenDocument()
{
    rt::UserDefaults& defaults = controllerDefaults();
    std::vector<std::string> urls;
    if (const auto list = defaults.arrayForKey(kDocumentsOpenAtExitKey)) {
        for (const rt::PropertyList& item : *list)
            if (item.isString())
                urls.push_back(item.string());
    }
    // A list that is missing, empty or without strings falls through to the single last document.
    // That includes the empty list savePathsOfOpenDocuments stores when no open document has a
    // file.
    if (!urls.empty())
        return urls;
    if (const auto last = defaults.stringForKey(kDocumentOpenLastKey); last && !last->empty())
        return {*last};
    return {};
}

std::vector<std::string> QVDocumentController::openPreviouslyOpenDocuments(bool display)
{
    std::vector<std::string> opened;
    for (const std::string& url : previouslyOpenDocumentsOrLastOpenDocument()) {
        const std::string path = pathFromURLString(url);
        if (path.empty())
            continue;
        std::string error;
        // A document that fails to open is left out and the rest are still tried; its error text
        // is dropped. The result holds the stored strings, not the decoded paths.
        if (openDocumentWithContentsOfURL(path, display, &error))
            opened.push_back(url);
    }
    return opened;
}

std::vector<std::string> QVDocumentController::recentDocumentURLs()
{
    std::vector<std::string> urls;
    if (const auto list = controllerDefaults().arrayForKey(kRecentDocumentsKey))
        for (const rt::PropertyList& item : *list)
            if (item.isString() && urls.size() < kMaximumRecentDocumentCount)
                urls.push_back(item.string());
    return urls;
}

// Moves the file to the front, drops its older entry and cuts the list at the maximum. With A, B,
// C stored, noting B gives B, A, C.
void QVDocumentController::noteNewRecentDocumentURL(const std::string& path)
{
    if (path.empty())
        return;
    const std::string url = absoluteFileURLString(path);
    rt::PropertyList::Array urls{rt::PropertyList(url)};
    for (const std::string& earlier : recentDocumentURLs())
        if (earlier != url && urls.size() < kMaximumRecentDocumentCount)
            urls.emplace_back(earlier);
    // Written with the other defaults (the last closed project's too), not at once.
    controllerDefaults().setObject(kRecentDocumentsKey, rt::PropertyList(std::move(urls)));
}

void QVDocumentController::clearRecentDocuments()
{
    // Stores an empty array under the key instead of removing it; recentDocumentURLs then returns
    // an empty list.
    controllerDefaults().setObject(kRecentDocumentsKey, rt::PropertyList(rt::PropertyList::Array()));
}

void QVDocumentController::savePathsOfOpenDocuments()
{
    rt::PropertyList::Array urls;
    // Untitled documents have no file to reopen and are skipped.
    for (const rt::Document* document : documents())
        if (!document->fileURL().empty())
            urls.emplace_back(absoluteFileURLString(document->fileURL()));
    rt::UserDefaults& defaults = controllerDefaults();
    defaults.setObject(kDocumentsOpenAtExitKey, rt::PropertyList(std::move(urls)));
    // Synchronised here, unlike the recent list, so the list of open documents does not wait for a
    // later write.
    defaults.synchronize();
}

// ---- resources and autosave -------------------------------------------------

void QVDocumentController::setCurrentContextHook(std::function<Rasterine::Context*()> hook)
{
    currentContextHook() = std::move(hook);
}

void QVDocumentController::releaseResourcesOfDocuments()
{
    // The hook is asked once, so all scenes get the same context, which is null when no hook is
    // set.
    Rasterine::Context* context = currentContextHook() ? currentContextHook()() : nullptr;
    for (rt::Document* document : documents()) {
        auto* window = dynamic_cast<QVObjCDocument*>(document);
        if (window && window->getDocument() && window->getDocument()->getScene())
            window->getDocument()->getScene()->reloadResources(context);
    }
}

void QVDocumentController::updateAutosaveVault()
{
    // A copy of the list: autosaving never opens or closes documents, but a
    // document's code may.
    const std::vector<rt::Document*> open = documents();
    // An earlier document's autosave may have closed this one, so membership is checked before the
    // pointer is used.
    for (rt::Document* document : open)
        if (containsDocument(document))
            document->autosaveIfNeeded(true);
}

// Opens the autosaved copy, then gives the document the URL, date and type of the project it
// stands for. An empty fileURL restores it as an untitled document. Returns null, after logging,
// if the copy does not open as a QVObjCDocument.
QVObjCDocument* QVDocumentController::restoreDocumentFromAutosave(const std::string& copyPath,
                                                                  const std::string& fileURL, QVDocumentType type)
{
    std::string error;
    std::unique_ptr<rt::Document> made = makeDocumentWithContentsOfURL(copyPath, std::string(), &error);
    auto* window = dynamic_cast<QVObjCDocument*>(made.get());
    if (!window) {
        rt::Log::warning("autosave: the copy " + copyPath + " did not open: " + error);
        return nullptr;
    }
    window->setFileURL(fileURL);
    // The date is read from the project's own file, not from the copy, to match the URL just set.
    window->setFileModificationDate(fileURL.empty() ? std::nullopt : rt::Document::modificationDateOfFile(fileURL));
    window->setType(type);
    window->updateChangeCount(rt::Document::Change::readOtherContents);
    // Ownership passes to the controller here; the raw window pointer stays usable because the
    // object itself does not move.
    addDocument(std::move(made));
    window->makeWindowControllers();
    window->showWindows();
    return window;
}

// ---- batch resave -------------------------------------------------------------

QVDocumentController::BatchResult QVDocumentController::generateTemplatePreviewsInDirectory(const std::string& folder,
                                                                                           long option)
{
    namespace fs = std::filesystem;
    BatchResult result;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // The previous setting is kept so that it can be put back after the walk, whatever it was.
    const bool suppressed = preferences->getShouldSuppressOlderVersionWarning();
    preferences->setShouldSuppressOlderVersionWarning(true);

    std::error_code walkError;
    // An unreadable start folder sets walkError, the loop does not run and all counts keep their
    // initial values. An error while advancing ends the walk with the counts so far.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, walkError);
    for (; !walkError && walk != fs::recursive_directory_iterator(); walk.increment(walkError)) {
        // Taken relative to the start folder, so a ".svn" in the path leading to that folder does
        // not exclude everything.
        const fs::path relative = walk->path().lexically_relative(folder);
        if (relative.string().find(".svn") != std::string::npos && walk->is_directory()) {
            // Must come before the loop's increment, which would otherwise descend into the
            // folder.
            walk.disable_recursion_pending();
            continue;
        }
        // Files inside ".svn" folders are never reached; a file whose own
        // name holds ".svn" is still handled by its extension.
        const char* announcement = batchAnnouncement(walk->path().extension().string());
        if (!announcement)
            continue;
        std::fprintf(stderr, announcement, relative.string().c_str());
        const std::string path = walk->path().string();
        std::string error;
        rt::Document* document = openDocumentWithContentsOfURL(path, true, &error);
        if (!document) {
            std::fprintf(stderr, "resaveTemplatesInDirectory: Error opening %s, code %s\n", path.c_str(),
                         error.c_str());
            ++result.failed;
            continue;
        }
        ++result.opened;
        auto* window = dynamic_cast<QVObjCDocument*>(document);
        // Every option but 1 remakes the posters and the preview movie.
        if (option != 1 && window && templatePreviewHook())
            templatePreviewHook()(*window, path);
        // Every option but 0: a plain write of the project over its own
        // file, without previews.
        if (option != 0 && window && window->getDocument()) {
            try {
                const KWURL url{KWString(path)};
                // A save that returns false or throws is not counted as resaved, nor as failed,
                // which counts files that did not open. A std::exception is logged and the walk
                // goes on.
                if (window->getDocument()->save(url, url))
                    ++result.resaved;
            } catch (const std::exception& error) {
                std::fprintf(stderr, "resaveTemplatesInDirectory: Error saving %s, %s\n", path.c_str(), error.what());
            }
        }
        document->close();
        // Purged on each round so closed templates do not pile up over a large folder; document
        // and window must not be used after this.
        purgeClosedDocuments();
    }
    preferences->setShouldSuppressOlderVersionWarning(suppressed);
    return result;
}

void QVDocumentController::setTemplatePreviewHook(std::function<void(QVObjCDocument&, const std::string&)> hook)
{
    templatePreviewHook() = std::move(hook);
}

void QVDocumentController::setDictionaryForPendingDocument(rt::PropertyList::Dictionary settings)
{
    // Replaces settings still waiting from an earlier call; the next
    // openUntitledDocumentWithPendingSettings uses them up.
    _pendingDocumentSettings = std::move(settings);
}

QVObjCDocument* QVDocumentController::importAsDocument(bool display, std::string* error)
{
    QVImportOpenPanelResult chosen;
    // Sequence search starts switched off and is enabled by clearing this bit when the panel asks
    // for it. The plain open panel leaves the flags as they are here.
    std::uint32_t flags = QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch;
    if (const auto runPanel = QVDocument::getImportHooks().runImportAsDocumentPanel) {
        // The application's media panel: its switches and, for a still, the
        // new document's rate, aspect and field order.
        QVImportOpenPanel request;
        request.title = QVLocalizedString("Import Files Window Title").toUTF8();
        request.prompt = QVLocalizedString("Import Prompt").toUTF8();
        request.allowsMultipleSelection = false;
        chosen = runPanel(request);
        if (chosen.ok && chosen.doSequenceSearch)
            flags &= ~std::uint32_t(QVDocument::kImportNoSequenceSearch);
        if (chosen.importAllTracks)
            flags |= QVDocument::kImportAllTracks;
        if (chosen.shouldImportAs360)
            flags |= QVDocument::kImport360;
    } else {
        rt::OpenPanel panel;
        panel.title = QVLocalizedString("Import Files Window Title").toUTF8();
        panel.canChooseFiles = true;
        panel.canChooseDirectories = false;
        panel.allowsMultipleSelection = false;
        const rt::OpenPanelResult plain = rt::Interaction::current().runOpenPanel(panel);
        chosen.ok = plain.ok;
        chosen.paths = plain.paths;
    }
    // Cancelling returns null before a document is made and leaves error untouched, so null with
    // no error text is not a failure.
    if (!chosen.ok || chosen.paths.empty())
        return nullptr;
    // Opened without display so that format, settings and media are in place before the windows
    // are made below.
    rt::Document* opened = openUntitledDocumentAndDisplay(false, error);
    auto* document = dynamic_cast<QVObjCDocument*>(opened);
    if (document == nullptr || document->getDocument() == nullptr)
        return nullptr;
    QVDocument& core = *document->getDocument();
    // The project takes the format of the media it is made from.
    bool isMovie = true;
    QVFormatNewDocumentFromMedia(core, chosen.paths.front(), &isMovie);
    // A still or an image sequence takes the rate, aspect and fields the
    // user gave; a movie keeps its own.
    if (!isMovie && !chosen.documentSettings.empty()) {
        rt::PropertyList::Dictionary settings;
        for (const auto& [key, value] : chosen.documentSettings)
            settings[key] = rt::PropertyList(value);
        // Applied after the media's format, so the user's values win where both set the same
        // thing.
        QVApplyNewDocumentSettings(core, settings);
    }
    std::vector<std::string> paths{chosen.paths.front()};
    // With the search on, the single chosen path is replaced by what getAllSequences finds for it.
    if (!(flags & QVDocument::kImportNoSequenceSearch))
        paths = QVDocument::getAllSequences(paths);
    core.import(paths, nullptr, KWVector2<float>(0.0f, 0.0f), false, flags, kCMTimeZero, nullptr);
    // A failed import still returns the new document, so a caller must look at error as well as at
    // the pointer.
    if (!core.getLastImportFailures().empty() && error != nullptr)
        *error = chosen.paths.front() + ": cannot be imported";
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

QVObjCDocument* QVDocumentController::openUntitledDocumentWithPendingSettings(bool display, std::string* error)
{
    std::optional<rt::PropertyList::Dictionary> settings = std::move(_pendingDocumentSettings);
    // Moving from an optional leaves it engaged with a moved-from value, so the reset is needed to
    // mark it empty. It happens before opening, so the settings serve one attempt even if that
    // fails.
    _pendingDocumentSettings.reset();
    rt::Document* opened = openUntitledDocumentAndDisplay(false, error);
    auto* document = dynamic_cast<QVObjCDocument*>(opened);
    if (document == nullptr)
        return nullptr;
    // Applied while the document is still hidden, so its windows are created with the final
    // settings.
    if (settings && document->getDocument() != nullptr)
        QVApplyNewDocumentSettings(*document->getDocument(), *settings);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

