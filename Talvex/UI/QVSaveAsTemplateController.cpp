/*
 * Runs the sheet that saves a document as a template and makes the poster pictures and preview
 * movie stored beside it. Constructing it with a document builds the widgets and fills both
 * pop-ups; runSheet shows them modally, and the buttons only end that run with a code. The work
 * follows in didEndSheet, which still reads the widgets: it checks names and disk space, collects
 * media, writes the document and then makes the previews. The preview code also runs alone,
 * without widgets, for the saving hooks. Panels, template manager and version-control launcher can
 * be replaced for the whole process through static setters.
 */
#include <Talvex/UI/QVSaveAsTemplateController.h>

#include <Talvex/Application/QVFilenameRules.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVSaveManager.h>
#include <Talvex/Library/QVLibThumbnail.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/UI/QVModalWindowRun.h>
#include <Talvex/UI/QVNewCollectionController.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/Process.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>
#include <runtime/VolumeSpace.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <cmtime/CMTime.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>

namespace {

constexpr double satKWidth = 460;
constexpr double satKHeight = 250;
const char* const satKPreviewDefault = "SaveAsTemplateEnableQuickTimePreview";
// Appended to the full file name, so large.png waits as large.png.replaced-by-save in the same
// folder, where a plain rename can bring it back.
const char* const satKAsideSuffix = ".replaced-by-save";

std::string satText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

// Puts the value in place of the first "%@" of the localized text. A text without the placeholder
// comes back unchanged, and a "%@" inside the value itself is not expanded, since only one
// replacement is made.
std::string satFormat(const char* key, const std::string& value)
{
    std::string text = satText(key);
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// The replaceable panels are kept in function-local statics, made on first use, so a setter may be
// called during static initialization of another source file. The function stays empty until set,
// and createNewCollection takes an empty one as "use the built-in way".
QVSaveAsTemplateController::NewCollectionPanel& satNewCollectionPanel()
{
    static QVSaveAsTemplateController::NewCollectionPanel panel;
    return panel;
}

QVSaveAsTemplateController::NewThemePanel& satNewThemePanel()
{
    static QVSaveAsTemplateController::NewThemePanel panel;
    return panel;
}

// Answers a reference to the pointer itself so that setTemplateManager can assign through it. The
// manager is not owned here: whoever sets one must keep it alive until null or another manager is
// set.
TMManager*& satManagerOverride()
{
    static TMManager* manager = nullptr;
    return manager;
}

TMManager& satManager() { return satManagerOverride() ? *satManagerOverride() : TMManager::sharedManager(); }

QVSaveAsTemplateController::VersionControlLauncher& satVersionControlLauncher()
{
    static QVSaveAsTemplateController::VersionControlLauncher launcher;
    return launcher;
}

// Null for a null document, one without a core document, or one without a scene, so callers test a
// single pointer instead of three.
QVScene* satScene(QVObjCDocument* document)
{
    QVDocument* core = document ? document->getDocument() : nullptr;
    return core ? core->getScene() : nullptr;
}

// What a kind of project decides about its template: the category whose collections are offered,
// and the file extension, without its dot.
struct SatKind {
    std::int32_t category;
    const char* extension;
};

// Compositions and generators share "plxn", so a composition published as a generator keeps the
// same file name although its category differs. A type not listed is handled as a composition.
SatKind satKindForProjectType(int projectType)
{
    switch (projectType) {
    case kQVDocumentTypeGenerator: return {QVSaveAsTemplateController::kCategoryGenerator, "plxn"};
    case kQVDocumentTypeTransition: return {QVSaveAsTemplateController::kCategoryTransition, "plxt"};
    case kQVDocumentTypeEffect: return {QVSaveAsTemplateController::kCategoryEffect, "plxe"};
    case kQVDocumentTypeTitle: return {QVSaveAsTemplateController::kCategoryTitle, "plxi"};
    default: return {QVSaveAsTemplateController::kCategoryComposition, "plxn"};
    }
}

/// Moves an existing file aside in its folder (so that a failed save can put
/// it back); answers the new path, empty when there was nothing to move.
std::string satMoveAside(const std::string& path)
{
    // An empty answer also covers a rename that failed; the caller then records no pair and
    // putBack leaves that file alone.
    if (!rt::FileSystem::exists(path))
        return {};
    const std::string aside = path + satKAsideSuffix;
    // A leftover from an earlier run is cleared first, because a rename onto an existing name does
    // not succeed on every platform.
    std::remove(aside.c_str());
    return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

void satLaunchVersionControl(const std::vector<std::string>& arguments)
{
    // A launcher that was set takes the place of the program altogether, so the check for the
    // executable below applies only without one.
    if (const auto& launcher = satVersionControlLauncher()) {
        launcher(arguments);
        return;
    }
    // Only a version-control program that is there is told anything; its
    // result is not looked at.
    if (::access(QVSaveAsTemplateController::kVersionControlProgram, X_OK) != 0)
        return;
    rt::Process::launchDetached(QVSaveAsTemplateController::kVersionControlProgram, arguments);
}

// Creates the widgets and fills the owner's members; the texts and states that depend on the
// document come later, in windowDidLoad. Rows are placed by hand with a margin of 16: fields start
// at 130 and are 460 − 146 = 314 wide, ending at 444, and the save button spans 360 to 444 as
// well.
void satBuild(QVSaveAsTemplateController& owner)
{
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, satKWidth, satKHeight));
    // The label sits 2 points lower than the field of its row to line up with it. Labels are held
    // by the content view alone, as nothing changes them afterwards.
    auto label = [&](const char* key, double y) {
        auto field = std::make_shared<WGTextField>(ui::Rect(16, y + 2, 110, 20));
        field->setStringValue(satText(key));
        field->setEditable(false);
        content->addSubview(field);
    };
    label("Save As Template Name Label", 14);
    owner._nameTextField = std::make_shared<WGTextField>(ui::Rect(130, 14, satKWidth - 146, 22));
    content->addSubview(owner._nameTextField);
    label("Save As Template Category Label", 44);
    owner._categoryPopUp = std::make_shared<WGPopUpButton>(ui::Rect(130, 44, satKWidth - 146, 22));
    content->addSubview(owner._categoryPopUp);
    label("Save As Template Theme Label", 74);
    owner._themePopUp = std::make_shared<WGPopUpButton>(ui::Rect(130, 74, satKWidth - 146, 22));
    content->addSubview(owner._themePopUp);
    auto checkBox = [&](const char* key, double y) {
        auto box = std::make_shared<WGButton>(ui::Rect(130, y, satKWidth - 146, 20));
        box->setButtonType(WGButton::Type::checkBox);
        box->setTitle(satText(key));
        content->addSubview(box);
        return box;
    };
    owner._publishRLTGeneratorButton = checkBox("Save As Template Publish Generator", 104);
    owner._includeUnusedButton = checkBox("Save As Template Include Unused Media", 128);
    owner._savePreviewMovieButton = checkBox("Save As Template Preview Movie", 152);
    owner._informativeText = std::make_shared<WGTextField>(ui::Rect(16, 176, satKWidth - 32, 30));
    owner._informativeText->setEditable(false);
    content->addSubview(owner._informativeText);
    owner._cancelButton = std::make_shared<WGButton>(ui::Rect(satKWidth - 196, satKHeight - 36, 84, 24));
    owner._cancelButton->setTitle(satText("Save As Template Cancel"));
    owner._saveButton = std::make_shared<WGButton>(ui::Rect(satKWidth - 100, satKHeight - 36, 84, 24));
    owner._saveButton->setTitle(satText("Save As Template Save"));
    content->addSubview(owner._cancelButton);
    content->addSubview(owner._saveButton);
    // The actions keep a bare pointer to the controller, which itself holds the widgets. A shared
    // pointer is not needed, but the controller must stay at the same address for as long as a
    // widget can fire.
    QVSaveAsTemplateController* self = &owner;
    owner._saveButton->setAction([self](WGButton&) { self->save(); });
    owner._cancelButton->setAction([self](WGButton&) { self->cancel(); });
    owner._publishRLTGeneratorButton->setAction([self](WGButton&) { self->didSelectPublishAsRLTGenButton(); });
    owner._view = content;
}

} // namespace

// --- Making -------------------------------------------------------------------------------------

void QVSaveAsTemplateController::initialize()
{
    // The static's initializer runs once per process, so both constructors can call this freely
    // and the default is registered a single time.
    static const bool registered = [] {
        rt::UserDefaults::standard().registerDefaults({{satKPreviewDefault, rt::PropertyList(true)}});
        return true;
    }();
    (void)registered;
}

// For making previews only: no widgets are built, so runSheet answers 0 at once on such an object
// and the methods that read widgets must not be called.
QVSaveAsTemplateController::QVSaveAsTemplateController() { initialize(); }

QVSaveAsTemplateController::QVSaveAsTemplateController(QVObjCDocument* document)
    : _sManager(&QVSaveManager::sharedInstance()), _doc(document)
{
    initialize();
    // windowDidLoad uses the widgets without testing them, so it runs only after a successful
    // load. After a failed one _view is null, runSheet answers 0 and didEndSheet then refuses.
    if (loadNib())
        windowDidLoad();
}

QVSaveAsTemplateController::~QVSaveAsTemplateController()
{
    // The theme items carry bare pointers to the themes held in _menuThemes, so the items are
    // removed before the members are destroyed.
    if (_themePopUp)
        _themePopUp->removeAllItems();
    if (_window) {
        // The callback holds a bare pointer to this controller; it is cleared first so that taking
        // the window off the screen cannot call back into an object being destroyed.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

bool QVSaveAsTemplateController::loadNib()
{
    // The builder is registered under the nib name on first use; later controllers find the name
    // taken and reuse it.
    if (!ui::NibRegistry::contains(kNibName))
        ui::NibRegistry::registerBuilder<QVSaveAsTemplateController>(kNibName, satBuild);
    if (!ui::NibRegistry::load(kNibName, *this) || !_view) {
        rt::Log::error(std::string("Unable to load nib ") + kNibName);
        _view.reset();
        return false;
    }
    // Each pop-up has one action for all its items. The chosen item's command string then decides
    // what to do, in chooseCollectionItem and chooseThemeItem.
    QVSaveAsTemplateController* self = this;
    _categoryPopUp->setAction([self](WGPopUpButton&) { self->chooseCollectionItem(); });
    _themePopUp->setAction([self](WGPopUpButton&) { self->chooseThemeItem(); });
    // Without an application there is no window, yet loading still succeeds: the widgets exist and
    // can be filled and read, and runSheet passes a null window on.
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(220, 180, satKWidth, satKHeight),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle(satText("Save As Template Title"));
        _window->setContentView(_view);
        // Closing the window counts as cancelling. endModal ignores the call when no run is
        // active.
        _window->willClose = [self] { self->endModal(0); };
    }
    return true;
}

// --- Filling ------------------------------------------------------------------------------------

void QVSaveAsTemplateController::windowDidLoad()
{
    _nameTextField->setStringValue(satText("New Template"));
    _includeUnusedButton->setEnabled(false);
    // The save manager is shared by the whole process, so a choice left by an earlier sheet is
    // reset here. didEndSheet sets the final value from the check box just before collecting.
    _sManager->setIncludeUnused(false);
    // A method of 0 leaves the unused-media box disabled; another value makes it available,
    // switched off at first.
    const std::uint32_t method = _doc ? _doc->saveTemplateMethod() : 0;
    _sManager->setSaveTemplateMethod(method);
    if (method != 0) {
        _includeUnusedButton->setEnabled(true);
        _includeUnusedButton->setState(WGButton::kOffState);
    }
    QVScene* scene = satScene(_doc);
    _savePreviewMovieButton->setState(scene && scene->getSettings().savePreviewMovie ? WGButton::kOnState
                                                                                      : WGButton::kOffState);
    _publishRLTGeneratorButton->setState(WGButton::kOffState);
    _publishRLTGeneratorButton->setHidden(true);
    _categoryType = kCategoryComposition;
    QVDocument* core = _doc ? _doc->getDocument() : nullptr;
    const int projectType = core ? static_cast<int>(core->getDocumentType()) : 0;
    // Must be set before reloadCollectionPopUp, which asks the manager for collections of this
    // category and picks the informative text by it.
    _categoryType = satKindForProjectType(projectType).category;
    // Only a composition can be published as a generator, so the box that was just hidden appears
    // for that type alone.
    if (projectType == kQVDocumentTypeComposition)
        _publishRLTGeneratorButton->setHidden(false);
    reloadCollectionPopUp();
    populateThemePopUpAndSelectTheme(core ? core->getTheme().toUTF8() : std::string());
}

// Switching the box changes the category and therefore the whole list of collections. The reload
// keeps the selection if the new list has a collection with the same title, and otherwise takes
// the first entry.
void QVSaveAsTemplateController::didSelectPublishAsRLTGenButton()
{
    _categoryType =
        _publishRLTGeneratorButton->state() == WGButton::kOnState ? kCategoryGenerator : kCategoryComposition;
    reloadCollectionPopUp();
}

// Rebuilds the menu for the current category, chooses a collection and brings the save button, the
// Return key and the name field's action in line with that choice. On entry _category is the wish,
// matched by title; on exit it is the collection really selected, or null.
void QVSaveAsTemplateController::reloadCollectionPopUp()
{
    TMManager& manager = satManager();
    const std::vector<std::shared_ptr<TMCollection>> collections = manager.collections(_categoryType, true, true);
    auto menu = std::make_shared<ui::Menu>();
    _menuCollections.clear();
    int remembered = -1;
    for (const std::shared_ptr<TMCollection>& collection : collections) {
        auto item = std::make_shared<ui::MenuItem>(collection->title(), "selectCollection:");
        // Menu items hold only a bare pointer to their collection; this list keeps the collections
        // alive and lets a pointer be turned back into a shared one.
        _menuCollections.push_back(collection);
        item->setRepresentedObject(collection.get());
        // A collection whose folder cannot be written is shown locked. System collections are
        // exempt, because didEndSheet saves into their user mirror and not into their own folder.
        if (!collection->isSystemCollection() && ::access(collection->resolvedPath().c_str(), W_OK) != 0) {
            item->setEnabled(false);
            item->setImageName("M_LayersList_Lock-On");
        }
        // Compared by title, since the list of another category holds other objects. The index is
        // the item count before this item is added: with A, B, C and a wish for B, the menu holds
        // one item when B is reached, giving 1. Without a wish the first collection wins.
        if (remembered < 0 && (!_category || collection->title() == _category->title()))
            remembered = static_cast<int>(menu->items().size());
        menu->addItem(item);
    }
    menu->addItem(ui::MenuItem::separator());
    menu->addItem(std::make_shared<ui::MenuItem>(satText("New Category Menu Item"), "createNewCollection:"));
    _categoryPopUp->setMenu(menu);
    _category.reset();
    if (_categoryPopUp->numberOfItems() > 0) {
        _categoryPopUp->selectItemAtIndex(remembered >= 0 ? remembered : 0);
        // The choice is read back from the menu. With no collections, index 0 is the separator,
        // which represents no collection, so _category stays null and saving is switched off.
        if (ui::MenuItem* chosen = _categoryPopUp->itemAtIndex(_categoryPopUp->indexOfSelectedItem()))
            for (const std::shared_ptr<TMCollection>& collection : _menuCollections)
                if (collection.get() == chosen->representedObject())
                    _category = collection;
    }
    _saveButton->setEnabled(_category != nullptr);
    _saveKeyEquivalent = _category ? "\r" : "";
    // Confirming the name field saves only while there is a collection to save into; otherwise its
    // action is taken away along with the button's.
    if (_category) {
        QVSaveAsTemplateController* self = this;
        _nameTextField->setAction([self](WGTextField&) { self->save(); });
    } else {
        _nameTextField->setAction(nullptr);
    }
    setInformativeText();
}

void QVSaveAsTemplateController::setInformativeText()
{
    const char* key = nullptr;
    switch (_categoryType) {
    case kCategoryComposition: key = "Publish Template Informative Text Composition"; break;
    case kCategoryEffect: key = "Publish Template Informative Text Effect"; break;
    case kCategoryGenerator: key = "Publish Template Informative Text Generator"; break;
    case kCategoryTransition: key = "Publish Template Informative Text Transition"; break;
    case kCategoryTitle: key = "Publish Template Informative Text Title"; break;
    // An unknown category leaves the text that is already shown.
    default: return;
    }
    _informativeText->setStringValue(satText(key));
}

// Rebuilds the theme menu and selects the theme with the given name. An empty or unknown name
// leaves "no theme" selected and does not touch _theme, so a caller that wants it cleared must do
// so first, as createNewTheme does.
void QVSaveAsTemplateController::populateThemePopUpAndSelectTheme(const std::string& themeName)
{
    TMManager& manager = satManager();
    // The old items go before _menuThemes is cleared, since they point at the themes in that list.
    _themePopUp->removeAllItems();
    _menuThemes.clear();
    auto menu = std::make_shared<ui::Menu>();
    menu->addItem(std::make_shared<ui::MenuItem>(satText("No Theme Menu Item"), "selectNoTheme:"));
    menu->addItem(ui::MenuItem::separator());
    // System themes come first, so when a user theme has the same name the search below stops at
    // the system one.
    for (auto* themes : {&manager.systemThemes(), &manager.userThemes()})
        for (const std::shared_ptr<TMTheme>& theme : *themes) {
            auto item = std::make_shared<ui::MenuItem>(theme->name(), "selectTheme:");
            item->setRepresentedObject(theme.get());
            _menuThemes.push_back(theme);
            menu->addItem(item);
        }
    menu->addItem(ui::MenuItem::separator());
    menu->addItem(std::make_shared<ui::MenuItem>(satText("New Theme Menu Item"), "createNewTheme:"));
    _themePopUp->setMenu(menu);
    _themePopUp->selectItemAtIndex(0);
    if (themeName.empty())
        return;
    for (int i = 0; i < _themePopUp->numberOfItems(); ++i) {
        ui::MenuItem* item = _themePopUp->itemAtIndex(i);
        // The command is compared as well as the title, so a name equal to the title of the "no
        // theme" or "new theme" entry cannot select that entry.
        if (!item || item->command() != "selectTheme:" || item->title() != themeName)
            continue;
        _themePopUp->selectItemAtIndex(i);
        for (const std::shared_ptr<TMTheme>& theme : _menuThemes)
            if (theme.get() == item->representedObject())
                _theme = theme;
        break;
    }
}

// --- Actions ------------------------------------------------------------------------------------

void QVSaveAsTemplateController::chooseCollectionItem()
{
    ui::MenuItem* item = _categoryPopUp->itemAtIndex(_categoryPopUp->indexOfSelectedItem());
    if (item && item->command() == "createNewCollection:")
        createNewCollection();
    else
        selectCollection();
}

void QVSaveAsTemplateController::chooseThemeItem()
{
    ui::MenuItem* item = _themePopUp->itemAtIndex(_themePopUp->indexOfSelectedItem());
    const std::string command = item ? item->command() : std::string();
    if (command == "createNewTheme:")
        createNewTheme();
    else if (command == "selectTheme:")
        selectTheme();
    else
        selectNoTheme();
}

// If the selected item stands for no collection, such as the separator, no pointer matches and the
// earlier choice stays.
void QVSaveAsTemplateController::selectCollection()
{
    ui::MenuItem* item = _categoryPopUp->itemAtIndex(_categoryPopUp->indexOfSelectedItem());
    for (const std::shared_ptr<TMCollection>& collection : _menuCollections)
        if (item && collection.get() == item->representedObject())
            _category = collection;
}

// Takes the collection from the panel that was set, else from the built-in dialogue, else makes
// one without asking. If nothing was made, _category becomes null and the reload falls back to the
// first collection in the menu.
void QVSaveAsTemplateController::createNewCollection()
{
    std::shared_ptr<TMCollection> made;
    if (const NewCollectionPanel& panel = satNewCollectionPanel()) {
        // Both fallbacks use the header looked up in this condition, whose scope reaches into the
        // final branch; a null header sends control there, where nothing is made.
        made = panel(_categoryType);
    } else if (TMCollectionHeader* header = satManager().collectionHeaderOfType(_categoryType);
               header && rt::MainLoop::main() && ui::Application::shared()) {
        // The new-collection panel asks for the name.
        QVNewCollectionController named(satManager(), header);
        if (named.openModalDialogue() == 1)
            made = named.newCollection();
    } else {
        // Without a window to ask in: the panel's suggestion, a free "New
        // Collection" name in the category's folder.
        TMManager& manager = satManager();
        if (header) {
            const std::string path = manager.generateUniqueCollectionName(header);
            // The generator answers a full path that is still free; the manager wants only the
            // name, hence the last component.
            made = manager.newCollectionWithName(rt::FileSystem::lastComponent(path), header);
        }
    }
    _category = made;
    reloadCollectionPopUp();
}

void QVSaveAsTemplateController::selectTheme()
{
    ui::MenuItem* item = _themePopUp->itemAtIndex(_themePopUp->indexOfSelectedItem());
    // Only a pick made here is remembered in _lastSelectedTheme. createNewTheme returns to it when
    // no new theme results.
    for (const std::shared_ptr<TMTheme>& theme : _menuThemes)
        if (item && theme.get() == item->representedObject())
            _theme = _lastSelectedTheme = theme;
}

void QVSaveAsTemplateController::selectNoTheme() { _theme.reset(); }

// The result is handed on by name: the menu is rebuilt from the manager's lists and searched for
// it. A theme from a panel that was set must therefore already be in those lists to be selected,
// while one from the built-in dialogue is added here.
void QVSaveAsTemplateController::createNewTheme()
{
    std::shared_ptr<TMTheme> theme;
    if (const NewThemePanel& panel = satNewThemePanel()) {
        theme = panel();
    } else if (rt::MainLoop::main() && ui::Application::shared()) {
        // The new-theme panel asks for the name; the theme joins the user's.
        QVNewThemeController named(satManager());
        if (named.openModalDialogue() == 1 && named.newTheme()) {
            theme = named.newTheme();
            satManager().addTheme(theme);
        }
    }
    if (!theme)
        theme = _lastSelectedTheme;
    // Cleared first, because the populate call sets _theme only when it finds the name.
    _theme.reset();
    populateThemePopUpAndSelectTheme(theme ? theme->name() : std::string());
}

// Saving and cancelling just end the modal run, with 1 or 0; whoever called runSheet passes the
// code to didEndSheet.
void QVSaveAsTemplateController::save() { endModal(1); }
void QVSaveAsTemplateController::cancel() { endModal(0); }

void QVSaveAsTemplateController::endModal(int code)
{
    // Without this test, closing the window outside a run would stop a modal loop that belongs to
    // something else.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

namespace {
// The sheet being shown, not owned; null while there is none.
QVSaveAsTemplateController* gSatRunning = nullptr;
}

QVSaveAsTemplateController* QVSaveAsTemplateController::runningSheet() { return gSatRunning; }

int QVSaveAsTemplateController::runSheet()
{
    if (!_view)
        return 0;
    // The previous sheet is remembered and put back, so that a sheet run from within another does
    // not leave runningSheet answering null while the outer one is still up.
    QVSaveAsTemplateController* outer = gSatRunning;
    gSatRunning = this;
    const int code = QVRunModalSheet(_window.get(), _running);
    gSatRunning = outer;
    return code;
}

// Passing an empty function brings the built-in dialogue back. The setting holds for the whole
// process, for sheets already open too, as it is read at each use.
void QVSaveAsTemplateController::setNewCollectionPanel(NewCollectionPanel panel)
{
    satNewCollectionPanel() = std::move(panel);
}

void QVSaveAsTemplateController::setNewThemePanel(NewThemePanel panel) { satNewThemePanel() = std::move(panel); }

// Null returns to the shared manager. An open sheet keeps the menus it has until they are rebuilt.
void QVSaveAsTemplateController::setTemplateManager(TMManager* manager) { satManagerOverride() = manager; }

void QVSaveAsTemplateController::setVersionControlLauncher(VersionControlLauncher launcher)
{
    satVersionControlLauncher() = std::move(launcher);
}

// --- The save -----------------------------------------------------------------------------------

bool QVSaveAsTemplateController::didEndSheet(int returnCode)
{
    // Nothing is changed for a cancelled sheet, a missing collection or a missing document.
    if (returnCode != 1 || !_category || !_doc)
        return false;
    QVDocument* core = _doc->getDocument();
    const int projectType = core ? static_cast<int>(core->getDocumentType()) : 0;
    // The movie switch goes into the scene; extension and type by kind.
    if (QVScene* scene = satScene(_doc))
        scene->getSettings().savePreviewMovie = _savePreviewMovieButton->state() == WGButton::kOnState;
    // Taken from the type before a composition may be turned into a generator below; both use
    // "plxn", so the file name fits either way.
    const std::string extension = satKindForProjectType(projectType).extension;
    const std::string type = QVObjCDocument::typeIdentifierForDocumentType(static_cast<std::uint32_t>(projectType));
    // The folder: the collection's (a system one's user mirror), then the theme.
    std::string folder = _category->isSystemCollection() ? _category->userPathFromSystemPath()
                                                         : _category->resolvedPath();
    std::string themeName;
    if (ui::MenuItem* item = _themePopUp->itemAtIndex(_themePopUp->indexOfSelectedItem());
        item && item->command() == "selectTheme:") {
        // Theme and folder come from the selected menu item and not from _theme, so the item's
        // title is what gets written.
        themeName = item->title();
        // The theme names a folder too: it must be a file name of its own.
        if (!isValidFilenameForPath(themeName))
            return false;
        folder = rt::FileSystem::join(folder, themeName);
    }
    // to 5. The name, the room, the name check. The name itself becomes
    // the template's folder, so it is checked alone (".." would name the
    // collection's parent).
    const std::string name = _nameTextField->stringValue();
    // Checked before a folder is made or a file moved. This check and the name check alert the
    // user themselves, so returning is enough here.
    if (!isEnoughDiskSpaceAtPath(folder, _sManager->mediaSize()))
        return false;
    if (!isValidFilenameForPath(name) || !isValidFilenameForPath(name + "." + extension))
        return false;
    // The template folder and file.
    const std::string templateFolder = rt::FileSystem::join(folder, name);
    // With collection folder Titles, no theme, name Intro and a title project, the file is
    // Titles/Intro/Intro.plxi and the base Titles/Intro/Intro. The posters go into the base's
    // parent folder, and the movie becomes Intro.mov next to the file.
    const std::string templateFile = rt::FileSystem::join(templateFolder, name + "." + extension);
    const std::string base = rt::FileSystem::join(templateFolder, name);
    // An existing template is replaced only when asked; its posters and
    // project file are moved aside until the new one is written.
    std::vector<std::pair<std::string, std::string>> aside;
    if (rt::FileSystem::exists(templateFolder)) {
        rt::Alert alert;
        alert.buttons = {satText("Replace"), satText("Cancel")};
        alert.message = satFormat("The file %@ already exists. Do you want to replace it?",
                                  rt::FileSystem::displayName(templateFile));
        alert.informativeText = satFormat(
            "A file with the same name already exists in %@. Replacing it will overwrite its current contents.",
            rt::FileSystem::displayName(folder));
        // Any answer but the first button, Replace, stops here with the old template untouched.
        if (rt::Interaction::current().runAlert(alert) != rt::kAlertFirstButton)
            return false;
        for (const std::string& old : {rt::FileSystem::join(templateFolder, "small.png"),
                                       rt::FileSystem::join(templateFolder, "large.png"), templateFile})
            if (std::string moved = satMoveAside(old); !moved.empty())
                aside.emplace_back(old, moved);
    } else {
        rt::FileSystem::createDirectories(templateFolder);
    }
    // Undoes the replacement: whatever was written under an old name is deleted, then the file
    // moved aside gets its name back. It covers only the files in the list, so it does nothing for
    // a new template.
    auto putBack = [&aside] {
        for (const auto& [old, moved] : aside) {
            std::remove(old.c_str());
            std::rename(moved.c_str(), old.c_str());
        }
    };
    // A composition published for the host becomes a generator.
    const bool madeGenerator = core && projectType == kQVDocumentTypeComposition &&
                               _publishRLTGeneratorButton->state() == WGButton::kOnState;
    // Changed before collecting and writing, so that the file is stored as a generator. Each
    // failure path below must set the type back; after a successful save the document stays a
    // generator.
    if (madeGenerator)
        core->setDocumentType(kQVDocumentTypeGenerator);
    // The media.
    _sManager->setIncludeUnused(_includeUnusedButton->state() == WGButton::kOnState);
    if (!_sManager->collectForTemplate(templateFile)) {
        if (madeGenerator)
            core->setDocumentType(kQVDocumentTypeComposition);
        putBack();
        return false;
    }
    // The document remembers the save and is written.
    _doc->setSaveTemplateRan(true, _sManager->saveTemplateMethod());
    _doc->setTemplateTheme(KWString(themeName));
    // The flag is read as soon as saveToURL returns, and the callback refers to this local
    // variable. The completion therefore has to run within the call; one that has not run by then
    // counts as a failed save.
    bool saved = false;
    _doc->saveToURL(templateFile, type, rt::SaveOperation::saveAs,
                    [&saved](rt::Document&, bool didSave, void*) { saved = didSave; }, nullptr);
    if (!saved) {
        if (madeGenerator)
            core->setDocumentType(kQVDocumentTypeComposition);
        putBack();
        return false;
    }
    // The old files are dropped only now that the new project file is written; from here on
    // putBack must not be used.
    for (const auto& entry : aside)
        std::remove(entry.second.c_str());
    // Posters and movie.
    generatePosterFramesAndQTPreviewForDocument(_doc, base, false);
    // The collection hears of the template: a known one is refreshed; a
    // new one is added (a system collection's rescan finds it in the user
    // folder that mirrors it).
    const std::string root = _category->resolvedPath();
    if (const std::shared_ptr<TMDocument> known = _category->templateForPath(templateFile)) {
        known->flush();
    } else if (_category->isSystemCollection() || templateFile.compare(0, root.size() + 1, root + "/") != 0) {
        _category->scan();
    } else if (!_category->createTemplateWithName(templateFile.substr(root.size() + 1))) {
        // The template is on disk by now, so a collection that does not take it causes a beep and
        // the save still counts as done.
        rt::Interaction::current().beep();
    }
    return true;
}

bool QVSaveAsTemplateController::isEnoughDiskSpaceAtPath(const std::string& path, std::uint64_t size)
{
    std::optional<std::uint64_t> free = rt::VolumeSpace::freeBytes(path);
    // Unmeasurable: the volume of the user's movies (videos) folder.
    if (!free)
        free = rt::VolumeSpace::freeBytes(rt::Locations::videosFolder());
    // The space must exceed the size: equal values are refused, and so is a volume that could not
    // be measured in either place.
    if (free && size < *free)
        return true;
    rt::Interaction::current().beep();
    rt::Alert alert;
    alert.style = rt::Alert::Style::critical;
    alert.message = satText("Template Not enough space title");
    alert.informativeText = satText("Template Not enough space info");
    rt::Interaction::current().runAlert(alert);
    return false;
}

// Reports a refusal itself with a beep and an alert, so callers only need to stop. Called for the
// theme, the bare name and the name with its extension.
bool QVSaveAsTemplateController::isValidFilenameForPath(const std::string& name)
{
    if (isValidFilename(name))
        return true;
    rt::Interaction::current().beep();
    rt::Alert alert;
    alert.style = rt::Alert::Style::critical;
    alert.message = satFormat("Can't write file format Title", name + ".plxn");
    alert.informativeText = satText("Can't write file format");
    rt::Interaction::current().runAlert(alert);
    return false;
}

// Fits w × h into W × H without changing its proportions and never enlarges: 100 × 50 stays as it
// is in 192 × 108. In 640 × 360, a picture of 2000 × 500 has the ratio 4, wider than the box, and
// becomes 640 × 160; one of 1000 × 1000 becomes 360 × 360.
void QVSaveAsTemplateController::scaleSize(double w, double h, double W, double H, double& outW, double& outH)
{
    outW = w;
    outH = h;
    if (w < W && h < H)
        return;
    // Guards the divisions below; reached only when the other side is too large for the early
    // return.
    if (w <= 0 || h <= 0) {
        outW = outH = 0;
        return;
    }
    // Compared as floats so that ratios differing only in the last digits of a double count as
    // equal and give exactly the box: 1920 × 1080 becomes 192 × 108.
    const float a = static_cast<float>(w / h);
    const float b = static_cast<float>(W / H);
    if (a == b) {
        outW = W;
        outH = H;
    } else if (a > b) {
        outW = W;
        outH = W / static_cast<double>(a);
    } else {
        outW = static_cast<double>(a) * H;
        outH = H;
    }
}

// --- Posters and movie ---------------------------------------------------------------------------

std::string QVSaveAsTemplateController::baseWithoutTemplateExtension(const std::string& base)
{
    // Removes at most one extension: Intro/Intro.plxi gives Intro/Intro. The base must be longer
    // than the extension, so a bare ".plxn" stays. Callers may thus pass either the template file
    // or the base without extension.
    for (const char* extension : {".plxn", ".plxe", ".plxi", ".plxt"}) {
        const std::string suffix = extension;
        if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
            return base.substr(0, base.size() - suffix.size());
    }
    return base;
}

void QVSaveAsTemplateController::generatePosterFramesAndQTPreviewForDocument(QVObjCDocument* document,
                                                                            const std::string& base, bool automatic)
{
    if (!document)
        return;
    // Registration is switched off for the run and put back as it was.
    rt::UndoManager* undo = document->undoManager();
    // The time and drop zone changes below are temporary and must not become undo steps. There
    // must be no return between here and the matching enable, or registration would stay off.
    if (undo)
        undo->disableUndoRegistration();
    QVScene* scene = satScene(document);
    CMTime remembered = kCMTimeZero;
    if (scene) {
        remembered = scene->getCurrentTime();
        bool found = false;
        // The first poster frame marker decides the picture. Without one it is the middle of the
        // duration, so 10 s gives 5 s; a scene of zero duration stays at its current time.
        if (QVChannelObjectRoot* root = scene->getRootChannel(); root && root->getTimeMarkers())
            for (const QVTimeMarker& marker : *root->getTimeMarkers())
                if (marker.type == kQVMarkerPosterFrame) {
                    scene->setCurrentTime(marker.range.start);
                    found = true;
                    break;
                }
        if (!found) {
            const CMTime duration = scene->getTimeRange().duration;
            if (CMTimeCompare(duration, kCMTimeZero) != 0)
                scene->setCurrentTime(CMTimeMultiplyByRatio(duration, 1, 2));
        }
    }
    // Footage remembered from an earlier run must go, or a zone with the same id could be given
    // back the wrong footage.
    _dropZonesFootageIDs.clear();
    // Posters and movie are made between this call and undoReplaceDropZonesForDocument, because
    // only then do the drop zones show their preview pictures.
    const std::vector<std::uint32_t> locked = replaceDropZonesForDocument(document);
    generatePosterFramesForDocument(document, base, automatic);
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // Without a preference manager, previews are not skipped.
    const bool skip = preferences && preferences->getSkipTemplatePreviews();
    const bool encodra = _doc && _doc->getDocument() && _doc->getDocument()->isEncodraDoc();
    if (scene && scene->getSettings().savePreviewMovie && !skip && !encodra)
        generateQuicktimePreviewForDocument(document, base, automatic);
    // The time is put back after the movie export and before the zones are restored, and
    // registration is switched on last, so that none of this is recorded.
    if (scene)
        scene->setCurrentTime(remembered);
    undoReplaceDropZonesForDocument(document, locked);
    if (undo)
        undo->enableUndoRegistration();
}

void QVSaveAsTemplateController::generatePosterFramesForDocument(QVObjCDocument* document, const std::string& base,
                                                                bool automatic)
{
    const std::string stripped = baseWithoutTemplateExtension(base);
    const std::string folder = rt::FileSystem::parentFolder(base);
    QVDocument* core = document ? document->getDocument() : nullptr;
    const bool effect = core && core->getDocumentType() == kQVDocumentTypeEffect;
    generatePosterFrameForDocument(document, rt::FileSystem::join(folder, "small.png"), 192, 108);
    // An automatic run makes no large poster for an effect, and the matching call at the end tells
    // version control to remove it instead of adding it.
    if (!(automatic && effect))
        generatePosterFrameForDocument(document, rt::FileSystem::join(folder, "large.png"), 640, 360);
    if (!automatic)
        return;
    // Takes out a poster named after the template, such as Intro/Intro.png; the posters made here
    // are called small.png and large.png.
    satLaunchVersionControl({"remove", stripped + ".png"});
    satLaunchVersionControl({"add", rt::FileSystem::join(folder, "small.png")});
    satLaunchVersionControl({effect ? "remove" : "add", rt::FileSystem::join(folder, "large.png")});
}

// Renders the document at its current time and writes it as a PNG that fits into width × height.
// The answer is false when there is no picture or writing fails; generatePosterFramesForDocument
// ignores it, so a missing poster does not fail a save.
bool QVSaveAsTemplateController::generatePosterFrameForDocument(QVObjCDocument* document, const std::string& path,
                                                               double width, double height)
{
    if (!document)
        return false;
    double aspect = 1;
    const std::shared_ptr<KWBitmap> image = document->renderedImage(&aspect);
    // An empty picture makes no poster (its aspect ratio is undefined).
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0)
        return false;
    double w = 0, h = 0;
    // The width is multiplied by the aspect the renderer reports: 720 × 480 at 0.9 counts as 648 ×
    // 480 and becomes 486 × 360 in the large box. A picture of 10000 × 10 would be 192 × 0.192 in
    // the small one; its height is raised to 1.
    scaleSize(image->getWidth() * aspect, image->getHeight(), width, height, w, h);
    // Every side keeps at least one pixel, however wide or tall the picture.
    const auto tw = static_cast<std::uint32_t>(std::max(1.0, std::floor(w)));
    const auto th = static_cast<std::uint32_t>(std::max(1.0, std::floor(h)));
    const std::shared_ptr<KWBitmap> poster = QVLibThumbnail::scaled(*image, tw, th);
    if (!poster)
        return false;
    // The writer reports failure by throwing; it is caught here so that the caller can still
    // restore the time, the drop zones and the undo registration.
    try {
        KWImageIO::writePNG(*poster, KWURL(KWString(path)));
    } catch (const std::exception& failure) {
        rt::Log::warning("the poster " + path + " was not written: " + failure.what());
        return false;
    }
    return true;
}

void QVSaveAsTemplateController::generateQuicktimePreviewForDocument(QVObjCDocument* document,
                                                                    const std::string& base, bool automatic)
{
    const std::string stripped = baseWithoutTemplateExtension(base);
    const std::string movie = stripped + ".mov";
    // An automatic run exports no movie and only has version control remove the one that belongs
    // to the template.
    if (automatic) {
        satLaunchVersionControl({"remove", movie});
        return;
    }
    // The old movie goes before the export, so it is gone even if the export does not produce a
    // new one.
    if (rt::FileSystem::exists(movie))
        std::remove(movie.c_str());
    // The exporter gets the path without ".mov".
    if (std::shared_ptr<QVShareManager> share = QVShareManager::shareManagerWithDocument(document))
        share->exportPreview(stripped);
}

// Switches the drop zones not yet replaced to their preview pictures. It notes each zone's footage
// in _dropZonesFootageIDs and answers the ids of zones it had to unlock; both are needed by
// undoReplaceDropZonesForDocument.
std::vector<std::uint32_t> QVSaveAsTemplateController::replaceDropZonesForDocument(QVObjCDocument* document)
{
    std::vector<std::uint32_t> locked;
    QVScene* scene = satScene(document);
    if (!scene)
        return locked;
    for (const std::uint32_t id : scene->getAllImageElements()) {
        auto* image = dynamic_cast<QVImageElement*>(scene->getNode(id));
        if (!image || !image->isDropZone() || image->isDropZoneReplaced())
            continue;
        if (image->isLocked()) {
            locked.push_back(id);
            image->unlock();
        }
        QVFootage* footage = image->getFootage();
        // 0 stands for a zone without footage, and the undo reads it that way. The id must be
        // taken before the preview replaces the footage.
        _dropZonesFootageIDs[id] = footage ? footage->getInstanceID() : 0;
        image->setDropZonePreview();
    }
    return locked;
}

// Gives the zones back their footage, locks those that were locked and deletes the footage the
// previews brought in. It selects zones by the same test as the replacing method, so the two
// conditions must be kept alike.
void QVSaveAsTemplateController::undoReplaceDropZonesForDocument(QVObjCDocument* document,
                                                                std::vector<std::uint32_t> lockedDropZoneIDs)
{
    QVScene* scene = satScene(document);
    if (!scene)
        return;
    std::vector<std::uint32_t> previews;
    bool detached = false;
    for (const std::uint32_t id : scene->getAllImageElements()) {
        auto* image = dynamic_cast<QVImageElement*>(scene->getNode(id));
        if (!image || !image->isDropZone() || image->isDropZoneReplaced())
            continue;
        QVFootage* shown = image->getFootage();
        // Read before the preview is unset, since afterwards the zone may no longer tell which
        // footage the preview used.
        const std::uint32_t now = shown ? shown->getInstanceID() : 0;
        const auto stored = _dropZonesFootageIDs.find(id);
        const std::uint32_t before = stored == _dropZonesFootageIDs.end() ? 0 : stored->second;
        image->unsetDropZonePreview(before);
        // If a zone had footage 7 and now shows 42, 7 is restored and 42 noted for deletion. An
        // unchanged id means there is no preview footage, and the zone's own must not be deleted.
        if (now != 0 && now != before) {
            previews.push_back(now);
            // A zone that showed nothing before still shows the preview here;
            // deleting the preview's footage would delete the zone with it.
            if (QVFootage* still = image->getFootage(); still && still->getInstanceID() == now) {
                image->setFootage(nullptr, true, 0);
                detached = true;
            }
        }
    }
    // Done once after the loop and before the deletion, so that the detached zones no longer count
    // as depending on the preview footage.
    if (detached)
        scene->recalcDependencies();
    // Locked again only after their footage is restored. The nodes are looked up anew by id, and
    // one that is gone is passed over.
    for (const std::uint32_t id : lockedDropZoneIDs)
        if (QVSceneNode* node = scene->getNode(id))
            node->lock();
    if (!previews.empty())
        scene->deleteFootageNodes(previews, KWString(""));
}

// --- Hooks --------------------------------------------------------------------------------------

void QVSaveAsTemplateController::installSavingHooks()
{
    // Works on a copy: hooks that are already set stay, empty ones are filled, and the whole set
    // is stored back. Calling this twice does no harm to a hook installed elsewhere, except for
    // the batch preview hook at the end, which is set each time.
    QVObjCDocument::SavingHooks hooks = QVObjCDocument::savingHooks();
    if (!hooks.runSaveAsTemplateSheet)
        hooks.runSaveAsTemplateSheet = [](QVObjCDocument& document, std::function<void(int)> completion) {
            // The controller lives for this call only, so run, save and previews are finished
            // before the completion is told. It receives 1 only if didEndSheet saved; a confirmed
            // sheet whose save failed reports 0, just like a cancelled one.
            QVSaveAsTemplateController sheet(&document);
            const int code = sheet.runSheet();
            const bool saved = sheet.didEndSheet(code);
            if (completion)
                completion(saved ? 1 : 0);
        };
    if (!hooks.regeneratePreviews)
        hooks.regeneratePreviews = [](QVObjCDocument& document, const std::string& path) {
            // No sheet is needed to remake previews, so the controller is made without a document,
            // and the one to render is passed in.
            QVSaveAsTemplateController remake;
            remake.generatePosterFramesAndQTPreviewForDocument(&document, path, false);
        };
    QVObjCDocument::setSavingHooks(hooks);
    // The batch run of the debug window remakes each template's previews as
    // the automatic mode does (the version-control bookkeeping included).
    QVDocumentController::setTemplatePreviewHook([](QVObjCDocument& document, const std::string& path) {
        QVSaveAsTemplateController remake;
        remake.generatePosterFramesAndQTPreviewForDocument(&document, path, true);
    });
}
