/*
 * Puts a project window's document-level menu commands, its title and its close question in one
 * responder. The constructor registers each command as a pair: an action to run and a validator
 * that tells whether the menu item is enabled and may retitle it. Most actions hand their work to
 * the document, the window controller or a dialog made for the occasion. setWindow ties the
 * responder to a window by installing the close question and observing the core document, and it
 * has to be called again with null to untie them. Undo events, document notifications and the save
 * and revert commands all end in updateWindowTitle, which works out the title afresh from the
 * document's path and edited state.
 */
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVAudioEditorWindow.h>

#include <Talvex/UI/QVProjectPresetController.h>
#include <Talvex/UI/QVTextSearchDelegate.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVShareQualityController.h>
#include <Talvex/UI/QVBakeSheetController.h>
#include <Talvex/UI/QVConvertToBezierSheetController.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVExportSettings.h>

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <string>

namespace docwin {

std::string localized(const char* key) { return QVLocalizedString(key).toUTF8(); }

/// The format with its "%@" replaced by the argument.
std::string formatted(const char* key, const std::string& argument)
{
    // Only the first "%@" is replaced, and a text without one comes back unchanged. "Close %@?"
    // with the argument "Intro" gives "Close Intro?".
    std::string text = localized(key);
    const std::size_t at = text.find("%@");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

// A menu label followed by the name of the step it acts on: "Undo" with "Move" gives "Undo Move".
// An empty step leaves the bare label with no trailing space.
std::string titled(const char* key, const std::string& step)
{
    std::string title = localized(key);
    if (!step.empty())
        title += " " + step;
    return title;
}

} // namespace docwin

QVDocumentWindowResponder::QVDocumentWindowResponder(QVObjCDocument* document)
    : _document(document), _alive(std::make_shared<QVDocumentWindowResponder*>(this))
{
    // Looks the manager up at each call instead of keeping the pointer, and gives null without a
    // document. The validators below copy this lambda, so they don't depend on the constructor's
    // local.
    auto undoManager = [this]() -> rt::UndoManager* { return _document ? _document->undoManager() : nullptr; };
    addCommand(
        "undo:", [this](void* sender) { undo(sender); },
        [this, undoManager](ui::MenuItem* item) {
            // Validation can come without a menu item, so the title is set only when there is one.
            // It is set before the enabled answer, so a disabled item also gets a current title.
            if (item)
                item->setTitle(undoMenuTitle());
            rt::UndoManager* manager = undoManager();
            return manager && manager->canUndo();
        });
    addCommand(
        "redo:", [this](void* sender) { redo(sender); },
        [this, undoManager](ui::MenuItem* item) {
            if (item)
                item->setTitle(redoMenuTitle());
            rt::UndoManager* manager = undoManager();
            return manager && manager->canRedo();
        });
    addCommand(
        "saveDocument:", [this](void* sender) { saveDocument(sender); },
        [this](ui::MenuItem*) { return _document != nullptr; });
    addCommand(
        "saveDocumentAs:", [this](void* sender) { saveDocumentAs(sender); },
        [this](ui::MenuItem*) { return _document != nullptr; });
    // File > Save as Template: the template sheet.
    addCommand(
        "saveAsTemplate:", [this](void*) { _document->saveAsTemplate(); },
        [this](ui::MenuItem*) { return _document && _document->getDocument() && _document->getDocument()->getScene(); });
    // File > Restore Project from Autosave: a copy of the vault, chosen from
    // the project's history, opens as a changed copy of this project.
    addCommand(
        "restoreDocumentFromAutosave:", [this](void*) { _document->restoreDocumentFromAutosave(); },
        [this](ui::MenuItem*) {
            return _document && _document->validateLocalUserInterfaceItem("restoreDocumentFromAutosave:");
        });
    // File > Convert Project To: each kind while the project is of another;
    // effects, titles and transitions ask for their drop zones first.
    const struct {
        const char* command;
        QVDocumentType type;
        // A plain function pointer is enough because the lambdas in the table capture nothing; the
        // document comes in as the argument.
        void (*convert)(QVObjCDocument&);
    } conversions[] = {
        {"convertProjectToComposition:", kQVDocumentTypeComposition,
         [](QVObjCDocument& d) { d.convertProjectToComposition(); }},
        {"convertProjectToGenerator:", kQVDocumentTypeGenerator,
         [](QVObjCDocument& d) { d.convertProjectToGenerator(); }},
        {"convertProjectToTransition:", kQVDocumentTypeTransition,
         [](QVObjCDocument& d) { d.convertProjectToTransition(); }},
        {"convertProjectToEffect:", kQVDocumentTypeEffect, [](QVObjCDocument& d) { d.convertProjectToEffect(); }},
        {"convertProjectToTitle:", kQVDocumentTypeTitle, [](QVObjCDocument& d) { d.convertProjectToTitle(); }},
    };
    for (const auto& conversion : conversions) {
        // The function and the type are copied out of the table because the table is a local of
        // the constructor, while the lambdas registered here run long after it has gone.
        const auto convert = conversion.convert;
        const int type = static_cast<int>(conversion.type);
        addCommand(
            conversion.command,
            [this, convert](void*) {
                if (_document)
                    convert(*_document);
            },
            [this, type](ui::MenuItem*) { return _document && _document->validateConvertProjectItem(type); });
    }
    // Object > Alignment: the selected elements aligned or distributed.
    for (const char* action :
         {"horizontalJustifyLeft:", "horizontalJustifyCenter:", "horizontalJustifyRight:",
          "horizontalDistributeLefts:", "horizontalDistributeCenters:", "horizontalDistributeRights:",
          "verticalJustifyBottom:", "verticalJustifyCenter:", "verticalJustifyTop:", "verticalDistributeBottoms:",
          "verticalDistributeCenters:", "verticalDistributeTops:", "depthJustifyFar:", "depthJustifyCenter:",
          "depthJustifyNear:", "depthDistributeFars:", "depthDistributeCenters:", "depthDistributeNears:"}) {
        // The same string registers the command, is performed and is validated, so adding an
        // alignment action means adding one name to the list above.
        const std::string name = action;
        addCommand(
            name, [this, name](void*) { _document->performAlignmentAction(name); },
            [this, name](ui::MenuItem*) { return _document && _document->validateLocalUserInterfaceItem(name); });
    }
    // File > Print: the canvas image of the current frame, after the print
    // panel.
    addCommand(
        "printDocument:", [this](void*) { _document->printShowingPrintPanel(true); },
        [this](ui::MenuItem*) { return _document && _document->renderedImageProvider != nullptr; });
    // File > Presets: the project presets, each edited in the preset dialog.
    addCommand(
        "showProjectPresets:",
        [](void*) {
            QVProjectPresetListController list;
            list.showList();
        },
        [](ui::MenuItem*) { return true; });
    // Reverting needs both a file to go back to and unsaved changes; a project without a path has
    // the item disabled.
    addCommand(
        "revertDocumentToSaved:", [this](void* sender) { revertDocumentToSaved(sender); },
        [this](ui::MenuItem*) { return _document && !_document->fileURL().empty() && _document->isDocumentEdited(); });
    addCommand(
        "performClose:", [this](void* sender) { performClose(sender); },
        [this](ui::MenuItem*) { return _window != nullptr; });
    // File > Share > Render Quality: the export settings' quality by hand.
    addCommand(
        "showShareRenderQuality:", [this](void*) { showShareRenderQuality(); },
        [this](ui::MenuItem*) { return _document && _document->getDocument() && _document->getDocument()->getScene(); });
    // Edit > Find and Replace, Find Next, Find Previous: the text layers.
    addCommand(
        "findAndReplace:", [this](void* sender) { _document->findAndReplace(sender); },
        [this](ui::MenuItem*) { return _document && _document->getDocument() && _document->getDocument()->getScene(); });
    // Whether a search is active is asked of the shared search delegate, not of this window.
    addCommand(
        "findNext:", [this](void* sender) { _document->findAndReplaceNext(sender); },
        [this](ui::MenuItem*) { return _document && QVTextSearchDelegate::getInstance()->active(); });
    addCommand(
        "findPrevious:", [this](void* sender) { _document->findAndReplacePrevious(sender); },
        [this](ui::MenuItem*) { return _document && QVTextSearchDelegate::getInstance()->active(); });
    // Object > Bake: the selected objects' animation into keyframes.
    addCommand(
        "bakeObject:",
        [this](void*) {
            // The sheet controller is a local that lives for this one call. The objects to bake
            // come from the core document it is given.
            QVBakeSheetController sheet;
            sheet.doBake(_document ? _document->getDocument() : nullptr);
        },
        [this](ui::MenuItem* item) {
            // The rule for this command belongs to the window's key responder, which gets the item
            // too so that it can set it up. Without a controller or a key responder the command is
            // disabled.
            QVDocumentKeyResponder* keys = _controller ? _controller->keyResponder() : nullptr;
            return keys && keys->validateUserInterfaceItem("bakeObject:", item);
        });
    // Object > Convert to Bezier: the selected rectangle or circle.
    addCommand(
        "convertToBezier:",
        [this](void*) {
            QVConvertToBezierSheetController sheet(_controller ? _controller->mainCanvasModule() : nullptr);
            sheet.doConvert(_document ? _document->getDocument() : nullptr);
        },
        [this](ui::MenuItem* item) {
            QVDocumentKeyResponder* keys = _controller ? _controller->keyResponder() : nullptr;
            return keys && keys->validateUserInterfaceItem("convertToBezier:", item);
        });
    // The curve editor beside or under the timeline, shown and hidden.
    addCommand(
        "toggleCurveEditor:", [this](void*) { toggleCurveEditor(); },
        [this](ui::MenuItem* item) {
            // The item reads "Hide" only when the editor is visible and the timing area around it
            // is shown too, the same test toggleCurveEditor uses to choose its branch. An editor
            // marked visible inside a hidden timing area therefore reads "Show".
            QVCurveEditorModule* curves = _controller ? _controller->mainCurveEditorModule() : nullptr;
            if (item)
                item->setTitle(QVLocalizedString(curves && curves->isVisible() && curveEditorAreaShown()
                                                     ? "Hide Curve Editor"
                                                     : "Show Curve Editor")
                                   .toUTF8());
            return curves != nullptr;
        });
    // Window > Audio Editor: the selected audio track in a window of its own.
    addCommand(
        "showAudioEditor:", [this](void*) { showAudioEditor(); },
        [this](ui::MenuItem*) { return _document && _document->getDocument() && _document->getDocument()->getScene(); });

    // The inspector column opened on the inspector's tab.
    addCommand(
        "showInspector:",
        [this](void*) {
            if (!_controller)
                return;
            // The column is opened first, then its inspector tab is chosen, and the inspector is
            // notified last, when it is the one on show.
            _controller->showLibraryInspector();
            if (QVLibraryInspectorContainerModule* container = _controller->mainLibraryInspectorContainerModule())
                container->showInspectorModule();
            if (QVInspectorModule* inspector = _controller->mainInspectorModule())
                inspector->notify(0x20, true);
        },
        [this](ui::MenuItem*) { return _controller && _controller->mainInspectorModule() != nullptr; });
    // The HUD shown or hidden, and its objects cycled through.
    addCommand(
        "toggleHUD:",
        [](void* sender) {
            if (QVHUDManager* hud = QVHUDManager::instance())
                hud->toggleHUD(sender);
        },
        [](ui::MenuItem* item) {
            QVHUDManager* hud = QVHUDManager::instance();
            // Called for what it does to the item; the enabled answer depends only on there being
            // a HUD manager.
            if (hud && item)
                hud->validateMenuItem(*item);
            return hud != nullptr;
        });
    // The title follows every step recorded, undone or redone; the document
    // has counted it by then (its own listener comes first).
    if (rt::UndoManager* manager = undoManager()) {
        // The destructor doesn't take this listener out of the undo manager. The weak pointer
        // covers that: once the responder and its _alive are gone, lock() gives null and the event
        // is ignored. Capturing this directly would leave a dangling pointer.
        std::weak_ptr<QVDocumentWindowResponder*> alive = _alive;
        manager->addListener([alive](rt::UndoManager::Event) {
            if (const std::shared_ptr<QVDocumentWindowResponder*> self = alive.lock())
                (*self)->updateWindowTitle();
        });
    }
}

QVDocumentWindowResponder::~QVDocumentWindowResponder()
{
    // The audio editor was given a pointer to this responder, so it goes first, while the
    // responder is still whole.
    _audioEditor.reset();
    // Clears the window's close callback and the document observer, both of which point to this
    // object.
    setWindow(nullptr);
}

// The editor window is made on first use and kept, so later calls show the same one again. Nothing
// happens without a scene.
void QVDocumentWindowResponder::showAudioEditor()
{
    if (!_document || !_document->getDocument() || !_document->getDocument()->getScene())
        return;
    if (!_audioEditor)
        _audioEditor = std::make_unique<QVAudioEditorWindow>(_document, this);
    _audioEditor->show();
}

// Returns whether the dialog was confirmed, not whether a setting changed: confirming with the old
// values gives true but leaves the document's change count alone.
bool QVDocumentWindowResponder::showShareRenderQuality()
{
    QVDocument* core = _document ? _document->getDocument() : nullptr;
    QVScene* scene = core ? core->getScene() : nullptr;
    if (!scene)
        return false;
    // A reference to the scene's own settings, which the dialog works on in place. The copy below
    // is what makes a change detectable afterwards.
    QVExportSettings& settings = scene->getExportSettingsRef();
    const QVExportSettings before = settings;
    _shareQuality = std::make_unique<QVShareQualityController>(&settings);
    const bool confirmed = _shareQuality->openDialog(core);
    // The controller holds a pointer into the scene's settings, so it is dropped as soon as the
    // dialog is done.
    _shareQuality.reset();
    if (confirmed && settings != before)
        _document->updateChangeCount(rt::Document::Change::done);
    return confirmed;
}

// Without a timing module the area counts as shown, so that the editor's own visibility alone
// decides.
bool QVDocumentWindowResponder::curveEditorAreaShown() const
{
    WGViewModule* timing = _controller ? _controller->mainTimingModule() : nullptr;
    return !timing || timing->isVisible();
}

// Hides the editor only when it can really be seen; otherwise makes both it and the timing area
// visible. With the editor visible in a hidden timing area, only the area is unhidden and the
// editor is left as it is. With the area shown and the editor hidden, only the editor is toggled.
void QVDocumentWindowResponder::toggleCurveEditor()
{
    QVCurveEditorModule* curves = _controller ? _controller->mainCurveEditorModule() : nullptr;
    if (!curves)
        return;
    // The controller needs no check here: a curve editor was found, and it can only have come from
    // the controller.
    WGViewModule* timing = _controller->mainTimingModule();
    // This call and didToggleCurveEditor bracket the whole change, so an early return between them
    // would leave the editor with an unfinished toggle.
    curves->willToggleCurveEditor();
    if (curves->isVisible() && curveEditorAreaShown()) {
        _controller->toggleMainTimingModuleWhenTogglingModule(curves);
    } else {
        if (timing && !timing->isVisible())
            timing->unhide(nullptr);
        // Asked again after the timing area has been unhidden, because toggling an editor that is
        // already visible would hide it.
        if (!curves->isVisible())
            _controller->toggleMainTimingModuleWhenTogglingModule(curves);
    }
    curves->didToggleCurveEditor();
}

void QVDocumentWindowResponder::setWindow(ui::Window* window)
{
    // Setting the same window again changes nothing, which keeps the observer from being added a
    // second time.
    if (window == _window)
        return;
    QVDocument* core = _document ? _document->getDocument() : nullptr;
    // The old window is released before the new one is stored: its callback captures this
    // responder and must not outlive the tie.
    if (_window) {
        _window->shouldClose = nullptr;
        if (core)
            core->removeCPPObserver(this);
    }
    _window = window;
    if (!_window)
        return;
    // The window asks this before it closes; false keeps it open.
    _window->shouldClose = [this] { return shouldCloseDocument(); };
    if (core)
        core->addCPPObserver(this, 0);
    updateWindowTitle();
}

// A saved project is titled by the last component of its path, so "/Work/Intro" gives "Intro"; an
// unsaved one by its display name. Unsaved changes put kEditedMark in front. Without a document
// the title is empty.
std::string QVDocumentWindowResponder::windowTitle() const
{
    if (!_document)
        return {};
    const std::string& path = _document->fileURL();
    std::string title = path.empty() ? _document->displayName() : rt::FileSystem::lastComponent(path);
    if (_document->isDocumentEdited())
        title.insert(0, kEditedMark);
    return title;
}

void QVDocumentWindowResponder::updateWindowTitle()
{
    // The title is set only when it differs, so the many events that lead here don't touch the
    // window needlessly.
    if (_window)
        if (std::string title = windowTitle(); title != _window->title())
            _window->setTitle(std::move(title));
}

std::string QVDocumentWindowResponder::undoMenuTitle() const
{
    rt::UndoManager* manager = _document ? _document->undoManager() : nullptr;
    // The action name is asked for only when there is a step to undo; otherwise the item shows the
    // bare label.
    return docwin::titled("Main Menu Undo", manager && manager->canUndo() ? manager->undoActionName() : std::string());
}

std::string QVDocumentWindowResponder::redoMenuTitle() const
{
    rt::UndoManager* manager = _document ? _document->undoManager() : nullptr;
    return docwin::titled("Main Menu Redo", manager && manager->canRedo() ? manager->redoActionName() : std::string());
}

namespace docwin {

/// The window's document is the application's current document while its
/// undo or redo runs: the records restore channels and ranges of the
/// current document's scene.
class CurrentDocumentDuringUndo {
public:
    explicit CurrentDocumentDuringUndo(QVObjCDocument* window)
        : _previous(theApp ? theApp->getCurrentDoc() : nullptr)
    {
        // Without an application or a core document no switch is made, and the current document
        // stays as it was.
        if (theApp && window && window->getDocument())
            theApp->setCurrentDoc(window->getDocument());
    }
    ~CurrentDocumentDuringUndo()
    {
        // Runs on each way out of the scope, also when an exception passes through. The earlier
        // document may be null, and is then put back as null.
        if (theApp)
            theApp->setCurrentDoc(_previous);
    }
    // A copy would put the earlier document back a second time, at its own end of life.
    CurrentDocumentDuringUndo(const CurrentDocumentDuringUndo&) = delete;
    CurrentDocumentDuringUndo& operator=(const CurrentDocumentDuringUndo&) = delete;

private:
    QVDocument* _previous;
};

} // namespace docwin

void QVDocumentWindowResponder::undo(void*)
{
    if (rt::UndoManager* manager = _document ? _document->undoManager() : nullptr) {
        // The inner scope ends right after the undo, so the application has its former current
        // document again before the title is updated.
        const docwin::CurrentDocumentDuringUndo current(_document);
        manager->undo();
    }
    updateWindowTitle();
}

void QVDocumentWindowResponder::redo(void*)
{
    if (rt::UndoManager* manager = _document ? _document->undoManager() : nullptr) {
        const docwin::CurrentDocumentDuringUndo current(_document);
        manager->redo();
    }
    updateWindowTitle();
}

void QVDocumentWindowResponder::saveDocument(void*)
{
    if (!_document)
        return;
    _document->saveDocument();
    // Saving can change both parts of the title, the path and the edited mark.
    updateWindowTitle();
}

void QVDocumentWindowResponder::saveDocumentAs(void*)
{
    if (!_document)
        return;
    _document->saveDocumentAs();
    updateWindowTitle();
}

// Does nothing for a project that has no file. The question is asked only when changes would be
// lost.
void QVDocumentWindowResponder::revertDocumentToSaved(void*)
{
    if (!_document || _document->fileURL().empty())
        return;
    if (_document->isDocumentEdited()) {
        rt::Alert alert;
        alert.style = rt::Alert::Style::warning;
        alert.title = docwin::formatted("Document Revert Question", _document->displayName());
        alert.message = docwin::localized("Document Revert Message");
        alert.buttons = {docwin::localized("Document Revert Button"), docwin::localized("Document Revert Cancel")};
        // Any answer other than the revert button leaves the project untouched.
        if (rt::Interaction::current().runAlert(alert) != rt::kAlertFirstButton)
            return;
    }
    // The window's modules hold the scene they show: they leave the window
    // while the scene is replaced and come back onto the new one.
    ui::Window* window = _window;
    // The controller takes part only when there is a window to come back to. Both pointers are
    // taken before close(), so the modules return to the same window whatever becomes of _window
    // meanwhile.
    QVProjectWindowController* controller = window ? _controller : nullptr;
    if (controller)
        controller->close();
    _document->revertDocumentToSaved();
    if (controller)
        controller->showInWindow(*window);
    updateWindowTitle();
}

// The close goes through the window; the question about unsaved changes is in shouldCloseDocument,
// which setWindow installs there.
void QVDocumentWindowResponder::performClose(void*)
{
    if (_window)
        _window->performClose();
}

// True lets the window close. An unedited document closes without a question, and "Don't Save"
// closes it with its changes dropped. "Save" closes it only if the save has succeeded by the time
// this returns.
bool QVDocumentWindowResponder::shouldCloseDocument()
{
    if (!_document || !_document->isDocumentEdited())
        return true;
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.title = docwin::formatted("Document Close Question", _document->displayName());
    alert.message = docwin::localized("Document Close Message");
    alert.buttons = {docwin::localized("Document Close Save"), docwin::localized("Document Close Cancel"),
                     docwin::localized("Document Close Don't Save")};
    const int answer = rt::Interaction::current().runAlert(alert);
    if (answer == rt::kAlertThirdButton)
        return true;
    // Cancel and any unexpected answer keep the window open.
    if (answer != rt::kAlertFirstButton)
        return false;
    // A save that finishes later (through a sheet) leaves the window open:
    // the user closes it again.
    auto saved = std::make_shared<bool>(false);
    _document->saveDocumentWithDelegate([saved](rt::Document&, bool didSave, void*) { *saved = didSave; }, nullptr);
    updateWindowTitle();
    // Still false when the save failed, was cancelled or hasn't finished yet.
    return *saved;
}

// Tries a key pressed without Command or Control as a menu key equivalent, for commands whose
// shortcut is a bare key. With either modifier, or with no matching item, the key goes on to the
// base class.
void QVDocumentWindowResponder::keyDown(const ui::Event& e)
{
    ui::Application* app = ui::Application::shared();
    if (app && app->mainMenu() && !(e.modifierFlags & (ui::kCommandKeyMask | ui::kControlKeyMask))) {
        // The lookup works on a copy, so the base class gets the event unaltered when no item
        // matches.
        ui::Event lookup = e;
        lookup.modifierFlags &= ui::kDeviceIndependentModifierFlagsMask;
        // Backspace stands for Delete.
        if (lookup.charactersIgnoringModifiers == ui::utf8(ui::kDeleteCharacter))
            lookup.charactersIgnoringModifiers = ui::utf8(ui::kDeleteFunctionKey);
        if (ui::MenuItem* item = app->mainMenu()->itemForKeyEquivalent(lookup); item && !item->command().empty()) {
            // The item is validated at the moment of the key press. A matching item that is
            // disabled does nothing, but the key is still used up and isn't passed on.
            if (app->validateAction(item->command(), item->target(), item))
                app->sendAction(item->command(), item->target(), item);
            return;
        }
    }
    ui::Responder::keyDown(e);
}

// Reached as the core document's observer, set in setWindow. The flags are ignored, because
// updateWindowTitle compares the titles itself.
void QVDocumentWindowResponder::notify(unsigned int) { updateWindowTitle(); }
