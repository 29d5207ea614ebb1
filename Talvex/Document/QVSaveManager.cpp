/*
 * Lists the media files a document uses, tells whether some lie outside its media folder, and
 * copies them into such a folder for a save, a save under a new name or a template. The document
 * given to buildFootageListForDocument or findExternalMediaForDocument is remembered, and the
 * other methods work on it, so one of the two has to run before collecting. mapForCurrentDocument
 * makes the filtered list for all of them. collectMediaToDirectory does the copying and, once it
 * has finished, connects the scene's footage to the copies.
 */
#include <Talvex/Document/QVSaveManager.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVCopyFootage.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <cerrno>
#include <exception>
#include <memory>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


std::string managerWithoutTrailingSlashes(std::string path)
{
    // The size test keeps the root folder: "/media//" becomes "/media", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

/// The path with its links resolved when it exists, else as given: two
/// spellings of one folder compare equal.
std::string managerComparable(const std::string& path)
{
    const std::string resolved = rt::FileSystem::resolvePath(path);
    return resolved.empty() ? managerWithoutTrailingSlashes(path) : resolved;
}

std::string managerCurrentFolder()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

/// Makes folder (not its parents); an existing folder is fine.
bool managerMakeFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    // A plain file of that name also gives EEXIST, so the folder test is needed. errno is read
    // first, before the test can change it.
    return errno == EEXIST && rt::FileSystem::isDirectory(folder);
}

/// Why source does not open as media (empty when it does): the media layer
/// picks its reader from the file's content, as `plexa probe` does, and
/// refuses what none can read, so a file that merely has a media name is
/// never taken for one.
std::string managerWhyNotMedia(const KWURL& source)
{
    std::shared_ptr<FLClip> clip;
    std::string reason;
    if (FLMediaManager::getInstance().open(source, clip, nullptr, true, &reason) == kFLNoErr && clip)
        return {};
    // The readers' reasons begin with the path, which the caller names.
    const std::string path = source.getPath().toUTF8() + ": ";
    // For "/m/a.mov", the reason "/m/a.mov: bad header" becomes "bad header". A reason that held
    // only the prefix ends up empty and gets the general text below.
    if (reason.compare(0, path.size(), path) == 0)
        reason.erase(0, path.size());
    return reason.empty() ? std::string("not a media file the program can read") : reason;
}

void managerShowBuildListAlert()
{
    QVSaveManager::showSaveAlert(QVLocalizedString("Save Alert Build List").toUTF8());
}

} // namespace

QVSaveManager& QVSaveManager::sharedInstance()
{
    static QVSaveManager* instance = new QVSaveManager;
    return *instance;
}

std::string QVSaveManager::localizedFormat(const char* key, const std::vector<std::string>& values)
{
    return QVCopyFootage::fillFormat(QVLocalizedString(key).toUTF8(), values);
}

void QVSaveManager::showSaveAlert(const std::string& text)
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = QVLocalizedString("Save Alert Title").toUTF8();
    alert.informativeText = text;
    alert.buttons = {QVLocalizedString("Save Alert Ok").toUTF8()};
    rt::Interaction::current().runAlert(alert);
}

void QVSaveManager::forgetDocument(const QVObjCDocument* document)
{
    if (!document || document != _doc)
        return;
    // The list was built from this document, so both go together.
    _doc = nullptr;
    _fileURLToFootageInfoMap.reset();
}

void QVSaveManager::setIncludeUnused(bool include)
{
    if (include == _includeUnused)
        return;
    _includeUnused = include;
    // The list was built under the other setting and no longer fits; setting the same value again
    // keeps it.
    _fileURLToFootageInfoMap.reset();
}

// Builds a new map on each call and stores none; the caller decides whether to keep it. Answers no
// value without a document, or when the map can't be built. The two filters depend on their own
// switches and take entries out of the map, so sizes, counts and copies leave them out too.
std::optional<QVCopyFootageMap> QVSaveManager::mapForCurrentDocument(const std::string& destination)
{
    if (!_doc || !_doc->getDocument())
        return std::nullopt;
    std::optional<QVCopyFootageMap> map =
        QVCopyFootageInfo::fileURLToFootageInfoMap(_doc->getDocument(), _includeUnused, destination);
    // Both lists describe the latest call only, and a call from mediaSize or footageListSize
    // replaces them as well.
    _skippedMissingSources.clear();
    _refusedSources.clear();
    if (map && _skipsMissingMedia) {
        for (auto it = map->begin(); it != map->end();) {
            const KWURL& source = it->second.sourceURL();
            // An image sequence is missing when none of its images is found; a single file is
            // looked up by its path.
            const bool missing = source.isSequence() ? QVCopyFootageInfo::QV_imageSequenceURLs(source).empty()
                                                     : !rt::FileSystem::exists(it->second.sourcePath());
            if (missing) {
                // The path is noted before erase, which destroys the entry that source refers to.
                // erase answers the next entry, so only the other branch advances.
                _skippedMissingSources.push_back(it->second.sourcePath());
                it = map->erase(it);
            } else {
                ++it;
            }
        }
    }
    // Runs after the missing files are taken out, so with both switches on a missing file is
    // listed as skipped and not also as refused. Each remaining source is opened, which costs time
    // on long lists.
    if (map && _refusesNonMedia) {
        for (auto it = map->begin(); it != map->end();) {
            if (std::string why = managerWhyNotMedia(it->second.sourceURL()); !why.empty()) {
                _refusedSources.emplace_back(it->second.sourcePath(), std::move(why));
                it = map->erase(it);
            } else {
                ++it;
            }
        }
    }
    return map;
}

void QVSaveManager::buildFootageListForDocument(QVObjCDocument* document, const std::string& destination)
{
    // Set before the map is built, because mapForCurrentDocument reads the document from here.
    _doc = document;
    if (!_doc || !_doc->getDocument()) {
        managerShowBuildListAlert();
        return;
    }
    _fileURLToFootageInfoMap = mapForCurrentDocument(destination);
}

bool QVSaveManager::findExternalMediaForDocument(QVObjCDocument* document)
{
    _doc = document;
    if (!_doc || !_doc->getDocument()) {
        managerShowBuildListAlert();
        return false;
    }
    if (_doc->saveMethod() == kQVCollectNone)
        return false;
    // Without a media folder nothing counts as collected yet: the reference
    // is the file itself, which no media file's folder equals.
    std::string reference = _doc->fileURL();
    // For a document "/p/show" the reference becomes the media folder inside "/p".
    if (_doc->hasMediaFolder())
        reference = rt::FileSystem::join(rt::FileSystem::parentFolder(reference), kMediaFolderName);
    const std::optional<QVCopyFootageMap> map = mapForCurrentDocument(reference);
    if (!map)
        return false;
    const std::string referenceFolder = managerComparable(reference);
    // Only the direct parent folder is compared: a file right inside the media folder is
    // collected, while one in a subfolder of it still counts as external. The first external file
    // settles the answer.
    for (const auto& [source, info] : *map)
        if (managerComparable(rt::FileSystem::parentFolder(info.sourcePath())) != referenceFolder)
            return true;
    return false;
}

void QVSaveManager::collectForSave(const std::string& folder)
{
    collectMediaToDirectory(folder);
}

void QVSaveManager::collectForSaveAs(const std::string& folder)
{
    if (!_doc)
        return;
    if (_saveMethod == kQVCollectIntoFolder) {
        const std::string media = rt::FileSystem::join(folder, kMediaFolderName);
        // The order matters: managerMakeFolder makes no parents, so the media folder can only be
        // made once folder exists.
        for (const std::string& needed : {folder, media})
            if (!managerMakeFolder(needed)) {
                showSaveAlert(localizedFormat("Unable to save to directory", {needed}));
                return;
            }
    }
    collectMediaToDirectory(folder);
}

// Goes by the template's own collect method, not the one the save panel sets. The folder that
// holds the template has to exist already, as only the media folder is made here.
bool QVSaveManager::collectForTemplate(const std::string& templatePath)
{
    if (!_doc)
        return false;
    const std::string folder = rt::FileSystem::parentFolder(templatePath);
    if (_saveTemplateMethod == kQVCollectIntoFolder) {
        const std::string media = rt::FileSystem::join(folder, kMediaFolderName);
        if (rt::FileSystem::exists(media)) {
            // Adding files to a folder takes both write and search permission, hence the two
            // flags.
            if (!rt::FileSystem::isDirectory(media) || ::access(media.c_str(), W_OK | X_OK) != 0) {
                showSaveAlert(localizedFormat("Can't write file permission", {media}));
                return false;
            }
        } else if (!managerMakeFolder(media)) {
            showSaveAlert(localizedFormat("Unable to save to template directory", {media}));
            return false;
        }
    }
    // A copy that failed (said in its alert) saves no template naming media
    // it does not hold.
    return collectMediaToDirectory(folder) != kQVCopyFootageFailed;
}

int QVSaveManager::collectMediaToDirectory(const std::string& folder)
{
    // Cleared first, so an error found afterwards belongs to this run. A cancelled run leaves it
    // empty, and so does a run without a document, although that one answers failed.
    _lastCollectError.reset();
    if (!_doc || !_doc->getDocument()) {
        managerShowBuildListAlert();
        return kQVCopyFootageFailed;
    }
    // Has to come before the list is built, so that the removed footage is not in it. This changes
    // the document's scene, not just the list.
    if (!_includeUnused)
        deleteUnusedFootage();
    buildFootageListForDocument(_doc, rt::FileSystem::join(folder, kMediaFolderName));
    // A copy of its own, so the entries last until reconnectFootage even if the stored list is
    // reset meanwhile, as forgetDocument does.
    QVCopyFootageMap map = _fileURLToFootageInfoMap ? *_fileURLToFootageInfoMap : QVCopyFootageMap{};

    // The copier runs the completion before it returns, except after a
    // cancel: then it arrives on a later pass, when only the status is left
    // to note, so it must not reach this frame.
    struct Outcome {
        bool completed = false;
        int status = kQVCopyFootageCancelled;
        std::optional<QVCopyFootageError> error;
    };
    // Shared with the completion, which may outlive this call; a reference to a local variable
    // would dangle by then.
    auto outcome = std::make_shared<Outcome>();
    auto completion = [outcome](std::uint64_t, std::uint64_t, int copyStatus,
                                const std::optional<QVCopyFootageError>& error, double) {
        if (outcome->completed)
            return;
        outcome->completed = true;
        outcome->status = copyStatus;
        outcome->error = error;
    };
    try {
        QVCopyFootage::sharedInstance().copyFootage(
            map, folder, [](std::uint64_t, std::uint64_t, double) {}, completion);
    } catch (const std::exception& error) {
        rt::Log::error(std::string("collecting media into ") + folder + " failed: " + error.what());
        QVCopyFootageError failure;
        failure.description = error.what();
        _lastCollectError = failure;
        showSaveAlert(failure.description);
        return kQVCopyFootageFailed;
    }
    if (!outcome->completed) {
        // Marks the outcome as settled, so that the late completion returns at its first test.
        outcome->completed = true;
        return kQVCopyFootageCancelled;
    }
    switch (outcome->status) {
    case kQVCopyFootageFinished:
        // Checked again because the document may have been forgotten during the copy. Only a
        // finished copy reconnects; after a failure or a cancel the footage keeps its old sources.
        if (_doc && _doc->getDocument())
            QVCopyFootageInfo::reconnectFootage(map, _doc->getDocument()->getScene());
        break;
    case kQVCopyFootageFailed: {
        // A failure without details gets an empty error, so the optional holds a value when it is
        // read on the next line.
        _lastCollectError = outcome->error ? outcome->error : QVCopyFootageError{};
        const QVCopyFootageError& error = *_lastCollectError;
        if (!error.sourcePath().empty() && !error.destinationPath().empty())
            showSaveAlert(localizedFormat("Copy Media Error", {error.sourcePath(), error.destinationPath()}));
        else
            showSaveAlert(error.description);
        break;
    }
    default: break;
    }
    return outcome->status;
}

void QVSaveManager::deleteUnusedFootage()
{
    if (!_doc || !_doc->getDocument())
        return;
    if (QVScene* scene = _doc->getDocument()->getScene())
        scene->deleteUnusedFootage(QVLocalizedString("Undo Remove Unused Media"));
}

std::uint64_t QVSaveManager::mediaSize()
{
    // Builds a fresh map instead of using the stored list, so a change of include-unused shows at
    // once. Without a document the size is 0.
    std::optional<QVCopyFootageMap> map = mapForCurrentDocument(managerCurrentFolder());
    return map ? QVCopyFootageInfo::totalSizeInBytes(*map, false) : 0;
}

std::uint64_t QVSaveManager::footageListSize()
{
    const std::optional<QVCopyFootageMap> map = mapForCurrentDocument(managerCurrentFolder());
    return map ? QVCopyFootageInfo::fileCount(*map) : 0;
}
