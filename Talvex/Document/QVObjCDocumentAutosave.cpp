// The window document's autosave: the timer, dated copies in the vault, the
// history of copies, untitled copies moving to their project, and restoring.

#include <Talvex/Document/QVObjCDocument.h>

#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>

#include <runtime/DocumentController.h>

#include <runtime/FileSystem.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWURL.h>

#include <chrono>
#include <exception>

// Autosave is driven by a one-shot timer that is armed from the last save time plus the vault's
// interval. When it fires on an open document with fresh changes, a dated copy goes into a vault
// folder named after the document, and then the clock is reset and the timer armed again. The
// state below is created on first use and holds the timer, the clock, the loaded list of copies
// and the name used while the document has no file. Asking for the folder name can itself move
// untitled copies and drop the loaded list, so the name has to be fetched before the list is used.
struct QVObjCDocument::AutosaveState {
    std::shared_ptr<rt::RunLoopTimer> _pAutosaveTimer;
    double _pLastSaveDate = 0;
    std::unique_ptr<QVAutosaveEntries> _pAutosaveHistory;
    std::string _pAutosaveUntitledName;

    ~AutosaveState()
    {
        if (_pAutosaveTimer)
            _pAutosaveTimer->invalidate();
    }
};

namespace {

/// The main loop's clock, or a monotonic one when no loop runs.
double loopNow()
{
    // Save times and fire dates both come from here because the loop compares fire dates with its
    // own clock. The dates of the copies come from QVAutosaveVault::now() instead, so the two must
    // not be mixed.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        return loop->now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string lastComponent(const std::string& path)
{
    std::string trimmed = path;
    // Trailing slashes go first: "/work/Shot/" gives "Shot". A lone "/" is kept by the size test
    // and ends as an empty name, which isUsableBaseName refuses.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string withoutExtension(const std::string& name)
{
    // Only the last dot counts, so "Shot.v2.abc" becomes "Shot.v2". A leading dot is part of the
    // name, so ".abc" stays whole instead of becoming empty.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

/// A base name must stay one folder of the vault.
bool isUsableBaseName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

} // namespace

QVObjCDocument::AutosaveState& QVObjCDocument::autosaveState()
{
    if (!_autosave)
        _autosave = std::make_shared<AutosaveState>();
    return *_autosave;
}

void QVObjCDocument::resetLastSaveDate()
{
    // The time is stored before the timer is armed, since autosaveUpdate computes the fire date
    // from it.
    autosaveState()._pLastSaveDate = loopNow();
    autosaveUpdate();
}

void QVObjCDocument::stopAutosaveTimer()
{
    if (_autosave && _autosave->_pAutosaveTimer) {
        _autosave->_pAutosaveTimer->invalidate();
        _autosave->_pAutosaveTimer.reset();
    }
}

void QVObjCDocument::autosaveUpdate()
{
    // The old timer goes before any early return, so turning autosave off also cancels a pending
    // one and at most one timer is kept.
    stopAutosaveTimer();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!QVAutosaveVault::isAutosaveOn() || !loop)
        return;
    AutosaveState& state = autosaveState();
    // With an interval of 5 minutes and a last save at 1000, the timer fires at 1300. The date
    // counts from the last save, not from this call, so calling again does not push the autosave
    // back.
    const double fireDate = state._pLastSaveDate + 60.0 * QVAutosaveVault::intervalMinutes();
    // The callback captures a raw this, so it checks a weak pointer first. Dropping the state, as
    // the releaseAutosaveState hook does, is enough to turn a late firing into nothing.
    std::weak_ptr<AutosaveState> alive = _autosave;
    auto timer = rt::RunLoopTimer::create(0, false, [this, alive](rt::RunLoopTimer&) {
        // The state lives exactly as long as this document.
        if (alive.lock())
            autosaveTimerAction();
    });
    timer->setFireDate(fireDate);
    state._pAutosaveTimer = timer;
    loop->addTimer(timer, rt::kDefaultMode);
}

void QVObjCDocument::autosaveTimerAction()
{
    // Returning here leaves the one-shot timer unarmed, which ends the cycle for a document that
    // is no longer open.
    if (!isOpenForAutosave())
        return;
    if (touchedSinceLastAutosave())
        autosave();
    // Runs whether or not a copy was written, so a failed write is tried again after a full
    // interval and not at once.
    resetLastSaveDate();
}

void QVObjCDocument::autosave()
{
    if (!isDocumentEdited() || !QVAutosaveVault::isAutosaveOn())
        return;
    AutosaveState& state = autosaveState();
    const double date = QVAutosaveVault::now();
    // This call may move untitled copies into the project's folder and release the history, so it
    // comes before the folder is looked at.
    const std::string base = autosaveBaseName();
    if (!isUsableBaseName(base))
        return;
    const std::string vault = QVAutosaveVault::vaultPath();
    const std::string folder = rt::FileSystem::join(vault, base);
    const std::string copy = rt::FileSystem::join(folder, autosaveBuildName(base, QVAutosaveVault::kCopyExtension, date));

    // A symbolic link in the folder's place is not created over; the directory test below decides
    // whether it can be used. For a new folder, the loaded history no longer describes what is on
    // disk and is dropped.
    if (!rt::FileSystem::exists(folder) && !rt::FileSystem::isSymbolicLink(folder)) {
        releaseAutosaveHistory();
        if (!rt::FileSystem::createDirectories(folder))
            return;
        QVAutosaveVault::checkMaxProjects(folder);
    }
    if (!rt::FileSystem::isDirectory(folder))
        return;
    // What an interrupted write of an earlier copy left behind.
    QVAutosaveVault::sweepTemporaries(folder);

    setIsAutosaving(true);
    const bool written = writeAutosaveCopy(copy);
    if (written) {
        // Cleared only after a successful write, so after a failure the next timer firing still
        // sees changes to save.
        setTouchedSinceLastAutosave(false);
        initAutosaveHistory();
        if (state._pAutosaveHistory) {
            QVAutosaveVault::addToHistory(*state._pAutosaveHistory, {date, copy});
            QVAutosaveVault::deleteMoreThan(QVAutosaveVault::copiesPerProject(), *state._pAutosaveHistory);
        }
    }
    setIsAutosaving(false);
}

void QVObjCDocument::autosaveIfNeeded(bool force)
{
    if (!QVAutosaveVault::isAutosaveOn())
        return;
    const double interval = 60.0 * QVAutosaveVault::intervalMinutes();
    // An unforced call needs strictly more than the interval to have passed. The clock restarts
    // even if autosave() wrote nothing.
    if (force || loopNow() - autosaveState()._pLastSaveDate > interval) {
        autosave();
        resetLastSaveDate();
    }
}

std::string QVObjCDocument::autosaveBaseName()
{
    AutosaveState& state = autosaveState();
    if (!fileURL().empty()) {
        const std::string base = withoutExtension(lastComponent(fileURL()));
        // A remembered untitled name together with a file URL means the document has been saved
        // since its last copy. Its copies are then brought under the new base name.
        if (!state._pAutosaveUntitledName.empty())
            autosaveMoveUntitledTo(base);
        return base;
    }
    // The unique name is made once and kept, so later copies of the same untitled document land in
    // one folder.
    if (state._pAutosaveUntitledName.empty())
        state._pAutosaveUntitledName = QVAutosaveVault::createUniqueUntitledName(displayName());
    return state._pAutosaveUntitledName;
}

std::string QVObjCDocument::autosaveBuildName(const std::string& base, const std::string& extension,
                                              double date) const
{
    return QVAutosaveVault::buildName(base, extension, date);
}

void QVObjCDocument::autosaveMoveUntitledTo(const std::string& newBase)
{
    AutosaveState& state = autosaveState();
    // The loaded entries hold paths in the untitled folder, which the move makes stale.
    releaseAutosaveHistory();
    const std::string untitled = state._pAutosaveUntitledName;
    // Cleared before the checks, so the move is attempted once, even when a name turns out to be
    // unusable or equal to the new one.
    state._pAutosaveUntitledName.clear();
    if (untitled.empty() || !isUsableBaseName(newBase) || !isUsableBaseName(untitled) || untitled == newBase)
        return;
    const std::string vault = QVAutosaveVault::vaultPath();
    QVAutosaveVault::moveCopies(rt::FileSystem::join(vault, untitled), rt::FileSystem::join(vault, newBase), newBase);
}

void QVObjCDocument::initAutosaveHistory()
{
    AutosaveState& state = autosaveState();
    if (state._pAutosaveHistory)
        return;
    // Fetched before the new list is stored, because autosaveBaseName can release the history.
    const std::string base = autosaveBaseName();
    auto history = std::make_unique<QVAutosaveEntries>();
    if (isUsableBaseName(base))
        *history = QVAutosaveVault::getDatedContentsOf(rt::FileSystem::join(QVAutosaveVault::vaultPath(), base), false);
    // An unusable name still stores an empty list. Callers can therefore dereference the history
    // after this call, and the folder is not read again until the list is released.
    state._pAutosaveHistory = std::move(history);
}

void QVObjCDocument::releaseAutosaveHistory()
{
    if (_autosave)
        _autosave->_pAutosaveHistory.reset();
}

const std::vector<QVAutosaveEntry>* QVObjCDocument::getAutosaveHistory() const
{
    // Null until a history has been loaded. The state owns the list, so the pointer is good only
    // until the history or the state is released.
    return _autosave ? _autosave->_pAutosaveHistory.get() : nullptr;
}

bool QVObjCDocument::canRestoreFromAutosave()
{
    if (!QVAutosaveVault::isAutosaveOn())
        return false;
    initAutosaveHistory();
    return !autosaveState()._pAutosaveHistory->empty();
}

std::string QVObjCDocument::getAutosaveUntitledName() const
{
    return _autosave ? _autosave->_pAutosaveUntitledName : std::string();
}

double QVObjCDocument::getLastSaveDate() const
{
    return _autosave ? _autosave->_pLastSaveDate : 0;
}

std::string QVObjCDocument::autosaveVaultPath()
{
    return QVAutosaveVault::vaultPath();
}

std::string QVObjCDocument::createUniqueUntitledName(const std::string& displayName)
{
    return QVAutosaveVault::createUniqueUntitledName(displayName);
}

void QVObjCDocument::checkAutosaveVaultMaxProjects()
{
    QVAutosaveVault::checkMaxProjects();
}

void QVObjCDocument::checkAutosaveVaultMaxCopies(const std::string& projectFolder)
{
    QVAutosaveVault::checkMaxCopies(projectFolder);
}

void QVObjCDocument::checkAutosaveVaultMax()
{
    QVAutosaveVault::checkMax();
}

bool QVObjCDocument::isOpenForAutosave() const
{
    return !isClosed() && rt::DocumentController::shared().containsDocument(this);
}

bool QVObjCDocument::writeAutosaveCopy(const std::string& path)
{
    // Packages are not autosaved.
    if (!_document || fileType() == kQVProjectPackageTypeIdentifier)
        return false;
    try {
        // The core document's file stream writes beside the copy and renames
        // it into place, so the vault never lists a partial copy.
        const KWURL copyURL{KWString(path)};
        return _document->save(copyURL, fileURL().empty() ? copyURL : KWURL(KWString(fileURL())));
    } catch (const std::exception& error) {
        // Standard exceptions end here as false, which lets autosave() go on to clear its
        // autosaving flag.
        rt::Log::warning("autosave: cannot write " + path + ": " + error.what());
        return false;
    }
}

bool QVObjCDocument::restoreDocumentFromAutosave()
{
    if (!canRestoreFromAutosave())
        return false;
    // Copied so that the list shown for choosing does not depend on the loaded history, which
    // other calls may release.
    const QVAutosaveEntries history = *autosaveState()._pAutosaveHistory;
    const std::optional<std::string> chosen = QVAutosaveVault::pickRestoreCopy(history, displayName());
    if (!chosen)
        return false;
    // Playback and pending renders are stopped only once a copy is chosen; cancelling leaves the
    // document as it was.
    stopPlayBack();
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    if (_document && _document->getScene() && hooks.abortPendingRenders)
        hooks.abortPendingRenders(_document->getScene());
    QVDocumentController* controller = QVDocumentController::sharedController();
    return controller && controller->restoreDocumentFromAutosave(*chosen, fileURL(), getType());
}

void QVObjCDocument::installAutosaveHooks()
{
    QVDocumentAutosaveHooks hooks;
    hooks.releaseResourcesOfDocuments = [] {
        if (QVDocumentController* controller = QVDocumentController::sharedController())
            controller->releaseResourcesOfDocuments();
    };
    hooks.resetLastSaveDate = [](QVObjCDocument& document) { document.resetLastSaveDate(); };
    hooks.initAutosaveHistory = [](QVObjCDocument& document) { document.initAutosaveHistory(); };
    hooks.stopAutosaveTimer = [](QVObjCDocument& document) { document.stopAutosaveTimer(); };
    hooks.releaseAutosaveState = [](QVObjCDocument& document) {
        document.stopAutosaveTimer();
        // The timer is stopped first, then the state goes; a later autosaveState() call would
        // start with a fresh one.
        document._autosave.reset();
    };
    setAutosaveHooks(hooks);
}
