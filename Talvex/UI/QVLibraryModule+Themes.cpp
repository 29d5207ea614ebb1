// The library's themes: the filter by theme, the theme menu, new and
// removed user themes.
#include <Talvex/UI/QVLibraryModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>
#include <Talvex/Library/QVDeferredLoadLibEntry.h>
#include <Talvex/UI/QVLibraryBrowser.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>
#include <Talvex/UI/QVModalWindowRun.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGWindow.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWString.h>
#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>
#include <runtime/PropertyList.h>
#include <ui/Menu.h>

#include <algorithm>
#include <cctype>

namespace {

// An unreadable file, text that is no property list and a list that is no array all give an empty
// result, so a missing themes file simply means no themes. Items that are not strings are skipped.
// The order of the rest is kept, because a theme's place in its list becomes its menu tag.
std::vector<std::string> libraryThemesFromFile(const std::string& path)
{
    std::vector<std::string> themes;
    std::string text;
    rt::PropertyList list;
    if (!rt::FileSystem::readFile(path, text) || !rt::PropertyList::readXML(text, list) || !list.isArray())
        return themes;
    for (const rt::PropertyList& item : list.array())
        if (item.isString())
            themes.push_back(item.string());
    return themes;
}

std::string libraryThemeFolded(const std::string& text)
{
    std::string folded = text;
    // The lambda takes an unsigned char because std::tolower is undefined for a negative char,
    // which a byte of UTF-8 text can be. The folding goes byte by byte in the current C locale.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

// Case is ignored but spaces count: "Jazz" matches "JAZZ", while "Jazz " with a trailing space is
// another theme.
bool libraryThemeSame(const std::string& a, const std::string& b)
{
    return libraryThemeFolded(a) == libraryThemeFolded(b);
}

std::string libraryThemeText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

} // namespace

// Both lists are replaced whole and the menu is left alone, so refreshThemePopup has to follow:
// the tags of an older menu would index the new lists.
void QVLibraryModule::loadThemes()
{
    _globalThemes = libraryThemesFromFile(rt::FileSystem::join(QVLibraryEntry::kAppBundleRootPath, "themes"));
    _userThemes = libraryThemesFromFile(rt::FileSystem::join(QVLibraryEntry::kUserRootPath, "themes"));
}

// Writes the user's list alone, also when it has become empty, so that removing the last theme
// lasts.
void QVLibraryModule::saveUserThemes() const
{
    rt::PropertyList::Array array;
    for (const std::string& theme : _userThemes)
        array.emplace_back(theme);
    std::string text;
    if (!rt::PropertyList::writeXML(rt::PropertyList(std::move(array)), text))
        return;
    rt::FileSystem::writeFileAtomically(rt::FileSystem::join(QVLibraryEntry::kUserRootPath, "themes"), text);
}

// The app's themes come first. A place in this joined list is not a menu tag: with 3 global themes
// the first user theme is at 3, but its tag is kThemeTagUser + 0.
std::vector<std::string> QVLibraryModule::themes() const
{
    std::vector<std::string> all = _globalThemes;
    all.insert(all.end(), _userThemes.begin(), _userThemes.end());
    return all;
}

// Builds a new menu from the two lists and _currentTheme. It has to run after any of the three
// changes, since the tags are list positions and an old menu could pick the wrong theme.
void QVLibraryModule::refreshThemePopup()
{
    auto menu = std::make_shared<ui::Menu>("Themes");
    // This stands when no theme is current or the current one is in neither list: All is then
    // ticked and no Remove item is added.
    long selected = kThemeTagAll;
    bool canRemove = false;
    auto add = [&](const std::string& title, const char* command, long tag) -> ui::MenuItem& {
        ui::MenuItem& item = menu->addItem(title, command);
        item.setTag(tag);
        return item;
    };
    add(libraryThemeText("Library Theme Menu All"), "setTheme:", kThemeTagAll);
    menu->addItem(ui::MenuItem::separator());
    // A global theme's tag is its index, a user theme's is kThemeTagUser plus its index, which
    // setTheme decodes again. The global list must therefore stay shorter than kThemeTagUser.
    auto addTheme = [&](const std::string& theme, long tag, bool user) {
        // The bundle's title of the theme, else its own name.
        std::string title = theme;
        // "Jazz" is looked up as "Jazz Library Theme" and falls back to "Jazz". The title is for
        // show: matching and saving use the plain name.
        if (const std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle())
            title = bundle->localizedString(theme + " Library Theme", rt::Bundle::kDefaultTable, theme);
        add(title, "setTheme:", tag);
        // The loops run on after a match, so if a user theme repeats a global theme's name, the
        // user's row is ticked and can be removed.
        if (_currentTheme && libraryThemeSame(theme, *_currentTheme)) {
            selected = tag;
            canRemove = user;
        }
    };
    for (std::size_t i = 0; i < _globalThemes.size(); ++i)
        addTheme(_globalThemes[i], static_cast<long>(i), false);
    for (std::size_t i = 0; i < _userThemes.size(); ++i)
        addTheme(_userThemes[i], kThemeTagUser + static_cast<long>(i), true);
    if (!_globalThemes.empty() || !_userThemes.empty())
        menu->addItem(ui::MenuItem::separator());
    add(libraryThemeText("Library Theme Menu New"), "createNewTheme:", kThemeTagNew);
    if (canRemove)
        add(libraryThemeText("Library Theme Menu Remove"), "removeTheme:", kThemeTagRemove);
    for (const auto& item : menu->items())
        if (!item->isSeparator() && item->command() == "setTheme:")
            item->setState(item->tag() == selected ? ui::ControlState::on : ui::ControlState::off);
    // The menu being chosen from may be the one replaced: it lives on
    // until the next choice starts.
    if (_themeMenu)
        _retiredThemeMenus.push_back(_themeMenu);
    _themeMenu = menu;
    // Set before updateThemePopupLabel, which searches _themeMenu for this tag to find the row and
    // the title.
    _selectedThemeTag = selected;
    updateThemePopupLabel();
}

void QVLibraryModule::updateThemePopupLabel()
{
    if (!_themePopup)
        return;
    if (_themePopup->menu() != _themeMenu)
        _themePopup->setMenu(_themeMenu);
    // A row is not a tag, because separators count as rows. With two global themes and one user
    // theme the rows are All 0, separator 1, globals 2 and 3, user theme 4, so the tag
    // kThemeTagUser gives index 4. Without a match the index stays -1.
    int index = -1;
    if (_themeMenu)
        for (std::size_t i = 0; i < _themeMenu->items().size(); ++i) {
            const ui::MenuItem& item = *_themeMenu->items()[i];
            if (!item.isSeparator() && item.command() == "setTheme:" && item.tag() == _selectedThemeTag)
                index = static_cast<int>(i);
        }
    _themePopup->selectItemAtIndex(index);
    // The cell shows the label set next instead of the chosen item's own title, so the prefix of
    // themePopupLabel appears in the closed pop-up.
    _themePopup->cell().setUsesItemFromMenu(false);
    _themePopup->cell().setTitleItem(themePopupLabel());
    _themePopup->setNeedsDisplay();
}

void QVLibraryModule::chooseThemeItem(const ui::MenuItem* item)
{
    // Menus replaced before this choice are no longer up.
    _retiredThemeMenus.clear();
    if (!item)
        return;
    if (item->command() == "setTheme:")
        setTheme(item->tag());
    else if (item->command() == "createNewTheme:")
        createNewTheme();
    else if (item->command() == "removeTheme:")
        removeTheme();
    // A cancelled panel leaves the choice as it was.
    updateThemePopupLabel();
}

// The panel is built once and reused, which is why createNewTheme empties the name field first.
// The result is false only when there is no shared application.
bool QVLibraryModule::loadNewThemePanel()
{
    if (_newThemePanel)
        return true;
    ui::Application* app = ui::Application::shared();
    if (!app)
        return false;
    // The margins are 16 on both sides: the field spans 16 to 284 of 300, OK ends at 196 + 88 =
    // 284, and Cancel ends at 188, 8 short of OK.
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 96));
    _newThemeName = std::make_shared<WGTextField>(ui::Rect(16, 16, 268, 24));
    auto ok = std::make_shared<WGButton>(ui::Rect(196, 56, 88, 28));
    ok->setTitle(QVLocalizedString(KWString("Library Description OK")).toUTF8());
    auto cancel = std::make_shared<WGButton>(ui::Rect(100, 56, 88, 28));
    cancel->setTitle(QVLocalizedString(KWString("Library Description Cancel")).toUTF8());
    ok->setAction([this](WGButton&) { newThemePanelOK(); });
    cancel->setAction([this](WGButton&) { newThemePanelCancel(); });
    content->addSubview(_newThemeName);
    content->addSubview(cancel);
    content->addSubview(ok);
    // A dialog's panel: it takes the keyboard when it opens; Return in the
    // name field is OK.
    _newThemeName->setAction([this](WGTextField&) { newThemePanelOK(); });
    _newThemePanel = std::make_unique<WGPanel>(*app, ui::Rect(260, 260, 300, 96), ui::kTitledWindowMask);
    _newThemePanel->setTitle(libraryThemeText("Library Theme Menu New"));
    _newThemePanel->setContentView(content);
    // Closing the panel's window cancels.
    _newThemePanel->willClose = [this] { newThemePanelCancel(); };
    return true;
}

// Runs the panel modally and learns the outcome from a local optional: OK fills it, Cancel or
// closing the window leaves it empty. A confirmed empty name is still a value and goes on to
// newThemePanelOK(name), which then shows all themes.
void QVLibraryModule::createNewTheme()
{
    if (!loadNewThemePanel())
        return;
    _newThemeName->setStringValue(std::string());
    std::optional<std::string> name;
    // Points at a local variable, so it is set just for the run and cleared straight after it.
    _newThemeOK = &name;
    _newThemePanel->makeFirstResponder(_newThemeName.get());
    QVRunModalWindow(_newThemePanel.get(), _newThemeRunning);
    _newThemeOK = nullptr;
    if (_newThemePanel)
        _newThemePanel->orderOut();
    if (name)
        newThemePanelOK(*name);
}

void QVLibraryModule::newThemePanelOK()
{
    // Return in the field, or a click, counts only during the modal run, while _newThemeOK has
    // somewhere to write. The name is stored before newThemePanelCancel ends the run.
    if (!_newThemeRunning || !_newThemeName || !_newThemeOK)
        return;
    *_newThemeOK = QVEndFieldEditing(*_newThemeName);
    newThemePanelCancel();
}

// Ends the run for OK and Cancel alike, with the same code 0, as createNewTheme tells them apart
// by the stored name. The guard keeps a window closed outside the run from stopping some other
// modal loop.
void QVLibraryModule::newThemePanelCancel()
{
    if (!_newThemeRunning)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(0);
}

std::string QVLibraryModule::themePopupLabel() const
{
    std::string title = "-";
    if (_themeMenu)
        for (const auto& item : _themeMenu->items())
            if (!item->isSeparator() && item->command() == "setTheme:" && item->tag() == _selectedThemeTag)
                title = item->title();
    return libraryThemeText("Library Menu Theme") + ": " + title;
}

// Without a tag the current theme is applied again, which is how adding and removing themes use
// it. A tag outside both lists clears the theme: with two global themes, tag 1 gives the second,
// while tag 2 fails the bounds check and filters by none.
void QVLibraryModule::setTheme(std::optional<long> tag)
{
    std::optional<std::string> theme = _currentTheme;
    if (tag) {
        theme.reset();
        if (*tag >= 0 && *tag < kThemeTagUser && static_cast<std::size_t>(*tag) < _globalThemes.size())
            theme = _globalThemes[static_cast<std::size_t>(*tag)];
        else if (*tag >= kThemeTagUser && static_cast<std::size_t>(*tag - kThemeTagUser) < _userThemes.size())
            theme = _userThemes[static_cast<std::size_t>(*tag - kThemeTagUser)];
    }
    _currentTheme = theme;
    getViewFilter().setTheme(theme.value_or(std::string()));
    // The category's all-items row, filtered anew.
    if (_browserView)
        topPane().switchToAllDir();
    // The base class's search is called by name to pass over this class's doSearch, which would
    // repeat the switch and the reload. Reading the field's text again keeps the typed search in
    // force beside the theme.
    QVLibraryModuleBase::doSearch(getSearchFieldText());
    if (_browserView) {
        topPane().refreshDescendants();
        _browserView->reloadColumn1();
        _browserView->selectRowInColumn(0, 1);
    }
    // Comes last, when _currentTheme is settled, to move the tick, the Remove item and the label
    // to it.
    refreshThemePopup();
}

void QVLibraryModule::doSearch(const std::string& text)
{
    // The selected category's all-items row, searched.
    if (_browserView)
        topPane().switchToAllDir();
    QVLibraryModuleBase::doSearch(text);
    if (!_browserView)
        return;
    // A media category shown as its own folder is found again once its rows
    // are made anew.
    std::optional<std::string> deferred;
    // Kept as a path and not as a pointer, since the rows are rebuilt before the entry is looked
    // up again.
    if (QVLibraryEntry* top = getTopEntry(); dynamic_cast<QVDeferredLoadLibEntry*>(top))
        deferred = top->getAbsolutePath(false, 0);
    // The rows' counts follow the search.
    topPane().refreshDescendants();
    if (deferred) {
        setTopEntryByPath(*deferred, false);
        refreshList();
    }
    _browserView->reloadColumn1();
    // Row 0 is the all-items row where the category has one.
    if (QVLibraryBrowserMatrix* rows = _browserView->matrixInColumn(1)) {
        QVLibraryTopPaneEntry* first = rows->numberOfRows() > 0 ? rows->representedObject(0) : nullptr;
        if (first && first->getIsAllItem())
            rows->setSelectedRow(0);
    }
}

// A name that exists in any case selects the existing theme in its stored spelling, global themes
// first: typing "jazz" selects "Jazz". Only an unknown name is added to the user's list and saved.
void QVLibraryModule::newThemePanelOK(const std::string& name)
{
    if (name.empty() || libraryThemeSame(name, libraryThemeText("Library Theme Menu All"))) {
        _currentTheme.reset();
    } else {
        auto same = [&](const std::string& theme) { return libraryThemeSame(theme, name); };
        if (auto g = std::find_if(_globalThemes.begin(), _globalThemes.end(), same); g != _globalThemes.end()) {
            _currentTheme = *g;
        } else if (auto u = std::find_if(_userThemes.begin(), _userThemes.end(), same); u != _userThemes.end()) {
            _currentTheme = *u;
        } else {
            // The name joins the list before setTheme runs, because the menu rebuilt there finds
            // the current theme by searching the lists.
            _userThemes.push_back(name);
            _currentTheme = name;
            setTheme(std::nullopt);
            saveUserThemes();
            return;
        }
    }
    setTheme(std::nullopt);
}

// Removes the current theme if it is the user's own; for a global theme the search finds nothing
// and the call ends without a change.
void QVLibraryModule::removeTheme()
{
    if (!_currentTheme)
        return;
    auto it = std::find_if(_userThemes.begin(), _userThemes.end(),
                           [&](const std::string& theme) { return libraryThemeSame(theme, *_currentTheme); });
    if (it == _userThemes.end())
        return;
    // Erasing moves later user themes down one tag, so what was kThemeTagUser + 1 can become
    // kThemeTagUser + 0. The setTheme call below rebuilds the menu to match. _currentTheme is
    // cleared first, or that call would filter by the removed name.
    _userThemes.erase(it);
    _currentTheme.reset();
    setTheme(std::nullopt);
    saveUserThemes();
}
