/*
 * Takes a share from the open document to the finished export. The project is written to a
 * temporary file in a private folder, that file is described as a share source, and a panel for
 * the destination returns a batch. Movies chosen in the panel are exported at once, while the
 * document is modal; other batches wait in a queue that one background task works through. The
 * private folder passes from the manager to the first queued batch and is removed when that batch
 * ends. _taskMutex guards the queue and its results, gHooksMutex the process-wide hooks.
 */
#include <Talvex/Transcode/QVShareManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Transcode/QVShareController.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVColorSpaceKeys.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLAudioDescription.h>
#include <footloom/FLVideoDescription.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <reelbase/RBQTMovieExporter.h>
#include <reelbase/RBRenderFormat.h>
#include <reelbase/RBShareStatus.h>
#include <runtime/Bundle.h>
#include <runtime/Interaction.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>
#include <runtime/PrivateFolder.h>

#include <cmath>
#include <exception>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the panel factory, the kit override, the notice observer and the preview renderer below.
// The function hooks are copied under it and called after it is released, so a hook may set hooks
// itself without a deadlock.
std::mutex gHooksMutex;

// The exports' private folders, each held locked while it is in use (so a
// later run, finding it after this process was killed, knows it is
// stale); a folder goes when it is let go here.
std::mutex gPrivateFoldersMutex;
// Keyed by path, so that a manager or a pending batch needs to carry only a string while the
// object that holds the folder lives here.
std::map<std::string, std::unique_ptr<rt::PrivateFolder>> gPrivateFolders;

// Gives the path of a new folder, or an empty string when none could be made. Stale folders that
// were cleared away are logged in either case.
std::string makeSharePrivateFolder(const std::string& base)
{
    std::vector<std::string> removed;
    std::unique_ptr<rt::PrivateFolder> folder = rt::PrivateFolder::make(base, "share", &removed);
    for (const std::string& path : removed)
        rt::Log::info("QVShareManager: removed the private folder a stopped export left: " + path);
    if (!folder)
        return {};
    const std::string path = folder->path();
    std::lock_guard lock(gPrivateFoldersMutex);
    gPrivateFolders[path] = std::move(folder);
    return path;
}

// The entry leaves the map under the mutex and the folder is deleted after the mutex is released,
// so slow disk work does not hold up other exports. A path that is not in the map is deleted
// directly, ignoring errors. An empty path, as carried by a batch that owns no folder, does
// nothing.
void removeSharePrivateFolder(const std::string& path)
{
    if (path.empty())
        return;
    std::unique_ptr<rt::PrivateFolder> folder;
    {
        std::lock_guard lock(gPrivateFoldersMutex);
        if (const auto found = gPrivateFolders.find(path); found != gPrivateFolders.end()) {
            folder = std::move(found->second);
            gPrivateFolders.erase(found);
        }
    }
    if (folder) {
        folder->remove();
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
QVSharePanelFactory gPanelFactory;
// Unset, the settings list decides in isEncodraKitLoaded; either value replaces that answer.
std::optional<bool> gEncodraKitLoaded;
std::function<void(const QVShareNotice&)> gNoticeObserver;
QVShareManager::PreviewRenderer gPreviewRenderer;

constexpr const char* kMainBundleIdentifier = "com.orvane.plexaapp";

/// The localised text of key with each "%@" replaced by the next argument.
std::string format(const char* key, std::initializer_list<std::string> args)
{
    std::string out = QVLocalizedUTF8(key);
    for (const std::string& arg : args) {
        const std::size_t at = out.find("%@");
        if (at == std::string::npos) {
            // A localised text with too few places still shows every argument: the ones left over
            // are appended after a space.
            out += " " + arg;
            continue;
        }
        out.replace(at, 2, arg);
    }
    return out;
}

bool exists(const std::string& path)
{
    struct stat info{};
    // lstat does not follow links, so a symbolic link to a missing file counts as existing and its
    // name is not picked as a free one.
    return ::lstat(path.c_str(), &info) == 0;
}

struct PanelRow {
    QVSharePanelKind kind;
    const char* usageName; // null: none
};

// The names logShareDestination reports. A new panel kind needs a row here, or its use goes
// unlogged.
constexpr PanelRow kPanelRows[] = {
    {QVSharePanelKind::movie, "Export Movie"},
    {QVSharePanelKind::stillFrame, "Save Current Frame"},
    {QVSharePanelKind::tunevault, "Orvane Devices"},
    {QVSharePanelKind::dvd, "DVD"},
    {QVSharePanelKind::bluray, "Blu-ray"},
    {QVSharePanelKind::email, "Email"},
    {QVSharePanelKind::youTube, "YouTube"},
    {QVSharePanelKind::vimeo, "Vimeo"},
    {QVSharePanelKind::imageSequence, "Export Image Sequence"},
    {QVSharePanelKind::audio, "Export Audio"},
    {QVSharePanelKind::httpLiveStreaming, "Export for HTTP Live Streaming"},
    {QVSharePanelKind::mediaBrowser, nullptr},
    {QVSharePanelKind::otherSetting, "Export using Encodra Settings"},
};

} // namespace

QVSharePanel::~QVSharePanel() = default;
void QVSharePanel::setAutosavesConfiguration(bool) {}
void QVSharePanel::orderOut() {}

// error is filled with the general message before the factory is tried, and replaced only when the
// factory fails with a reason of its own. It keeps that text after a success as well, so callers
// must test the returned pointer and not the string.
std::unique_ptr<QVSharePanel> QVSharePanel::exportPanelWithSource(QVSharePanelKind kind, const QVShareSource& source,
                                                                  std::string* error)
{
    QVSharePanelFactory factory;
    {
        std::lock_guard lock(gHooksMutex);
        factory = gPanelFactory;
    }
    if (error)
        *error = "The export panels are not available here.";
    std::string why;
    std::unique_ptr<QVSharePanel> panel = factory ? factory(kind, source, &why) : nullptr;
    if (!panel && error && !why.empty())
        *error = why;
    return panel;
}

void QVSharePanel::addObserver(const void* observer, const std::string& keyPath, const void* context,
                               Observer callback)
{
    _observers.push_back({observer, keyPath, context, std::move(callback)});
}

// Observer, key path and context must all match, so one observer can watch the same key under two
// contexts and drop just one of them.
void QVSharePanel::removeObserver(const void* observer, const std::string& keyPath, const void* context)
{
    std::erase_if(_observers, [&](const Observation& o) {
        return o.observer == observer && o.keyPath == keyPath && o.context == context;
    });
}

std::size_t QVSharePanel::observationCount() const { return _observers.size(); }

void QVSharePanel::setSummary(std::string summary)
{
    // The new value is in place before the observers are told, so a callback that reads the
    // summary gets the new text. They are told even when old and new are equal.
    const std::string old = std::exchange(_summary, std::move(summary));
    didChangeValueForKey("summary", rt::PropertyList(_summary), rt::PropertyList(old));
}

// Both values are empty: the call says that the setting changed, not what it changed to.
void QVSharePanel::settingDidChange() { didChangeValueForKey("setting", rt::PropertyList(), rt::PropertyList()); }

void QVSharePanel::didChangeValueForKey(const std::string& keyPath, const rt::PropertyList& newValue,
                                        const rt::PropertyList& oldValue)
{
    // An observer may remove itself (or others) while it is told.
    const std::vector<Observation> observers = _observers;
    // The loop runs over a copy, so an observer removed by an earlier callback in this round is
    // still told. Whatever its callback uses has to last until the round is over.
    for (const Observation& o : observers)
        if (o.keyPath == keyPath && o.callback)
            o.callback(keyPath, newValue, oldValue, o.context);
}

// --- The condition lock -----------------------------------------------------------------------

void QVShareConditionLock::lockWhenCondition(int condition)
{
    // The mutex is held only while the two fields are looked at; what a caller keeps until
    // unlockWithCondition is the _locked flag. The wait ends when nobody holds the lock and the
    // condition is the wanted one, so an unlock with another number leaves the caller waiting.
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return !_locked && _condition == condition; });
    _locked = true;
}

void QVShareConditionLock::unlockWithCondition(int condition)
{
    {
        std::lock_guard lock(_mutex);
        _locked = false;
        _condition = condition;
    }
    // Waiters may be waiting for different conditions. Waking just one could pick a thread whose
    // condition does not hold and leave the right one asleep.
    _changed.notify_all();
}

int QVShareConditionLock::condition() const
{
    std::lock_guard lock(_mutex);
    return _condition;
}

// --- Class operations -----------------------------------------------------------------------

std::shared_ptr<QVShareManager> QVShareManager::shareManagerWithDocument(QVObjCDocument* document)
{
    // Managers have to be owned by a shared pointer: exportUsingPanel and
    // queueShareOperationsForBatches call shared_from_this, which throws std::bad_weak_ptr for an
    // object without one.
    return std::make_shared<QVShareManager>(document);
}

std::shared_ptr<QVShareManager> QVShareManager::sharedInstance()
{
    // Made without a document, so scene() gives null until setDocument is called.
    static const std::shared_ptr<QVShareManager> instance = std::make_shared<QVShareManager>();
    return instance;
}

bool QVShareManager::isEncodraKitLoaded()
{
    {
        std::lock_guard lock(gHooksMutex);
        if (gEncodraKitLoaded)
            return *gEncodraKitLoaded;
    }
    // The mutex is already released here, since the first call of all() reads files from disk.
    return !QVShareSettings::all().empty();
}

void QVShareManager::setEncodraKitLoadedOverride(std::optional<bool> loaded)
{
    std::lock_guard lock(gHooksMutex);
    gEncodraKitLoaded = loaded;
}

std::string QVShareManager::sharePathWithDocument(const QVObjCDocument* document)
{
    if (document && !document->fileURL().empty())
        return std::filesystem::path(document->fileURL()).parent_path().string();
    return rt::Locations::homeFolder();
}

std::string QVShareManager::shareHistoryDirectoryPath()
{
    const std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle();
    // Without a main bundle, or with one that has no identifier, the constant stands in, so the
    // history does not go straight into the cache folder itself.
    const std::string identifier = main && !main->identifier().empty() ? main->identifier() : kMainBundleIdentifier;
    return (std::filesystem::path(rt::Locations::cacheHome()) / identifier).string();
}

std::optional<QVShareSetting> QVShareManager::TemplatePreviewSetting()
{
    // The application's own file wins over the framework's. Finding neither gives nothing and logs
    // nothing; a file that is found but is no valid setting is logged.
    std::shared_ptr<rt::Bundle> bundle = rt::Bundle::bundleWithIdentifier(kMainBundleIdentifier);
    std::string path = bundle ? bundle->pathForResource("Template Preview", "setting") : std::string();
    if (path.empty())
        if ((bundle = QVTalvexBundle()))
            path = bundle->pathForResource("Template Preview", "setting");
    if (path.empty())
        return std::nullopt;
    std::string why;
    std::optional<QVShareSetting> setting = QVShareSetting::settingWithContentsOfFile(path, &why);
    if (!setting)
        rt::Log::error("QVShareManager: " + why);
    return setting;
}

void QVShareManager::setPanelFactory(QVSharePanelFactory factory)
{
    std::lock_guard lock(gHooksMutex);
    gPanelFactory = std::move(factory);
}

void QVShareManager::setNoticeObserver(std::function<void(const QVShareNotice&)> observer)
{
    std::lock_guard lock(gHooksMutex);
    gNoticeObserver = std::move(observer);
}

void QVShareManager::setPreviewRenderer(PreviewRenderer renderer)
{
    std::lock_guard lock(gHooksMutex);
    gPreviewRenderer = std::move(renderer);
}

// --- Making and keeping -----------------------------------------------------------------------

QVShareManager::QVShareManager() = default;

// Copies the scene's export settings right away, so that restoreSettings can undo what the panel
// changed if the user cancels.
QVShareManager::QVShareManager(QVObjCDocument* document)
{
    setDocument(document);
    saveSettings();
}

// The operation holds a plain pointer to this object as its delegate, which has to be cleared
// before the object goes. A folder already passed to a queued batch is no longer named in
// _privateFolder and stays.
QVShareManager::~QVShareManager()
{
    if (_transcodingOperation)
        _transcodingOperation->setDelegate(nullptr);
    removePrivateFolder();
}

void QVShareManager::setDocument(QVObjCDocument* document)
{
    _objCDoc = document;
}

QVScene* QVShareManager::scene() const
{
    // Each step from the document to its scene may be null, and then the result is null; callers
    // have to test it.
    return _objCDoc && _objCDoc->getDocument() ? _objCDoc->getDocument()->getScene() : nullptr;
}

void QVShareManager::saveSettings()
{
    // There is one snapshot, and each call replaces it, so save and restore pairs cannot be
    // nested. Without a scene it holds the default settings.
    _tmpSettings = std::make_unique<QVExportSettings>();
    if (QVScene* s = scene())
        s->getExportSettings(*_tmpSettings);
}

void QVShareManager::restoreSettings()
{
    // The snapshot is kept, so restoring twice is possible; after cleanupRender there is none and
    // nothing happens.
    if (QVScene* s = scene(); s && _tmpSettings)
        s->setExportSettings(_tmpSettings.get());
}

void QVShareManager::cleanupRender()
{
    _tmpSettings.reset();
}

void QVShareManager::endModalExport()
{
    // The counterpart of modalExportBegin in exportUsingPanel. Without a document it does nothing,
    // so it must run before setDocument(nullptr) or the document would stay in its modal export.
    if (_objCDoc && _objCDoc->getDocument())
        _objCDoc->getDocument()->modalExportEnd();
}

// --- The private folder -------------------------------------------------------------------------

std::string QVShareManager::privateFolder()
{
    // The folder is made on first use and then shared, so both temporary projects of a movie
    // export land in it. If it has been deleted meanwhile, a new one is made. An empty result
    // means failure, which selection() turns into an empty list.
    if (!_privateFolder.empty() && std::filesystem::is_directory(_privateFolder))
        return _privateFolder;
    const std::string base = rt::Locations::temporaryFolder();
    if (base.empty())
        return {};
    // Made after removing what stopped exports of this user left there.
    const std::string folder = makeSharePrivateFolder(base);
    if (folder.empty()) {
        rt::Log::error("QVShareManager: no private folder for the export under " + base);
        return {};
    }
    _privateFolder = folder;
    return _privateFolder;
}

void QVShareManager::removePrivateFolder()
{
    if (_privateFolder.empty())
        return;
    removeSharePrivateFolder(_privateFolder);
    // With the name cleared a second call does nothing, and the next privateFolder call makes a
    // new folder.
    _privateFolder.clear();
}

// --- Temporary projects -------------------------------------------------------------------------

std::string QVShareManager::destinationURL(QVSharePanelKind kind) const
{
    // The folder the panel starts with: beside the project for movies, the desktop for tunevault,
    // a temporary folder for the rest. exportUsingPanel creates it when it is missing.
    switch (kind) {
    case QVSharePanelKind::movie: return sharePathWithDocument(_objCDoc);
    case QVSharePanelKind::tunevault: return (std::filesystem::path(rt::Locations::homeFolder()) / "Desktop").string();
    default: break;
    }
    const std::string temporary = rt::Locations::temporaryFolder();
    return temporary.empty() ? std::filesystem::temp_directory_path().string() : temporary;
}

std::string QVShareManager::createUniqueName(const std::string& path)
{
    if (!exists(path))
        return path;
    // The number goes between stem and extension, starting at 1: with "a.plxn" and "a 1.plxn"
    // taken the result is "a 2.plxn". Nothing is created here; the name is merely free at the time
    // of the test.
    const std::filesystem::path p(path);
    const std::string stem = p.stem().string();
    const std::string extension = p.extension().string();
    for (unsigned long n = 1;; ++n) {
        const std::string candidate = (p.parent_path() / (stem + " " + std::to_string(n) + extension)).string();
        if (!exists(candidate))
            return candidate;
    }
}

std::string QVShareManager::createUniquePath(const std::string& folder, const std::string& name)
{
    // Unlike createUniqueName, the number follows the whole name, extension included: "clip.mov"
    // becomes "clip.mov 1".
    const std::string path = (std::filesystem::path(folder) / name).string();
    if (!exists(path))
        return path;
    for (unsigned long n = 1;; ++n) {
        const std::string candidate = path + " " + std::to_string(n);
        if (!exists(candidate))
            return candidate;
    }
}

bool QVShareManager::alertNotWritable(const std::string& path)
{
    // True means that the user has been shown an alert, so callers stop without another message.
    // An existing file must be writable itself, a new one needs a writable folder. A folder that
    // does not exist gives false, and the write that follows reports the failure.
    rt::Alert alert;
    alert.title = QVLocalizedUTF8("Export Alert Title");
    if (exists(path)) {
        if (::access(path.c_str(), W_OK) == 0)
            return false;
        alert.message = format("Can't export file permission", {path});
    } else {
        const std::filesystem::path p(path);
        const std::string folder = p.parent_path().string();
        if (!std::filesystem::is_directory(folder) || ::access(folder.c_str(), W_OK) == 0)
            return false;
        alert.message = format("Can't export directory permission", {p.filename().string(), folder});
    }
    rt::Interaction::current().runAlert(alert);
    return true;
}

bool QVShareManager::alertOverwrite(const std::string& path)
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = format("Export Overwrite Existing File", {std::filesystem::path(path).filename().string()});
    // Replace has to stay first, because the answer is compared with the code of the first button.
    alert.buttons = {QVLocalizedUTF8("Export Overwrite Existing File Replace"), QVLocalizedUTF8("Export Overwrite Existing File Cancel")};
    return rt::Interaction::current().runAlert(alert) == rt::kAlertFirstButton;
}

std::optional<std::string> QVShareManager::createTmpProject(QVObjCDocument* document, const std::string& folder)
{
    if (!document || folder.empty())
        return std::nullopt;
    // A saved project keeps its file name in the private folder; a document that was not saved yet
    // gets its display name and the project extension.
    std::string name = std::filesystem::path(document->fileURL()).filename().string();
    if (document->fileURL().empty() || name.empty())
        name = document->displayName() + ".plxn";
    // Mode 0700 leaves the folder to this user alone.
    if (!exists(folder))
        ::mkdir(folder.c_str(), 0700);
    const std::string path = createUniqueName((std::filesystem::path(folder) / name).string());
    if (alertNotWritable(path))
        return std::nullopt;
    rt::Log::info("QVShareManager: createTmpProject - useRealPlexaDocument = yes\n");
    QVScene* s = document->getDocument() ? document->getDocument()->getScene() : nullptr;
    // The flag belongs to the open scene, so it is off only during this write. It is put back
    // before the result is looked at, and so survives a failed write as well.
    const bool savePreviewMovie = s ? s->getSettings().savePreviewMovie : false;
    if (s)
        s->getSettings().savePreviewMovie = false;
    std::vector<std::string> types = document->writableTypesForSaveOperation(rt::SaveOperation::saveAs);
    if (types.empty()) // no document controller (headless): the project's own type
        types.push_back(QVObjCDocument::typeIdentifierForDocumentType(document->getType()));
    std::string error;
    const bool written = !types.empty() && document->writeToURL(path, types.front(), &error);
    if (s)
        s->getSettings().savePreviewMovie = savePreviewMovie;
    if (!written) {
        rt::Log::error("QVShareManager: " + path + ": the temporary project was not written: " +
                       (types.empty() ? std::string("no type to write") : error));
        rt::Alert alert;
        alert.title = QVLocalizedUTF8("Export Alert Title");
        alert.message = format("Error saving project for Encodra", {path});
        rt::Interaction::current().runAlert(alert);
        return std::nullopt;
    }
    return path;
}

QVSceneNode* QVShareManager::firstSelectedExportable() const
{
    // Gives the first selected node, in the order of the selection, that can be exported. Selected
    // objects that are no scene nodes fail the cast and are passed over.
    QVScene* s = scene();
    if (!s)
        return nullptr;
    for (auto it = s->begin_all_sel(); it != s->end_all_sel(); ++it)
        if (auto* node = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)))
            if (node->canBeExported())
                return node;
    return nullptr;
}

std::vector<std::string> QVShareManager::selection()
{
    // Each call writes a new temporary project, and the list has at most one entry. It is empty
    // when there is no folder, when the write failed, or when a selection is wanted and nothing in
    // it can be exported.
    std::vector<std::string> urls;
    const std::string folder = privateFolder();
    if (folder.empty())
        return urls;
    if (!scene() || !_renderingSelected) {
        if (std::optional<std::string> path = createTmpProject(_objCDoc, folder))
            urls.push_back(*path);
        return urls;
    }
    if (QVSceneNode* node = firstSelectedExportable()) {
        // The node is alone in the scene only while the file is written; then the user's own solos
        // return. The restore also runs when no path came back, so a failed write does not leave
        // the document soloed.
        storeSoloState();
        exclusivelySoloNode(node);
        if (std::optional<std::string> path = createTmpProject(_objCDoc, folder))
            urls.push_back(*path);
        restoreSoloState();
    }
    return urls;
}

// --- Solo -------------------------------------------------------------------------------------

void QVShareManager::storeSoloState()
{
    // Adds to _soloedNodeIDs without clearing it, so each call needs its restoreSoloState before
    // the next one. Instance IDs are kept instead of pointers, which lets the restore skip a node
    // that is gone.
    QVScene* s = scene();
    if (!s)
        return;
    for (auto it = s->begin(); it != s->end(); ++it)
        if (QVSceneNode* node = *it; node && node->getSolo())
            _soloedNodeIDs.push_back(node->getInstanceID());
}

void QVShareManager::exclusivelySoloNode(QVSceneNode* node)
{
    QVScene* s = scene();
    if (!s || !node)
        return;
    // Solos the user had set must go first, or those nodes would be rendered along with this one.
    s->clearSolos();
    node->getRootChannel()->solo(true);
    // Tells restoreSoloState that there is something to undo; without the flag it returns at once
    // and the stored solos are not put back.
    _resetSoloFlag = true;
    s->updateSoloFlag();
}

void QVShareManager::restoreSoloState()
{
    QVScene* s = scene();
    if (!_resetSoloFlag || !s)
        return;
    s->clearSolos();
    for (const std::uint32_t id : _soloedNodeIDs)
        if (QVSceneNode* node = s->getNode(id))
            node->setSolo(true);
    _soloedNodeIDs.clear();
    _resetSoloFlag = false;
    // Comes after the solos are set, so that the scene's flag reflects the final state.
    s->updateSoloFlag();
}

// --- The source ---------------------------------------------------------------------------------

std::optional<QVShareSource> QVShareManager::ckSource()
{
    // Writes the temporary project first; the rest describes it for the panel. Without a written
    // project or a scene there is no source.
    const std::vector<std::string> urls = selection();
    if (urls.empty())
        return std::nullopt;
    QVShareSource source = QVShareSource::sourceWithURL(urls.front());
    QVScene* s = scene();
    if (!s)
        return std::nullopt;
    KWHashWriteStream stream;
    KWHash128 staticHash{};
    // For a selection the hash is taken with the node soloed, just as the temporary project was
    // written, so the fingerprint stands for the selection and not for the whole scene.
    if (_renderingSelected) {
        if (QVSceneNode* node = firstSelectedExportable()) {
            storeSoloState();
            exclusivelySoloNode(node);
            staticHash = s->getStaticHash(stream);
            restoreSoloState();
        }
    } else {
        staticHash = s->getStaticHash(stream);
    }
    // The second hash covers the scene's hash and the export settings, so a change in either
    // changes the fingerprint. The document's file URL stands before the dash and is empty for a
    // project that has no file.
    stream.reset();
    stream.writeValue(staticHash.getUTF8String().c_str());
    s->getExportSettingsRef().writeToHashStream(stream);
    const std::string file = _objCDoc->getDocument()->getFilename().toUTF8();
    source.setFingerPrint((file.empty() ? std::string() : QVObjCDocument::fileURLStringForPath(file)) + "-" +
                          stream.getHash().getUTF8String());
    const CMTime frame = s->getFrameDuration();
    const auto audioRate = static_cast<std::uint32_t>(s->getSettings().audioSampleRate);
    source.setCurrentFrame(QVShareTimecode::withTime(s->getCurrentTime(), frame, true));
    const KWTimeRange& play = s->getPlayRange();
    // A play range of zero length leaves both points unset, and panelDidEnd then exports from
    // frame 0 to the last frame.
    if (CMTimeCompare(play.duration, kCMTimeZero) != 0) {
        source.setInPoint(QVShareTimecode::withTime(play.start, frame, true, audioRate));
        // The range ends just after its last frame, while the out point names that frame itself: a
        // start of 10 and a duration of 5 frames give 10 + 5 - 1 = 14.
        source.setOutPoint(QVShareTimecode::withTime(
            KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(play.start, play.duration), frame), frame, true, audioRate));
    }
    // Only the first poster frame marker counts.
    if (const QVTimeMarkerSet* markers = s->getRootChannel()->getTimeMarkers())
        for (const QVTimeMarker& marker : *markers)
            if (marker.type == kQVMarkerPosterFrame) {
                source.setPosterFrame(QVShareTimecode::withTime(marker.range.start, frame, true));
                break;
            }
    source.durationFrames = static_cast<std::int64_t>(s->getSettings().duration);
    return source;
}

bool QVShareManager::exportSource(const std::function<void(const QVShareSource&)>& handler)
{
    // The handler runs before this returns, so it may capture the caller's locals by reference.
    // The result only says whether there was a source; a handler that can fail has to report that
    // itself, as the one in openInEncodra does.
    std::optional<QVShareSource> source = ckSource();
    if (!source)
        return false;
    if (handler)
        handler(*source);
    return true;
}

// --- Destinations -------------------------------------------------------------------------------

void QVShareManager::exportMovieModalForWindow(const void* w) { exportUsingPanel(QVSharePanelKind::movie, w, true); }
void QVShareManager::exportCurrentFrameModalForWindow(const void* w)
{
    exportUsingPanel(QVSharePanelKind::stillFrame, w, true);
}
void QVShareManager::exportTunevaultModalForWindow(const void* w)
{
    exportUsingPanel(QVSharePanelKind::tunevault, w, true);
}
void QVShareManager::burnDVDModalForWindow(const void* w) { exportUsingPanel(QVSharePanelKind::dvd, w, true); }
void QVShareManager::burnBlurayModalForWindow(const void* w) { exportUsingPanel(QVSharePanelKind::bluray, w, true); }
void QVShareManager::sendEmailModalForWindow(const void* w) { exportUsingPanel(QVSharePanelKind::email, w, true); }
void QVShareManager::publishYouTubeModalForWindow(const void* w)
{
    exportUsingPanel(QVSharePanelKind::youTube, w, true);
}
void QVShareManager::publishVimeoModalForWindow(const void* w) { exportUsingPanel(QVSharePanelKind::vimeo, w, true); }
void QVShareManager::exportImageSequenceModalForWindow(const void* w)
{
    exportUsingPanel(QVSharePanelKind::imageSequence, w, true);
}
// The one destination that asks for no render tab, so no QVShareController is made for it.
void QVShareManager::exportAudioModalForWindow(const void* w) { exportUsingPanel(QVSharePanelKind::audio, w, false); }
void QVShareManager::exportHTTPLiveStreamingModalForWindow(const void* w)
{
    exportUsingPanel(QVSharePanelKind::httpLiveStreaming, w, true);
}
void QVShareManager::exportMediaBrowserModalForWindow(const void* w)
{
    exportUsingPanel(QVSharePanelKind::mediaBrowser, w, true);
}

void QVShareManager::exportSelectionMovieModalForWindow(const void* w)
{
    QVScene* s = scene();
    if (!s || s->begin_all_sel() == s->end_all_sel())
        return;
    // Has to be set before the panel is opened: selection, ckSource and setPreviewTime read it to
    // solo the first exportable node.
    _renderingSelected = true;
    exportUsingPanel(QVSharePanelKind::movie, w, true);
}

void QVShareManager::exportUsingEncodraSettingsModalForWindow(const void* w)
{
    // With no settings loaded the panel would have nothing to offer, so the user is told about the
    // encoding application instead and may open its store page.
    if (!QVShareSettings::all().empty()) {
        exportUsingPanel(QVSharePanelKind::otherSetting, w, true);
        return;
    }
    QVShareWorkspace& workspace = QVShareWorkspace::sharedWorkspace();
    if (workspace.EncodraRequiredAlert() == 1)
        workspace.openApplicationStorePage();
}

void QVShareManager::logShareDestination(QVSharePanelKind kind)
{
    for (const PanelRow& row : kPanelRows)
        if (row.kind == kind) {
            const char* name = row.usageName;
            // A movie made from the selection is logged under a name of its own, which replaces
            // the one in the table.
            if (kind == QVSharePanelKind::movie && _renderingSelected)
                name = "Export Selection To Movie";
            QVMsgTracerLogShareDestination(name);
            return;
        }
}

// Opens the panel for one destination; the user's answer comes in through panelDidEnd. Window,
// folder and scene are checked before modalExportBegin, so the early returns have nothing to undo.
// The failures after it have to call endModalExport and remove the private folder.
void QVShareManager::exportUsingPanel(QVSharePanelKind kind, const void* window, bool addRenderTab)
{
    if (!window) {
        rt::Log::error("QVShareManager: exportUsingPanel: no window given");
        return;
    }
    const std::string folder = destinationURL(kind);
    if (!exists(folder)) {
        std::error_code error;
        // create_directory makes a single level, so the parent has to exist already.
        if (!std::filesystem::create_directory(folder, error)) {
            rt::Log::error("-[QVShareManager exportUsingPanelClass:window:addRenderTab:]: failed" +
                           (error ? " with error: " + error.message() : std::string()));
            return;
        }
    }
    QVDocument* core = _objCDoc ? _objCDoc->getDocument() : nullptr;
    if (!core || !core->getScene())
        return;
    core->modalExportBegin();
    // Set before exportSource, so that both the temporary project and the fingerprint take it in.
    core->getScene()->getExportSettingsRef().setLocationMode(kind == QVSharePanelKind::movie ? 2 : 0);
    // panelDidEnd needs the kind to choose between the modal movie export and the queue.
    _panelKind = kind;
    // shown is true as soon as there was a source, even when no panel could be made. That case
    // cleans up inside the handler, and the check after the call does not do it a second time.
    const bool shown = exportSource([&](const QVShareSource& source) {
        if (addRenderTab) {
            _controller = std::make_unique<QVShareController>(_objCDoc);
            if (kind == QVSharePanelKind::youTube || kind == QVSharePanelKind::vimeo)
                _controller->disallowWideGamut();
        }
        std::string error;
        _panel = QVSharePanel::exportPanelWithSource(kind, source, &error);
        if (!_panel) {
            // The controller was made for the panel that failed, so it goes before the alert is
            // shown.
            _controller.reset();
            rt::Alert alert;
            alert.style = rt::Alert::Style::critical;
            alert.message = error;
            rt::Interaction::current().runAlert(alert);
            endModalExport();
            removePrivateFolder();
            return;
        }
        _panel->setExportMode(1);
        _panel->setDestinationURL(folder);
        _panel->setAllowsExportSelection(true);
        _panel->setShowsAdvancedOptions(false);
        _panel->setDelegate(this);
        _panel->setEntireSequenceLabel(QVLocalizedUTF8("Share Entire Project Label"));
        _panel->setInOutPointsLabel(QVLocalizedUTF8("Share Use Play Range Label"));
        if (_controller) {
            // Panel and controller get plain pointers to each other; the manager owns both and has
            // to drop them together.
            _panel->setAccessoryController(_controller.get());
            _controller->setBaseExportPanel(_panel.get());
        }
        // The panel keeps the manager alive until it has answered.
        std::shared_ptr<QVShareManager> self = shared_from_this();
        _panel->beginSheetModalForWindow(window, [self](int response) { self->panelDidEnd(response); });
    });
    // No temporary project, so no panel either: the modal state and the folder are undone here
    // because panelDidEnd will not be called.
    if (!shown) {
        endModalExport();
        removePrivateFolder();
    }
}

// Answer 0 cancels, 1 exports and 1000 ends this export in favour of the encoding application; any
// other value only drops the panel. The current document is noted first and set again at the end,
// whatever the export did to it. Once the panel is gone a second answer is ignored.
void QVShareManager::panelDidEnd(int response)
{
    QVDocument* previous = theApp ? theApp->getCurrentDoc() : nullptr;
    if (!_panel)
        return;
    switch (response) {
    case 0:
        _panel->setAutosavesConfiguration(false);
        // The settings and the modal state are reached through the document, so
        // setDocument(nullptr) has to come last.
        restoreSettings();
        endModalExport();
        removePrivateFolder();
        setDocument(nullptr);
        break;
    case 1: {
        _panel->orderOut();
        // target points into this local batch, which lasts until the end of the case.
        const QVShareBatch batch = _panel->batch();
        const QVShareTarget* target =
            !batch.jobs.empty() && !batch.jobs.front().targets.empty() ? &batch.jobs.front().targets.front() : nullptr;
        // Only movies run modally. A movie batch without a target is queued like the other kinds.
        if (_panelKind == QVSharePanelKind::movie && target) {
            const QVShareSetting& setting = target->setting;
            // Writes the project a second time. The first copy was made before the panel opened,
            // so this one holds the export settings as they stand now that the user has answered.
            const std::vector<std::string> urls = selection();
            if (urls.empty()) {
                // The second temporary project could not be written: there is
                // nothing to export, and the modal export ends here.
                rt::Alert alert;
                alert.style = rt::Alert::Style::critical;
                alert.title = QVLocalizedUTF8("Export Alert Title");
                alert.message = QVLocalizedUTF8("Share Nothing To Export");
                rt::Interaction::current().runAlert(alert);
                endModalExport();
                removePrivateFolder();
                setDocument(nullptr);
                break;
            }
            RBQTMovieExporter::Request request;
            request.asset = RBAsset(urls.front());
            request.outputPath = target->outputURL();
            // A code of zero stands for no codec, and a default format is used.
            const std::uint32_t code = RBRenderFormat::codeForText(setting.videoCodecType);
            request.format = code ? RBRenderFormat::formatForCodecType(code)
                                  : RBRenderFormat::formatForName(RBRenderFormatProRes4444);
            // The sound flag is inverted: it is set when the setting carries no sound.
            request.flags = (setting.performsPostProcessing ? RBQTMovieExporter::kFlagPostProcess : 0u) |
                            (setting.supportsAudio ? 0u : RBQTMovieExporter::kFlagNoSound);
            request.customData = target->userInfo;
            const QVShareSource& source = batch.jobs.front().source;
            // Both ends name frames counted from 0. A project of 240 frames without in and out
            // points runs from 0 to 239, and one of length 0 is held to the single frame 0.
            request.startFrame = source.inPoint ? source.inPoint->signedVideoFrames() : 0;
            request.endFrame = source.outPoint ? source.outPoint->signedVideoFrames()
                                               : std::max<std::int64_t>(source.durationFrames, 1) - 1;
            if (_objCDoc) {
                // modalExport returns only with the outcome, so watching and the start message
                // have to come before it.
                _objCDoc->watchProgressRBQTMovieExporter();
                _objCDoc->exportWillStart(static_cast<std::uint64_t>(request.endFrame - request.startFrame));
            }
            const RBQTMovieExporter::Outcome outcome = RBQTMovieExporter::modalExport(request);
            logShareDestination(_panelKind);
            // Only a failure is shown; any other status ends without an alert.
            if (outcome.status == RBQTMovieExporter::Outcome::Status::failed) {
                rt::Alert alert;
                alert.style = rt::Alert::Style::critical;
                alert.title = QVLocalizedUTF8("Export Alert Title");
                alert.message = outcome.error;
                rt::Interaction::current().runAlert(alert);
            }
            // The window document ended the modal export on the exporter's
            // finished notification; the export's temporary project goes.
            removePrivateFolder();
            break;
        }
        // The queue takes over the private folder here, which is why this path does not remove it.
        // Letting the document go does not disturb the queued work, since performShareOperation
        // uses the batch alone.
        queueShareOperationsForBatches({batch});
        logShareDestination(_panelKind);
        endModalExport();
        setDocument(nullptr);
        break;
    }
    case 1000:
        QVMsgTracerLogShareDestination("Send to Encodra");
        endModalExport();
        removePrivateFolder();
        setDocument(nullptr);
        break;
    default:
        break;
    }
    if (theApp)
        theApp->setCurrentDoc(previous);
    // The tab stops observing its panel before the panel goes.
    _controller.reset();
    _panel.reset();
}

// --- Background transcoding ---------------------------------------------------------------------

void QVShareManager::queueShareOperationsForBatches(const std::vector<QVShareBatch>& batches)
{
    if (batches.empty())
        return;
    std::shared_ptr<RBBackgroundTask> task;
    {
        // Batches are added and _backgroundTask is tested under the lock that
        // performShareOperation holds while it finds the queue empty and resets the task. A batch
        // therefore cannot be left with a task that has just decided to end: either that task sees
        // it or a new one is made.
        std::lock_guard lock(_taskMutex);
        bool first = true;
        for (QVShareBatch batch : batches) {
            // The loop works on a copy of each batch. noticeFor later looks in this history folder
            // for the path of the last video.
            batch.setWriteStatusToPlistFile(true);
            batch.setProjectHistoryID(shareHistoryDirectoryPath());
            Pending pending{std::move(batch), {}};
            if (first) {
                // The export's temporary projects go with its first batch.
                pending.privateFolder = _privateFolder;
                // Clearing the name is the hand-over: from here on removePrivateFolder and the
                // destructor leave the folder to the batch.
                _privateFolder.clear();
                first = false;
            }
            _pending.push_back(std::move(pending));
        }
        if (!_backgroundTask) {
            // The closure keeps the manager alive for as long as the task exists, and the manager
            // holds the task. performShareOperation breaks this cycle when it resets
            // _backgroundTask.
            std::shared_ptr<QVShareManager> self = shared_from_this();
            _backgroundTask = std::make_shared<RBBackgroundTask>(
                this, [self](RBBackgroundTask& t) { self->performShareOperation(t); }, 0, _pending.front().batch.name,
                RBBackgroundTask::kTypeShare, std::string(), 3, "sharing");
            task = _backgroundTask;
        }
    }
    // Added with _taskMutex released, because performShareOperation takes the same mutex as soon
    // as it runs. When a task was already running, task is null and nothing is added.
    if (task)
        RBBackgroundTaskQueue::sharedInstance().addOperation(task);
    RBBackgroundTaskQueue::sharedInstance().refresh();
}

void QVShareManager::performShareOperation(RBBackgroundTask& task)
{
    // One round per batch: take it from the queue, start its operation, wait for the ending,
    // collect the result, clean up and post a notice. Batches queued meanwhile are picked up by a
    // later round.
    for (;;) {
        Pending pending;
        std::shared_ptr<QVTranscodingOperation> operation;
        {
            std::lock_guard lock(_taskMutex);
            // Cancelling also drops the batches still waiting. Their folders have to be removed
            // here, since nothing else knows their paths any more.
            if (_pending.empty() || task.isCancelled()) {
                for (const Pending& dropped : _pending)
                    removeSharePrivateFolder(dropped.privateFolder);
                _pending.clear();
                _backgroundTask.reset();
                return;
            }
            pending = std::move(_pending.front());
            _pending.pop_front();
            operation = std::make_shared<QVTranscodingOperation>(pending.batch);
            operation->setDelegate(this);
            _transcodingOperation = operation;
            // operationDidFinish stores nothing, so without this reset a success after a failure
            // would still report the old error.
            _transcodingError.reset();
            _transcodingCancelled = false;
        }
        task.setDisplayName(pending.batch.name);
        // Condition 1 means that an ending waits to be collected, 0 that none does. The delegate
        // methods wait for 0 and leave 1; this thread waits for 1, reads the result and leaves 0.
        // That works whether start returns at once or only after the operation has ended.
        operation->start();
        // The operation's delegate call releases the lock with condition 1.
        _backgroundTaskConditionLock.lockWhenCondition(1);
        bool cancelled = false;
        const std::optional<std::string> error = transcodingError(&cancelled);
        // Back to 0, or the ending of the next batch would wait for ever.
        _backgroundTaskConditionLock.unlockWithCondition(0);
        {
            std::lock_guard lock(_taskMutex);
            // canceledTask may still hold a copy of the operation, so dropping ours need not
            // destroy it. With its delegate cleared it no longer calls this manager.
            operation->setDelegate(nullptr);
            _transcodingOperation.reset();
        }
        // Done for failed and cancelled batches as well, now that nothing reads the temporary
        // project any more.
        removeSharePrivateFolder(pending.privateFolder);
        if (std::optional<QVShareNotice> notice = noticeFor(error, cancelled, pending.batch.projectHistoryID)) {
            // The batch's name goes into the informative text.
            notice->informativeText = [&] {
                std::string out = notice->informativeText;
                if (const std::size_t at = out.find("%@"); at != std::string::npos)
                    out.replace(at, 2, pending.batch.name);
                return out;
            }();
            post(*notice);
        }
        RBBackgroundTaskQueue::sharedInstance().refresh();
    }
}

void QVShareManager::setTranscodingError(std::optional<std::string> error, bool cancelled)
{
    // Error and flag are written under one lock, and transcodingError reads both under one, so a
    // reader gets a matching pair.
    std::lock_guard lock(_taskMutex);
    _transcodingError = std::move(error);
    _transcodingCancelled = cancelled;
}

std::optional<std::string> QVShareManager::transcodingError(bool* cancelled) const
{
    std::lock_guard lock(_taskMutex);
    if (cancelled)
        *cancelled = _transcodingCancelled;
    return _transcodingError;
}

std::shared_ptr<QVTranscodingOperation> QVShareManager::transcodingOperation() const
{
    std::lock_guard lock(_taskMutex);
    return _transcodingOperation;
}

std::optional<QVShareNotice> QVShareManager::noticeFor(const std::optional<std::string>& error, bool cancelled,
                                                       const std::string& historyFolder)
{
    // A user who cancelled knows about it already, so there is no notice. In the other two cases
    // the informative text still has its place for the batch name, which performShareOperation
    // fills in.
    if (cancelled)
        return std::nullopt;
    QVShareNotice notice;
    if (error) {
        notice.title = QVLocalizedUTF8("Share Notification Failed Title");
        notice.informativeText = QVLocalizedUTF8("Share Notification Failed Informative Text");
        notice.setActionButtonTitle(QVLocalizedUTF8("Share Notification Details Button Title"));
        notice.userInfo[kTranscodingErrorKey] = rt::PropertyList(format("Share Notification General Error", {*error}));
        return notice;
    }
    notice.title = QVLocalizedUTF8("Share Notification Succeeded Title");
    notice.informativeText = QVLocalizedUTF8("Share Notification Succeeded Informative Text");
    // The button depends on the last path recorded in the history folder: a local file gets the
    // show title, anything else the visit title. Without a recorded path the notice gets no button
    // title and no destination.
    const std::string last = historyFolder.empty() ? std::string() : RBShareStatus(historyFolder).fetchLastVideoPath();
    if (!last.empty()) {
        notice.setActionButtonTitle(QVLocalizedUTF8(RBShareStatus::isVideoPathLocal(last)
                                                        ? "Share Notification Show Button Title"
                                                        : "Share Notification Visit Button Title"));
        notice.userInfo[kDestinationFilePathKey] = rt::PropertyList(last);
    }
    return notice;
}

void QVShareManager::post(const QVShareNotice& notice)
{
    {
        std::lock_guard lock(_taskMutex);
        _notices.push_back(notice);
    }
    std::function<void(const QVShareNotice&)> observer;
    {
        std::lock_guard lock(gHooksMutex);
        observer = gNoticeObserver;
    }
    // Called with neither mutex held, so the observer may call notices() or replace itself.
    if (observer)
        observer(notice);
    rt::Alert alert;
    alert.style = rt::Alert::Style::informational;
    alert.title = notice.title;
    alert.message = notice.informativeText;
    if (notice.hasActionButton)
        alert.buttons = {notice.actionButtonTitle};
    rt::Interaction::postAlert(std::move(alert));
}

std::vector<QVShareNotice> QVShareManager::notices() const
{
    std::lock_guard lock(_taskMutex);
    return _notices;
}

std::shared_ptr<RBBackgroundTask> QVShareManager::backgroundTask() const
{
    std::lock_guard lock(_taskMutex);
    return _backgroundTask;
}

void QVShareManager::canceledTask(RBBackgroundTask& task)
{
    std::shared_ptr<QVTranscodingOperation> operation;
    {
        std::lock_guard lock(_taskMutex);
        // A task that is no longer the current one is ignored. The operation is cancelled after
        // the lock is released, because its failure call takes _taskMutex through
        // setTranscodingError. Between two batches there is no operation, and the loop in
        // performShareOperation ends by testing isCancelled.
        if (&task != _backgroundTask.get())
            return;
        operation = _transcodingOperation;
    }
    if (operation)
        operation->cancel();
}

void QVShareManager::operationStatusChanged(QVTranscodingOperation& operation, double percentComplete)
{
    std::shared_ptr<RBBackgroundTask> task = backgroundTask();
    if (!task)
        return;
    // The operation counts to 100 and the task to 1, so 45 becomes 0.45. The status message
    // replaces the batch name that was shown at the start.
    task->setProgress(static_cast<float>(percentComplete / 100.0));
    task->setDisplayName(operation.statusMessage());
    RBBackgroundTaskQueue::sharedInstance().refresh();
}

void QVShareManager::operationDidFailWithError(QVTranscodingOperation&, const std::string& error, bool cancelled)
{
    // The error has to be stored before the condition becomes 1, since performShareOperation reads
    // it as soon as it wakes.
    setTranscodingError(error, cancelled);
    _backgroundTaskConditionLock.lockWhenCondition(0);
    _backgroundTaskConditionLock.unlockWithCondition(1);
}

void QVShareManager::operationDidFinish(QVTranscodingOperation&)
{
    // Stores no result: the error was cleared before the operation started, and its absence is
    // what counts as success.
    _backgroundTaskConditionLock.lockWhenCondition(0);
    _backgroundTaskConditionLock.unlockWithCondition(1);
}

// --- Preview ------------------------------------------------------------------------------------

QVSharePreviewLayer& QVShareManager::previewLayer()
{
    // Made on first use with the project's size at that moment, and kept. The width is corrected
    // for the pixels' shape: 1440 at an aspect ratio of 4/3 gives 1920.
    if (!_panelLayer) {
        _panelLayer = std::make_unique<QVSharePreviewLayer>();
        if (QVScene* s = scene()) {
            const QVSceneSettings& settings = s->getSettings();
            _panelLayer->width = double(settings.width) * settings.pixelAspectRatio;
            _panelLayer->height = double(settings.height);
        }
    }
    return *_panelLayer;
}

QVSharePreviewRequest QVShareManager::previewRequest(QVScene& scene, double t, const QVViewerState* viewer)
{
    // Collects one preview frame as plain values, which previewRenderParams later turns into
    // render parameters. viewer may be null; whatever would follow it then has a fixed value.
    QVSharePreviewRequest r;
    const QVSceneSettings& settings = scene.getSettings();
    const QVExportSettings& exportSettings = scene.getExportSettingsRef();
    // The frame at t, held to the last frame (t = 1 would name the frame just
    // past the end).
    const auto frames = static_cast<std::int64_t>(settings.duration);
    // With 240 frames, t = 0.5 gives frame 120.
    auto frame = static_cast<std::int64_t>(static_cast<std::int32_t>(double(frames) * t));
    if (frame > frames - 1)
        frame = frames - 1;
    // This test has to come second: for a project of length 0 the one above gives -1. It also
    // catches a negative t.
    if (frame < 0)
        frame = 0;
    const CMTime duration = scene.getFrameDuration();
    // Whole-number arithmetic keeps the time exact: frame 120 at 1001/30000 is 120120/30000.
    r.time = CMTimeMake(duration.value * frame, duration.timescale);
    // Mode 3 takes the active viewer's first resolution value for both axes. Without a viewer, and
    // for modes not listed, the preview has full size.
    switch (exportSettings.getResolutionMode()) {
    case 1: r.resolution = 0.5; break;
    case 2: r.resolution = 0.25; break;
    case 3: r.resolution = viewer ? double(viewer->getResolution().first) : 1.0; break;
    default: r.resolution = 1.0; break;
    }
    // The project's size is kept beside the scaled one because the placeholder in setPreviewTime
    // starts from it. 1920 at a resolution of 0.25 gives a width of 480; fractions are cut off.
    r.imageWidth = settings.width;
    r.imageHeight = settings.height;
    r.width = static_cast<std::int32_t>(double(settings.width) * r.resolution);
    r.height = static_cast<std::int32_t>(double(settings.height) * r.resolution);
    // Modes 0 on, 2 as the active viewer (off without one), otherwise off.
    auto on = [viewer](std::uint32_t mode, bool (QVViewerState::*shown)() const) {
        return mode == 0 || (mode == 2 && viewer && (viewer->*shown)());
    };
    r.fields = on(exportSettings.getFieldRenderingMode(), &QVViewerState::getRenderFields);
    if (r.fields)
        r.fieldOrder = settings.fieldRenderingMode;
    // Case 3 follows the scene's view gamut, while the others are fixed.
    switch (exportSettings.getColorSpace()) {
    case 1: r.outputColorSpace = KWColorSpaceCache::kRec2020; break;
    case 2: r.outputColorSpace = KWColorSpaceCache::kSRGB; break;
    case 3:
        r.outputColorSpace = KWColorSpaceCache::identifyColorSpace(KWGetGamutColorSpace(scene.getSanitizedViewGamut()));
        break;
    default: r.outputColorSpace = KWColorSpaceCache::kRec709; break;
    }
    const QVExportQuality q = exportSettings.getRenderQuality();
    // Quality 0 leaves the request's defaults, 2 and 6 are presets and 10 copies the viewer. Every
    // other value takes the single switches from the export settings.
    switch (q) {
    case 0: break;
    case 2:
        r.textQuality = 2;
        r.shapeAntialiasing = true;
        break;
    case 6:
        r.textQuality = 6;
        r.highQualityResampling = r.shapeAntialiasing = r.intersectionAntialiasing = true;
        break;
    case 10: // the active viewer's; without one the best
        if (viewer) {
            r.textQuality = static_cast<std::int32_t>(viewer->getTextRenderQuality());
            r.highQualityResampling = viewer->getHighQualityResampling();
            r.shapeAntialiasing = viewer->getShapeAntialiasing();
            r.intersectionAntialiasing = viewer->get3DIntersectionAntialiasing();
        } else {
            r.textQuality = 6;
            r.highQualityResampling = r.shapeAntialiasing = r.intersectionAntialiasing = true;
        }
        break;
    default:
        r.textQuality = exportSettings.getTextRenderQuality();
        r.highQualityResampling = exportSettings.getUseHighQualityResampling();
        r.shapeAntialiasing = exportSettings.getUseShapeAntialiasing();
        r.intersectionAntialiasing = exportSettings.getUse3DIntersectionAntialiasing();
        break;
    }
    // Motion blur and frame blending are looked at only for quality 6. For the others the request
    // keeps its defaults, even when the export settings ask for them.
    if (q == 6) {
        r.motionBlur = on(exportSettings.getMotionBlurMode(), &QVViewerState::getShowMotionBlur);
        r.motionBlurSamples = static_cast<std::int32_t>(settings.motionBlurSamples);
        r.motionBlurDuration = settings.motionBlurDuration;
        r.frameBlending = on(exportSettings.getFrameBlendingMode(), &QVViewerState::getShowFrameBlending);
    }
    r.lighting = on(exportSettings.getLightingMode(), &QVViewerState::getShowLighting);
    r.reflections = on(exportSettings.getReflectionsMode(), &QVViewerState::getShowReflection);
    r.depthOfField = scene.isDepthOfFieldSupported() &&
                     on(exportSettings.getDepthOfFieldMode(), &QVViewerState::getShowDepthOfField);
    // The shadows mode of the export settings has no say in a preview.
    r.shadows = false;
    // Anything above 2 is held to 2 for the renderer, so 6 and 10 are told apart only by the
    // switches set above.
    r.renderQuality = q < 3 ? q : 2;
    r.camera = exportSettings.getCamera();
    r.fullView = settings.is360Project();
    return r;
}

bool QVShareManager::previewRenderParams(QVDocument& document, const QVSharePreviewRequest& request,
                                         const VxRenderingTechnology& technology, QVRenderParams& params)
{
    QVScene* scene = document.getScene();
    if (!scene)
        return false;
    // The image of the project's size, 8-bit ARGB, with the scene's pixel
    // aspect ratio, background, working space and blending gamma; the
    // settings the preview decides for itself follow. One GPU: virtual
    // screen 0.
    const float resolution = static_cast<float>(request.resolution);
    // An identifier that leads to no colour space gives Rec. 709, the same default previewRequest
    // uses.
    KWColorSpaceHandle output = KWColorSpaceCache::getColorSpaceByID(request.outputColorSpace);
    if (output.isNull())
        output = KWColorSpaceCache::rec709();
    QVFillExportRenderParams(document, request.time, 0, request.fields, resolution, resolution, 0, output,
                             scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap, technology, 0, params,
                             false);
    // request.width and request.height are scaled already and match the resolution passed above;
    // the project's full size would be wrong here.
    params.setROI(KWRect<int>(0, 0, request.width, request.height));
    params.setRenderFields(request.fields);
    if (request.fields)
        params.setFieldRenderingMode(static_cast<std::uint32_t>(request.fieldOrder));

    params.setTextRenderQuality(static_cast<QVTextQuality>(request.textQuality));
    params.setDoHighQualityResampling(request.highQualityResampling);
    params.setDoShapeAntialiasing(request.shapeAntialiasing);
    params.setDo3DIntersectionAntialiasing(request.intersectionAntialiasing);
    params.setMotionBlur(request.motionBlur);
    params.setShowFrameBlending(request.frameBlending);
    params.setMotionBlurSamples(request.motionBlurSamples);
    params.setMotionBlurDuration(request.motionBlurDuration);
    params.setShowLighting(request.lighting);
    params.setShowReflection(request.reflections);
    params.setShowDepthOfField(request.depthOfField);
    params.setRenderQuality(static_cast<QVQuality>(request.renderQuality));
    params.setShowShadows(false);
    params.setSharpScaling(false);

    // The camera.
    const QVCanvasState* canvas = document.getCanvasState();
    // View 0 serves when there is no canvas state. The viewer may be null, which the next steps
    // allow for.
    QVViewerState* viewer = document.getViewerState(canvas ? canvas->getActiveView() : 0);
    KWPtr<VxCamera> camera;
    // A selection uses choice 0 whatever camera is set. A 360 project and choice 20 take the
    // viewer's current camera, the rest the one chosen for the export. If this yields no camera,
    // params keeps what it had from the fill.
    if (request.selection) {
        camera = QVExportCamera(*scene, 0, request.time, viewer);
    } else if (request.fullView || request.camera == 20) {
        if (viewer)
            camera = viewer->getCurrentCamera();
    } else {
        camera = QVExportCamera(*scene, request.camera, request.time, viewer);
    }
    params.state.fullViewRender = request.fullView;
    if (camera)
        params.setCamera(camera);

    params.setFlipVertically(true);
    params.setDisplay3DGrid(false);
    // After the last setter, so that no hash from before these changes remains.
    params.clearHashes();
    return true;
}

QVShareManager::PreviewRenderer QVShareManager::scenePreviewRenderer()
{
    // The renderer setPreviewTime uses when no hook is set; it asks for the GPU.
    VxRenderingTechnology technology;
    technology.setIsCPU(false);
    return scenePreviewRenderer(technology);
}

QVShareManager::PreviewRenderer QVShareManager::scenePreviewRenderer(const VxRenderingTechnology& technology)
{
    // technology is captured by value, so the function may outlive the object passed in. why has
    // to point to a string, because it is written without a test.
    return [technology](QVDocument& document, const QVSharePreviewRequest& request,
                        std::string* why) -> std::shared_ptr<KWBitmap> {
        QVScene* scene = document.getScene();
        QVRenderParams params;
        if (!scene || !previewRenderParams(document, request, technology, params)) {
            *why = "the project has no scene";
            return nullptr;
        }
        GLRenderer renderer;
        QVProcessControl control;
        params.setProcessControl(&control);
        const std::int64_t code = renderer.render(scene, params);
        // control was declared after params and is destroyed before it. Taking the pointer back
        // keeps params from holding a dangling one.
        params.setProcessControl(nullptr);
        if (code != GLRenderer::kSucceeded) {
            *why = code == GLRenderer::kAborted ? "the render was aborted" : "the scene renderer failed";
            return nullptr;
        }
        const std::shared_ptr<KWImage> image = params.getRenderedImage();
        // Success alone is not enough: toBitmap is tried only on an image of bitmap type, and each
        // other outcome gets its reason in why.
        if (!image || image->getAttributes().imageType != KWImageAttributes::kImageTypeBitmap) {
            *why = image ? "the scene renderer gave no bitmap" : "the scene renderer gave no image";
            return nullptr;
        }
        std::shared_ptr<KWBitmap> bitmap = image->toBitmap();
        if (!bitmap)
            *why = "the scene renderer gave no bitmap";
        return bitmap;
    };
}

bool QVShareManager::setPreviewTime(double t)
{
    // Renders the frame at t, from 0 to 1 over the project's length, into the preview layer. False
    // means that nothing was done, because there is no scene or t is the time last shown. A failed
    // render still gives true, with a placeholder in the layer.
    QVScene* s = scene();
    if (!_objCDoc || !s || t == _previewTime)
        return false;
    _previewTime = t;
    QVSceneNode* soloed = _renderingSelected ? firstSelectedExportable() : nullptr;
    // A preview of the selection solos its node during the render, as selection() does during the
    // write. The restore near the end relies on soloed still being set.
    if (soloed) {
        storeSoloState();
        exclusivelySoloNode(soloed);
    }
    QVDocument& core = *_objCDoc->getDocument();
    const QVCanvasState* canvas = core.getCanvasState();
    QVSharePreviewRequest request = previewRequest(*s, t, core.getViewerState(canvas ? canvas->getActiveView() : 0));
    request.selection = _renderingSelected;
    PreviewRenderer renderer;
    {
        std::lock_guard lock(gHooksMutex);
        renderer = gPreviewRenderer;
    }
    // A hook given to setPreviewRenderer comes first; the scene's own renderer is the fallback.
    if (!renderer)
        renderer = scenePreviewRenderer();
    std::string why;
    std::shared_ptr<KWBitmap> image;
    // An exception that left this method here would skip restoreSoloState and leave the user's
    // document soloed. Caught, it becomes a log message and the placeholder is shown.
    try {
        image = renderer(core, request, &why);
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (!image) {
        rt::Log::error("Export panel delegate: failed to render a frame!");
        if (!why.empty())
            rt::Log::info("Export panel delegate: " + why);
        // The project's size at the preview's resolution.
        image = QVFootage::createPlaceHolderBitmap(request.imageWidth, request.imageHeight, request.resolution,
                                                   request.resolution, KWColorSpaceCache::rec709());
    }
    QVSharePreviewLayer& layer = previewLayer();
    // Changes the bitmap in place, so it has to come before the layer takes the image. An opaque
    // layer does not need it.
    if (image && !layer.opaque)
        clampToAlpha(*image);
    layer.contents = image;
    if (soloed)
        restoreSoloState();
    return true;
}

// --- Hand-off and exports without a panel ------------------------------------------------------

bool QVShareManager::openInEncodra()
{
    QVScene* s = scene();
    if (!s)
        return false;
    QVShareWorkspace& workspace = QVShareWorkspace::sharedWorkspace();
    // Tested before anything is changed, so a user who dismisses the alert keeps the settings, and
    // no project is written.
    if (!workspace.isEncodraInstalled()) {
        if (workspace.EncodraRequiredAlert() == 1)
            workspace.openApplicationStorePage();
        return false;
    }
    // The user's settings are set aside here, replaced while the temporary project is written, and
    // put back before the return whether the hand-off worked or not.
    saveSettings();
    QVExportSettings settings = s->getExportSettingsRef();
    settings.setResolutionMode(0);
    settings.setColorMode(2);
    // Gamut 3 selects colour space 1, any other 0; previewRequest reads these as Rec. 2020 and
    // Rec. 709.
    settings.setColorSpace(s->getSanitizedViewGamut() == 3 ? 1 : 0);
    settings.setPremultiplyAlpha(true);
    settings.setRenderQuality(kQVExportQualityBest);
    settings.setTextRenderQuality(6);
    settings.setUseHighQualityResampling(true);
    settings.setUseShapeAntialiasing(true);
    settings.setUse3DIntersectionAntialiasing(true);
    // Mode 2 means as the active viewer, which is how previewRequest reads the field, motion blur
    // and lighting modes.
    settings.setFieldRenderingMode(2);
    settings.setMotionBlurMode(2);
    settings.setFrameBlendingMode(2);
    settings.setCamera(0);
    settings.setLightingMode(2);
    settings.setShadowsMode(2);
    settings.setReflectionsMode(2);
    settings.setDepthOfFieldMode(2);
    s->setExportSettings(&settings);
    // Stays false when the application refuses the batch, and also when there is no source and the
    // handler is not run. In both cases the folder is removed.
    bool handedOver = false;
    // The temporary project is written with these settings in force; it
    // stays for the encoding application to read.
    exportSource([&](const QVShareSource& source) {
        QVShareBatch batch;
        batch.name = std::filesystem::path(source.url).stem().string();
        // The job has a source and no targets: what is handed over is the project alone.
        QVShareJob job;
        job.source = source;
        batch.jobs.push_back(std::move(job));
        handedOver = workspace.openInEncodra(batch);
    });
    if (handedOver)
        _privateFolder.clear(); // the application reads the project from there
    else
        removePrivateFolder();
    restoreSettings();
    return handedOver;
}

int QVShareManager::getTimecodeMode(double r, bool ntsc)
{
    // n is the nearest whole rate, and whole tells whether r equals it. 29.97 gives n = 30 and not
    // whole, so mode 5; exactly 30 gives 6 with the ntsc flag and 7 without. 15 matches nothing
    // and gives 16, for which frameDurationOfMode falls back to the rate itself.
    const double n = std::floor(r + 0.5 + 1e-7);
    const bool whole = std::fabs(n - r) < 1e-7;
    // The fractional and NTSC cases have to come before the plain ones: n is 30 for 29.97 too, and
    // testing only n first would make it mode 7.
    if (r == 24.0 && ntsc)
        return 1;
    if (n == 24 && !whole)
        return 1;
    if (r == 30.0 && ntsc)
        return 6;
    if (n == 30 && !whole)
        return 5;
    if (r == 60.0 && ntsc)
        return 11;
    if (n == 60 && !whole)
        return 10;
    if (n == 60)
        return 12;
    if (n == 24)
        return 2;
    // 25 and 50 have no fractional variant here, so the nearest whole number decides.
    if (n == 25)
        return 3;
    if (n == 30)
        return 7;
    if (n == 50)
        return 8;
    return 16;
}

std::optional<QVShareBatch> QVShareManager::newExportBatch(const std::string& destination,
                                                           const QVShareSetting& setting, const KWTimeRange& range)
{
    // Writes the temporary project and wraps it in a batch of one job with one target. When this
    // gives nothing the private folder may still exist, and the caller has to remove it.
    const std::vector<std::string> urls = selection();
    if (urls.empty()) {
        // No temporary project: nothing to export.
        rt::Log::error("QVShareManager: nothing to export: the temporary project could not be written");
        return std::nullopt;
    }
    QVShareBatch batch;
    batch.name = std::filesystem::path(destination).filename().string();
    QVShareSource source = QVShareSource::sourceWithURL(urls.front());
    QVScene* s = scene();
    if (s) {
        source.durationFrames = static_cast<std::int64_t>(s->getSettings().duration);
        // A range of zero length sets neither point, which stands for the whole project.
        if (CMTimeCompare(range.duration, kCMTimeZero) != 0) {
            const double d = CMTimeGetSeconds(s->getFrameDuration());
            const double f = s->getSettings().getDisplayFrameRate();
            // Time divided by frame duration gives a frame count, and that divided by the display
            // rate gives seconds at the displayed rate. With frames of 1001/30000 s and a display
            // rate of 30, 10.01 s is frame 300 and becomes 10 s.
            const double inSeconds = (CMTimeGetSeconds(range.start) / d) / f;
            // One frame is taken off because the out point names the last frame itself, as in
            // ckSource.
            const CMTime end = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), s->getFrameDuration());
            const double outSeconds = (CMTimeGetSeconds(end) / d) / f;
            const int mode = getTimecodeMode(f, s->getSettings().ntsc);
            const auto audioRate = static_cast<std::uint32_t>(s->getSettings().audioSampleRate);
            source.setInPoint(QVShareTimecode::withSeconds(inSeconds, f, mode, audioRate));
            source.setOutPoint(QVShareTimecode::withSeconds(outSeconds, f, mode, audioRate));
        }
    }
    QVShareJob job;
    job.source = source;
    QVShareTarget target;
    target.setting = setting;
    target.setExplicitDestinationURL(destination);
    // The scene's gamuts travel with the target in userInfo. Without a scene both calls get 0.
    QVAddOutputColorSpaceKeys(target.userInfo, s ? s->getSanitizedViewGamut() : 0);
    QVAddWorkingColorSpaceKeys(target.userInfo, s ? s->getWorkingGamut() : 0);
    job.targets.push_back(std::move(target));
    batch.jobs.push_back(std::move(job));
    return batch;
}

bool QVShareManager::exportMovie(const std::string& destination, const QVShareSetting& setting,
                                 const KWTimeRange& range, const std::string&, bool)
{
    // Queues an export without a panel. True means that the batch was queued, not that a movie
    // exists; how it ended is told by a notice later. On success the private folder goes to the
    // queue, and without a batch it is removed here. The last two parameters are not used.
    if (destination.empty())
        return false;
    std::optional<QVShareBatch> batch = newExportBatch(destination, setting, range);
    if (!batch) {
        removePrivateFolder();
        return false;
    }
    queueShareOperationsForBatches({*batch});
    return true;
}

bool QVShareManager::exportImage(const std::string& destination, const QVShareSetting& setting, const CMTime& time)
{
    // A still is a range of one frame: newExportBatch adds that frame to the start and takes it
    // off again, so in and out point are the same.
    const CMTime frame = scene() ? scene()->getFrameDuration() : CMTimeMake(1, 30);
    return exportMovie(destination, setting, KWTimeRange(time, frame), {}, true);
}

bool QVShareManager::exportSequence(const std::string& destination, const QVShareSetting& setting,
                                    const CMTime& inTime, const CMTime& outTime)
{
    const CMTime frame = scene() ? scene()->getFrameDuration() : CMTimeMake(1, 30);
    // outTime names the last frame wanted, so one frame is added for the length: frames 10 to 14
    // make 5. newExportBatch takes it off again and arrives at 14.
    const CMTime duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(outTime, inTime), frame);
    return exportMovie(destination, setting, KWTimeRange(inTime, duration), {}, false);
}

void QVShareManager::submitBatch(const QVShareBatch& batch, const std::string& cluster, bool, const void*)
{
    // Runs one batch directly, past the queue and its notices. Without a cluster the result is
    // read right after start, so start must not return there before the operation has ended.
    QVTranscodingOperation operation(batch);
    operation.setCluster(cluster);
    // A delegate that only records the ending. It lives on the stack, so the operation must not
    // use it after this method.
    struct Ending final : QVTranscodingOperationDelegate {
        std::optional<std::string> error;
        bool cancelled = false;
        void operationStatusChanged(QVTranscodingOperation&, double) override {}
        void operationDidFailWithError(QVTranscodingOperation&, const std::string& why, bool wasCancelled) override
        {
            error = why;
            cancelled = wasCancelled;
        }
        void operationDidFinish(QVTranscodingOperation&) override {}
    } ending;
    operation.setDelegate(&ending);
    QVDocument* core = _objCDoc ? _objCDoc->getDocument() : nullptr;
    // With a cluster the batch is started without making the document modal and without an alert.
    if (!cluster.empty()) {
        operation.start();
    } else {
        if (core)
            core->modalExportBegin();
        operation.start();
        // A cancelled batch also arrives as a failure, but the user needs no alert for that.
        if (ending.error && !ending.cancelled) {
            rt::Alert alert;
            alert.style = rt::Alert::Style::critical;
            alert.message = *ending.error;
            rt::Interaction::current().runAlert(alert);
        }
        if (core)
            core->modalExportEnd();
    }
    // ending is declared after operation and destroyed before it, so the pointer has to be cleared
    // first.
    operation.setDelegate(nullptr);
}

bool QVShareManager::exportPreview(const std::string& destination)
{
    QVScene* s = scene();
    if (!s)
        return false;
    // A scene was found, so _objCDoc and its document are not null here.
    QVDocument* core = _objCDoc->getDocument();
    core->modalExportBegin();
    // The settings below are in force only while exportMovie writes the temporary project. Putting
    // them back before the movie is finished does no harm, because the queued export reads that
    // file and not the open scene.
    saveSettings();
    QVExportSettings settings = s->getExportSettingsRef();
    settings.setLocationMode(2);
    settings.setResolutionMode(0);
    settings.setColorMode(2);
    settings.setPremultiplyAlpha(true);
    settings.setRenderQuality(6);
    settings.setTextRenderQuality(6);
    settings.setUseHighQualityResampling(true);
    settings.setUseShapeAntialiasing(true);
    settings.setUse3DIntersectionAntialiasing(true);
    // As previewRequest reads these modes, 1 is off and 0 is on: fields, motion blur and depth of
    // field are off, frame blending, lighting and reflections on.
    settings.setFieldRenderingMode(1);
    settings.setMotionBlurMode(1);
    settings.setFrameBlendingMode(0);
    settings.setCamera(0);
    settings.setLightingMode(0);
    settings.setShadowsMode(0);
    settings.setReflectionsMode(0);
    settings.setDepthOfFieldMode(1);
    // Every system here counts as 10.12 or later: the view gamut's colour space.
    settings.setColorSpace(3);
    s->setExportSettings(&settings);
    bool queued = false;
    if (std::optional<QVShareSetting> setting = TemplatePreviewSetting())
        queued = exportMovie(destination, *setting, s->getTimeRange());
    else
        rt::Log::error("QVShareManager: no template preview setting");
    // Reached with and without a template setting, so the user's settings return and the modal
    // state ends in both cases.
    restoreSettings();
    core->modalExportEnd();
    return queued;
}

std::optional<QVShareSource> QVShareManager::currentAppProjectMediaServerSourceWithURL(const std::string& url)
{
    static std::once_flag registration;
    // Once per process, whichever manager comes first. The flag starts as true, so it is changed
    // before the renderer is registered.
    std::call_once(registration, [] {
        ZavrinMediaServer::setIsStandaloneRenderer(false);
        ZavrinMediaServer::registerMediaServerRenderer();
    });
    // The temporary project becomes the source's URL, while the path and display name in the
    // attributes come from the url given. Failing to write it leaves no source.
    const std::vector<std::string> urls = selection();
    QVScene* s = scene();
    if (urls.empty() || !s)
        return std::nullopt;
    // The picture and sound as the scene describes them to the media library.
    FLVideoDescription video;
    s->getVideoSceneSettings(video);
    FLAudioDescription audio;
    s->getAudioSceneSettings(audio);
    rt::PropertyList::Dictionary a;
    const std::filesystem::path p(url);
    a["path"] = rt::PropertyList(p.string());
    a["item"] = rt::PropertyList("CURRENT_PLEXA_DOC");
    a["display-name"] = rt::PropertyList(p.stem().string());
    a["server-process"] = rt::PropertyList(kMainBundleIdentifier);
    a["width"] = rt::PropertyList(static_cast<std::int64_t>(video.width));
    a["height"] = rt::PropertyList(static_cast<std::int64_t>(video.height));
    a["frame-rate"] = rt::PropertyList(video.displayFrameRate);
    a["frame-duration"] = rt::PropertyList(static_cast<std::int64_t>(video.duration));
    // The attribute is the inverse of the scene's ratio, so 4/3 becomes 0.75. A ratio of 0 gives 1
    // and avoids the division.
    a["pixel-aspect"] = rt::PropertyList(video.pixelAspectRatio != 0.0 ? 1.0 / video.pixelAspectRatio : 1.0);
    a["field-order"] = rt::PropertyList(video.fieldRenderingMode == 1   ? "top"
                                        : video.fieldRenderingMode == 2 ? "bottom"
                                                                        : "progressive");
    a["codec-type"] = rt::PropertyList("reelbase");
    a["codec-mfr"] = rt::PropertyList("orvn");
    a["audio-sample-rate"] = rt::PropertyList(audio.sampleRate);
    // One and six channels have layout numbers of their own; every other count takes the last one.
    a["audio-channel-layout"] = rt::PropertyList(static_cast<std::int64_t>(
        audio.channels == 1 ? 6553601 : audio.channels == 6 ? 7929862 : 6619138));
    return QVShareSource::sourceWithMediaServerAttributes(urls.front(), std::move(a));
}
