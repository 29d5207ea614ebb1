// The window document's saving: the Save and Save As flows with their
// questions, the save panel and its collect-media accessory, the write
// itself, and template saves.

#include <Talvex/Document/QVObjCDocument.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVSaveController.h>
#include <Talvex/Document/QVSaveManager.h>

#include <runtime/DocumentController.h>
#include <runtime/FileSystem.h>
#include <runtime/FileTags.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <kernwell/KWURL.h>

#include <exception>
#include <memory>

namespace {

// writeToURL starts and stops its timing under this name, and both calls have to use the same one.
constexpr const char* kSaveDocumentStatistic = "saveDocument";

// "/x/a.plxn" gives "/x" and "a.plxn" gives ".". For "/a.plxn" the slash is at 0 and an empty text
// would be cut out, so the root is returned by name.
std::string savingFolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A path without a slash is its own last component, and one that ends in a slash gives an empty
// string.
std::string savingLastComponent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The name without its extension ("a.b.plxn" → "a.b"; a leading dot is
/// part of the name).
std::string savingStem(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Follows the same rule as savingStem, so the two agree on where a name splits: "a.b.plxn" gives
// "plxn", and ".hidden" has no extension.
std::string savingExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// "/p/Intro.plxn" becomes "/p/Intro". A dot in a folder name is left alone, because just the last
// component is split. The result serves as the base for preview names and as the folder that media
// is collected into.
std::string savingWithoutExtension(const std::string& path)
{
    return rt::FileSystem::join(savingFolderOf(path), savingStem(savingLastComponent(path)));
}

std::string savingLocalized(const char* key)
{
    return QVLocalizedString(key).toUTF8();
}

// Without a preference manager nothing is suppressed and the warning is shown.
bool savingOlderVersionWarningSuppressed()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences && preferences->getShouldSuppressOlderVersionWarning();
}

// Without a preference manager previews are not skipped.
bool savingTemplatePreviewsSkipped()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences && preferences->getSkipTemplatePreviews();
}

/// Whether the project file at path already has a preview image beside it:
/// "<name>.png" or "<name>.large.png".
bool savingHasPreviewImage(const std::string& path)
{
    const std::string base = savingWithoutExtension(path);
    return rt::FileSystem::exists(base + ".png") || rt::FileSystem::exists(base + ".large.png");
}

// Waiting for idle lets the write in progress finish before observers look at the disk. Without a
// main loop the notification goes out at once, while writeToURL is still running.
void savingPostFilesystemChangedWhenIdle()
{
    const auto post = [] { rt::NotificationCenter::defaultCenter().post(kQVFilesystemChangedNotification); };
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->postWhenIdle(kQVFilesystemChangedNotification, post);
    else
        post();
}

// Callers may pass an empty callback, as saveAsTemplate does, so the flows report their outcome
// through here and not by calling it directly.
void savingTell(const rt::DidSaveCallback& callback, rt::Document& document, bool didSave, void* context)
{
    if (callback)
        callback(document, didSave, context);
}

// Built on first use and shared by all documents. Until setSavingHooks is called the hooks are
// empty, so each one has to be tested before it is called.
QVObjCDocument::SavingHooks& savingSavingHooksStorage()
{
    static QVObjCDocument::SavingHooks hooks;
    return hooks;
}

} // namespace

// The steps around the sheets of a save. A sheet may answer after the call that opened it has
// returned, so each later step is handed the document, callback and context instead of relying on
// locals. As a nested type it can reach the document's private members.
struct QVObjCDocument::SavingFlows {
    static void runOlderVersionAlert(QVObjCDocument& document, std::function<void(int answer)> continuation);
    static void saveAfterVersionAnswer(QVObjCDocument& document, int answer, const rt::DidSaveCallback& callback,
                                       void* context);
    static void runSavePanelAfterVersionAnswer(QVObjCDocument& document, int answer, rt::SaveOperation operation,
                                               const rt::DidSaveCallback& callback, void* context);
    static void savePanelDidEnd(QVObjCDocument& document, const rt::SavePanelResult& result,
                                rt::SaveOperation operation, const rt::DidSaveCallback& callback, void* context);
};

// The two shared savers are handed a pointer to the document, through setDoc and prepForSave, and
// must drop it when the document goes away.
QVObjCDocument::SavingStateRelease::~SavingStateRelease()
{
    QVSaveManager::sharedInstance().forgetDocument(owner);
    QVSaveController::sharedInstance().forgetDocument(owner);
}

void QVObjCDocument::setSavingHooks(const SavingHooks& hooks)
{
    // Replaces the whole set, so a hook left empty in the new set is switched off.
    savingSavingHooksStorage() = hooks;
}

const QVObjCDocument::SavingHooks& QVObjCDocument::savingHooks()
{
    return savingSavingHooksStorage();
}

// --- Save ---------------------------------------------------------------------------------------

void QVObjCDocument::SavingFlows::runOlderVersionAlert(QVObjCDocument& document,
                                                       std::function<void(int answer)> continuation)
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = savingLocalized("Document file version older Message");
    // The answer reaches the continuation unchanged, so the kOlderVersion values have to match the
    // order of these buttons: duplicate, original, cancel.
    alert.buttons = {savingLocalized("Button label Save as Duplicate"), savingLocalized("Button label Save Original"),
                     savingLocalized("Button label Cancel")};
    rt::Interaction::current().beginSheet(alert, document.windowForSheet(), std::move(continuation));
}

void QVObjCDocument::saveDocumentWithDelegate(rt::DidSaveCallback callback, void* context)
{
    // callback and context are captured by copy, since the alert may answer after this method has
    // returned.
    auto proceed = [this, callback, context](int answer) {
        SavingFlows::saveAfterVersionAnswer(*this, answer, callback, context);
    };
    // With the warning suppressed an older project is saved over the original,
    // the answer the warning would default to.
    if (_document && _document->getDisplayVersion() == KWString(QVDocument::kOlderVersionText) &&
        !savingOlderVersionWarningSuppressed())
        SavingFlows::runOlderVersionAlert(*this, std::move(proceed));
    else
        proceed(kOlderVersionSaveOriginal);
}

void QVObjCDocument::SavingFlows::saveAfterVersionAnswer(QVObjCDocument& self, int answer,
                                                         const rt::DidSaveCallback& callback, void* context)
{
    // An answer that is neither duplicate nor original counts as cancel. The callback is still
    // told, with false, because its owner may be waiting for the outcome.
    if (answer == kOlderVersionCancel || (answer != kOlderVersionSaveAsDuplicate && answer != kOlderVersionSaveOriginal)) {
        savingTell(callback, self, false, context);
        return;
    }
    // The choice travels to the save panel in the display version.
    // runModalSavePanelForSaveOperation recognises this text, puts the older version text back and
    // goes on as for a duplicate.
    if (answer == kOlderVersionSaveAsDuplicate && self._document)
        self._document->setDisplayVersion(KWString(kOlderVersionToDuplicateText));
    // A duplicate, or a document that has no type or file yet, needs a destination first.
    // Templates get it from their sheet, compositions from the save panel.
    if (answer == kOlderVersionSaveAsDuplicate || self.fileType().empty() || self.fileURL().empty()) {
        if (self.getType() != kQVDocumentTypeComposition)
            self.saveTemplateWithDelegate(callback, context);
        else
            self.runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, callback, context);
        return;
    }

    QVSaveManager& manager = QVSaveManager::sharedInstance();
    // A project that has a media folder goes on collecting into it with each plain save.
    // savePanelRan is passed back unchanged, so just the method is updated.
    if (self.hasMediaFolder()) {
        manager.setSaveMethod(kQVCollectIntoFolder);
        self.setSavePanelRan(self.savePanelRan(), kQVCollectIntoFolder);
    }
    if (manager.findExternalMediaForDocument(&self)) {
        rt::Alert alert;
        alert.style = rt::Alert::Style::informational;
        alert.message = savingLocalized("Copy Media Message");
        alert.informativeText = savingLocalized("Copy Media Info");
        alert.buttons = {savingLocalized("Copy Media Button"), savingLocalized("Don't Copy Media Button")};
        alert.checkBoxTitle = savingLocalized("Include Media Checkbox");
        // Until a save panel has run there is no earlier choice to show, so the box starts
        // checked; afterwards it shows the manager's setting.
        alert.checkBoxChecked = self.savePanelRan() ? manager.includeUnused() : true;
        bool checked = alert.checkBoxChecked;
        // Declining to copy does not cancel the save, which goes ahead below without collecting.
        // The checkbox choice is kept only if copying was accepted.
        if (rt::Interaction::current().runAlertWithCheckBox(alert, checked) == rt::kAlertFirstButton) {
            manager.setIncludeUnused(checked);
            if (self.saveMethod() == kQVCollectIntoFolder) {
                // For /p/Intro/Intro.plxn the media is collected into /p/Intro, the folder that
                // holds the project file.
                manager.collectForSave(savingFolderOf(self.fileURL()));
                self.setSavePanelRan(true, kQVCollectIntoFolder);
            }
        }
    }
    // The type follows the document's current kind, which a conversion may have changed. It has to
    // be set before the next line reads fileType().
    self.setFileType(typeIdentifierForDocumentType(self.getType()));
    self.saveToURL(self.fileURL(), self.fileType(), rt::SaveOperation::save, callback, context);
}

// --- Save As and the save panel -----------------------------------------------------------------------

std::vector<std::string> QVObjCDocument::savePanelAllowedFileTypes() const
{
    const std::string& type = fileType();
    if (type == kQVProjectTypeIdentifier)
        return {kQVProjectTypeIdentifier};
    // A package may be saved as a flat project too, while a flat project is offered its own type
    // alone.
    if (type == kQVProjectPackageTypeIdentifier)
        return {kQVProjectTypeIdentifier, kQVProjectPackageTypeIdentifier};
    // Templates can be saved only as the type they have.
    if (type == kQVEffectTypeIdentifier || type == kQVTitleTypeIdentifier || type == kQVTransitionTypeIdentifier)
        return {type};
    const rt::DocumentController& controller = rt::DocumentController::shared();
    // For other types, including an empty one, the list holds the file extensions of the flat and
    // the package project instead of type identifiers.
    std::vector<std::string> extensions = controller.fileExtensionsFromType(kQVDocumentTypeName);
    for (const std::string& more : controller.fileExtensionsFromType(kQVDocumentPackageTypeName))
        extensions.push_back(more);
    return extensions;
}

// With the suffix "copy", "/p/Intro.plxn" gives "/p/Intro copy.plxn". Whether that file exists is
// not checked here, since the path is just a suggestion for the panel.
std::string QVObjCDocument::duplicatePathForSave() const
{
    const std::string& path = fileURL();
    const std::string name = savingLastComponent(path);
    const std::string ext = savingExtension(name);
    std::string copy = savingStem(name) + " " + savingLocalized("File Copy Suffix");
    if (!ext.empty())
        copy += "." + ext;
    return rt::FileSystem::join(savingFolderOf(path), copy);
}

void QVObjCDocument::runModalSavePanelForSaveOperation(rt::SaveOperation operation, rt::DidSaveCallback callback,
                                                       void* context)
{
    auto proceed = [this, operation, callback, context](int answer) {
        SavingFlows::runSavePanelAfterVersionAnswer(*this, answer, operation, callback, context);
    };
    const KWString version = _document ? _document->getDisplayVersion() : KWString();
    // Save As does not show the older version warning, because it writes to a place the user
    // picks.
    if (operation == rt::SaveOperation::saveAs || version != KWString(QVDocument::kOlderVersionText)) {
        if (version == KWString(kOlderVersionToDuplicateText)) {
            // The marker set by saveAfterVersionAnswer is used up here. The older version text
            // goes back before the panel opens, so cancelling the panel leaves the document marked
            // as older.
            _document->setDisplayVersion(KWString(QVDocument::kOlderVersionText));
            proceed(kOlderVersionSaveAsDuplicate);
        } else {
            proceed(kOlderVersionSaveOriginal);
        }
    } else if (!savingOlderVersionWarningSuppressed()) {
        SavingFlows::runOlderVersionAlert(*this, std::move(proceed));
    } else {
        proceed(kOlderVersionSaveOriginal);
    }
}

void QVObjCDocument::SavingFlows::runSavePanelAfterVersionAnswer(QVObjCDocument& self, int answer,
                                                                 rt::SaveOperation operation,
                                                                 const rt::DidSaveCallback& callback, void* context)
{
    if (answer == kOlderVersionCancel || (answer != kOlderVersionSaveAsDuplicate && answer != kOlderVersionSaveOriginal)) {
        savingTell(callback, self, false, context);
        return;
    }
    // A copy's name is built from the current one, so a document without a file is handled as an
    // ordinary save.
    const bool duplicate = answer == kOlderVersionSaveAsDuplicate && !self.fileURL().empty();
    const std::string suggested = duplicate ? self.duplicatePathForSave() : self.fileURL();

    // Shared with the completion, which may run after this returns.
    auto panel = std::make_shared<rt::SavePanel>();
    panel->treatsFilePackagesAsDirectories = false;
    panel->allowedFileTypes = self.savePanelAllowedFileTypes();
    panel->canSelectHiddenExtension = true;
    panel->showsTagField = true;
    if (!self.fileURL().empty() && rt::FileSystem::exists(self.fileURL())) {
        std::vector<std::string> tags = rt::FileTags::read(self.fileURL());
        // An empty list leaves the panel's own tags as they are.
        if (!tags.empty())
            panel->tagNames = std::move(tags);
        const std::string folder = savingFolderOf(self.fileURL());
        // With a media folder the project sits in a folder of its own, so the panel opens one
        // level higher: /p for /p/Intro/Intro.plxn. savePanelDidEnd adds the project's folder
        // again, and starting inside it would nest a second one.
        panel->directory = self.hasMediaFolder() ? savingFolderOf(folder) : folder;
    }
    // Has to run before the name is set below, which asks the save controller prepared here for
    // its required file type.
    if (!self.prepareSavePanel(*panel)) {
        savingTell(callback, self, false, context);
        return;
    }
    if (!self.fileURL().empty()) {
        const std::string name = savingLastComponent(suggested);
        // When a file type is required, the suggestion leaves the extension out: "Intro.plxn" is
        // shown as "Intro".
        panel->nameFieldValue = QVSaveController::sharedInstance().requiredFileType().empty() ? name : savingStem(name);
    } else {
        panel->nameFieldValue = self.displayName();
    }
    // The panel is passed by reference, so the completion holds a shared pointer that keeps it
    // alive while the sheet is open. The document must outlive the sheet as well.
    rt::Interaction::current().beginSavePanelSheet(
        *panel, self.windowForSheet(), [&self, panel, operation, callback, context](const rt::SavePanelResult& result) {
            SavingFlows::savePanelDidEnd(self, result, operation, callback, context);
        });
}

bool QVObjCDocument::prepareSavePanel(rt::SavePanel& panel)
{
    QVSaveController& controller = QVSaveController::sharedInstance();
    // Comes first, because the accessory and the name field read the controller's state for this
    // document.
    controller.prepForSave(this, &panel);
    panel.showsCollectMedia = true;
    // The panel's callbacks look up the shared controller when they run and capture nothing, so
    // they hold no pointer to this document.
    panel.didChangeToDirectory = [](const std::string& folder) {
        QVSaveController::sharedInstance().panelDidChangeToDirectory(folder);
    };
    // The accessory the panel shows is the save controller's state; the
    // user's choices go to its actions.
    panel.accessory = [] {
        // The accessory is built afresh at each call, so the panel shows the controller's state
        // after the latest choice.
        const QVSaveController& shown = QVSaveController::sharedInstance();
        rt::SavePanel::Accessory accessory;
        // The order counts, since a choice goes back to selectCollectMethod as an item number.
        accessory.collectItems = {QVLocalizedString("Collect Media Popup None").toUTF8(),
                                  QVLocalizedString("Collect Media Popup Folder").toUTF8()};
        accessory.collectMethod = shown.selectedCollectItem();
        accessory.includeUnusedTitle = QVLocalizedString("Collect Media Include Unused").toUTF8();
        accessory.includeUnused = shown.includeUnusedChecked();
        accessory.includeUnusedEnabled = shown.includeUnusedEnabled();
        accessory.description1 = shown.descriptionText1();
        accessory.description2 = shown.descriptionText2();
        return accessory;
    };
    panel.didSelectCollectMethod = [](unsigned item) { QVSaveController::sharedInstance().selectCollectMethod(item); };
    panel.didSetIncludeUnused = [](bool on) { QVSaveController::sharedInstance().selectUnused(on); };
    // The base class has the last word: if it returns false, the caller reports the save as not
    // done and opens no panel.
    return rt::Document::prepareSavePanel(panel);
}

void QVObjCDocument::SavingFlows::savePanelDidEnd(QVObjCDocument& self, const rt::SavePanelResult& result,
                                                  rt::SaveOperation operation, const rt::DidSaveCallback& callback,
                                                  void* context)
{
    QVSaveController& controller = QVSaveController::sharedInstance();
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    if (!result.ok) {
        controller.panelDidEnd();
        savingTell(callback, self, false, context);
        rt::DocumentController& documents = rt::DocumentController::shared();
        // When the application is quitting and a save panel is cancelled, the quit is called off.
        // The save callback has been told before that.
        if (documents.isTerminating())
            documents.replyToApplicationShouldTerminate(false);
        return;
    }
    // The accessory's last choices come with the answer.
    if (result.collectMethod != controller.selectedCollectItem())
        controller.selectCollectMethod(result.collectMethod);
    // Passed on only when it differs from what the controller holds, and before panelDidEnd closes
    // the controller's work on the panel.
    if (result.includeUnused != controller.includeUnusedChecked())
        controller.selectUnused(result.includeUnused);
    controller.panelDidEnd();
    // The panel was accepted but gave no path. The callback hears of it before the alert is shown.
    if (result.path.empty()) {
        savingTell(callback, self, false, context);
        QVSaveManager::showSaveAlert(savingLocalized("Unable to save file"));
        return;
    }

    // Read after the accessory's last choices were handed over, so that it reflects them.
    const std::uint32_t method = manager.saveMethod();
    std::string file = result.path;
    std::string folder;
    if (method == kQVCollectIntoFolder) {
        // Choosing "/p/Intro.plxn" gives the folder "/p/Intro", and the project is written to
        // "/p/Intro/Intro.plxn".
        folder = savingWithoutExtension(result.path);
        if (rt::FileSystem::exists(folder)) {
            rt::Alert alert;
            alert.style = rt::Alert::Style::warning;
            alert.message = savingLocalized("Save Alert Title");
            alert.informativeText =
                QVSaveManager::localizedFormat("Collect Overwrite Existing Directory", {savingLastComponent(folder)});
            alert.buttons = {savingLocalized("Collect Overwrite Existing File Replace"),
                             savingLocalized("Collect Overwrite Existing File Cancel")};
            // Agreeing to replace deletes nothing at this point; it just lets the save go on into
            // the existing folder.
            if (rt::Interaction::current().runAlert(alert) != rt::kAlertFirstButton) {
                savingTell(callback, self, false, context);
                return;
            }
        }
        // Measured on the folder the user chose, as the project's own folder may not exist yet.
        const std::uint64_t freeSize = QVSaveController::freeSpaceForPath(savingFolderOf(result.path));
        // Media that would exactly fill the disk is refused too: 500 bytes of media with 500 free
        // stops the save, 499 does not. A free size of 0 stops it even when there is no media.
        if (manager.mediaSize() >= freeSize) {
            rt::Interaction::current().beep();
            savingTell(callback, self, false, context);
            rt::Alert alert;
            alert.style = rt::Alert::Style::warning;
            alert.message = savingLocalized("Collect Not enough space title");
            alert.informativeText = savingLocalized("Collect Not enough space info");
            rt::Interaction::current().runAlert(alert);
            return;
        }
        file = rt::FileSystem::join(folder, savingLastComponent(result.path));
    }
    // Media is collected before the project is written. For a method other than collecting into a
    // folder, folder is still empty and the chosen path without its extension is passed instead.
    if (method != kQVCollectNone)
        manager.collectForSaveAs(folder.empty() ? savingWithoutExtension(result.path) : folder);

    self.setFileType(typeIdentifierForDocumentType(self.getType()));
    self.saveToURL(file, self.fileType(), operation, callback, context);
    self.setHasMediaFolder(method == kQVCollectIntoFolder);
    // Tags can be written only to a file that exists, so a failed save skips this. A tag failure
    // is logged and does not undo the save.
    if (rt::FileSystem::exists(file)) {
        if (const rt::FileSystem::Result tagged = rt::FileTags::write(file, result.tagNames); !tagged)
            rt::Log::warning("the tags of " + file + " were not written: " + tagged.reason);
    }
    // Remembered for later plain saves, where it decides how the include-media box starts out and
    // whether accepted media is collected.
    self.setSavePanelRan(true, method);
}

void QVObjCDocument::saveDocumentAs()
{
    if (getType() != kQVDocumentTypeComposition)
        saveAsTemplate();
    else
        rt::Document::saveDocumentAs();
    releaseAutosaveHistory();
}

// --- Writing --------------------------------------------------------------------------------------------

bool QVObjCDocument::writeSafelyToURL(const std::string& path, const std::string& type, rt::SaveOperation operation,
                                      std::string* error)
{
    // Tested before any path is stored, so a refused type leaves the document's saving state as it
    // was.
    if (!isWritableTypeIdentifier(type)) {
        if (error)
            *error = "the type " + type + " is not one a project is saved as";
        return false;
    }
    // A safe write may hand writeToURL a temporary path, so the real destination is kept here for
    // it. _fpath keeps its value after the save, while _savingToURL is cleared.
    _fpath = path;
    _savingToURL = path;
    const bool ok = rt::Document::writeSafelyToURL(path, type, operation, error);
    // A safe write that failed before writing must not leave its destination
    // for the next write.
    _savingToURL.clear();
    return ok;
}

bool QVObjCDocument::writeToURL(const std::string& path, const std::string& type, std::string* error)
{
    // Empty means that no safe save is under way. The path given is then also the destination, and
    // just the readable types are accepted.
    if (_savingToURL.empty()) {
        // Packages are written only by a safe save, which sets the destination.
        if (!isReadableTypeIdentifier(type)) {
            if (error)
                *error = "the type " + type + " is not written without a safe save";
            return false;
        }
        _savingToURL = path;
    }
    QVProfiler::start(kSaveDocumentStatistic);
    bool ok = false;
    std::string why;
    if (!_document) {
        why = "the document has no project";
    } else {
        // An exception becomes an error text, so the clearing, the notification and the end of the
        // timing below still happen.
        try {
            // The first URL is where the project is written now, the second where it will finally
            // be. In a direct write they are the same.
            ok = _document->save(KWURL(KWString(path)), KWURL(KWString(_savingToURL)));
        } catch (const std::exception& failure) {
            why = failure.what();
        }
    }
    // Previews are renewed only for a project that already has one beside its destination, and not
    // for autosaves. ok is tested first and is true only with a document, which makes the later
    // use of _document valid.
    if (ok && !isAutosaving() && !_document->isEncodraDoc() && !savingTemplatePreviewsSkipped() &&
        savingHasPreviewImage(_savingToURL)) {
        if (const SavingHooks& hooks = savingHooks(); hooks.regeneratePreviews)
            hooks.regeneratePreviews(*this, _fpath.empty() ? _savingToURL : _fpath);
    }
    // Left set, it would make the next direct write look like part of a safe save and give it the
    // wrong destination.
    _savingToURL.clear();
    savingPostFilesystemChangedWhenIdle();
    QVProfiler::stop(kSaveDocumentStatistic);
    // The exception's own text is preferred; a save that just returned false gets a general
    // message with the path.
    if (!ok && error)
        *error = why.empty() ? std::string("the project could not be written to ") + path : why;
    return ok;
}

// The type, callback and context given are ignored: the document's own file type is used and
// nobody is told the outcome.
void QVObjCDocument::simpleSaveToURL(const std::string& path, const std::string&, rt::SaveOperation operation,
                                     rt::DidSaveCallback, void*)
{
    const bool wasAutosaving = isAutosaving();
    // Marks the write as an autosave, which keeps writeToURL from renewing previews. The earlier
    // value is put back afterwards, so a call made during an autosave does not end it early.
    setIsAutosaving(true);
    saveToURL(path, fileType(), operation, nullptr, nullptr);
    setIsAutosaving(wasAutosaving);
}

// --- Templates ----------------------------------------------------------------------------------------------

void QVObjCDocument::saveAsTemplate()
{
    saveTemplateWithDelegate(nullptr, nullptr);
}

void QVObjCDocument::saveTemplateWithDelegate(rt::DidSaveCallback callback, void* context)
{
    stopPlayBack();
    // The shared save manager is pointed at this document before the sheet opens.
    QVSaveManager::sharedInstance().setDoc(this);
    const SavingHooks& hooks = savingHooks();
    // Without a sheet nothing can be saved. The callback still gets false, so a conversion waiting
    // for its save learns the outcome.
    if (!hooks.runSaveAsTemplateSheet) {
        rt::Log::warning("no save-as-template sheet is available; " + displayName() + " was not saved");
        savingTell(callback, *this, false, context);
        return;
    }
    // The sheet may answer later, so callback and context are copied into the block. Only a result
    // of 1 counts as saved.
    hooks.runSaveAsTemplateSheet(*this, [this, callback, context](int result) {
        savingTell(callback, *this, result == 1, context);
    });
}
