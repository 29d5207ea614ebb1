/*
 * Builds the windows through which lost footage is found again and media is imported: a folder
 * browser with an exchangeable accessory view, an import alert, a progress sheet, a missing-items
 * sheet and a layer picker. The browser asks its delegate which entries may be chosen and tells it
 * when the selection changes; the delegate owns the accessory's controls and is read back after
 * the run. The modal windows block in their run call, and buttons end it with a code guarded by
 * _running. The install() methods hook the windows into the search and document code, and take
 * them apart in the reverse direction.
 */
#include <Talvex/UI/QVMissingFootagePanels.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVImportGuesses.h>
#include <Talvex/Document/QVNewDocumentSettings.h>
#include <Talvex/UI/QVImportMediaPanels.h>
#include <Talvex/UI/QVModalWindowRun.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLReader.h>
#include <footloom/FLSequence.h>
#include <kernwell/KWURL.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace missingPanels {

std::string text(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

/// The format with each "%@" or "%u" replaced by the next argument.
std::string format(const std::string& pattern, const std::vector<std::string>& arguments)
{
    // Placeholders are filled purely by position, so a translated pattern has to keep the order of
    // the arguments. "%u of %u" with {"3", "12"} gives "3 of 12". A placeholder without an
    // argument left disappears, surplus arguments are ignored, and a '%' before any other
    // character, or at the very end, is copied as it stands.
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '@' || pattern[i + 1] == 'u')) {
            if (next < arguments.size())
                out += arguments[next++];
            // Together with the loop's own increment this steps over both characters of the
            // placeholder; without it the '@' or 'u' would be copied after the argument.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

using missingSearch::folderOf;
using missingSearch::joinPath;
using missingSearch::lastComponent;

/// Ends the modal run of a panel when its own run is going.
void stopRun(bool running, int code)
{
    // Buttons and close hooks can fire while the panel is not in its run. The loop's stopModal
    // names no window, so without this test such a call could end a run that belongs to another
    // window.
    if (!running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

/// Orders a window out without its close hook (the run is over already).
void orderOutQuietly(ui::Window& window)
{
    // The hook is moved aside, then the member is cleared explicitly, because a moved-from
    // std::function is left in an unspecified state and could still be callable. It is put back
    // afterwards, so a window that is kept and shown again reacts to its close button as before.
    std::function<void()> willClose = std::move(window.willClose);
    window.willClose = nullptr;
    window.orderOut();
    window.willClose = std::move(willClose);
}

std::shared_ptr<WGTextField> label(const ui::Rect& frame, const std::string& value)
{
    auto field = std::make_shared<WGTextField>(frame);
    field->setEditable(false);
    field->setStringValue(value);
    return field;
}

std::shared_ptr<WGButton> button(const ui::Rect& frame, const std::string& title,
                                 WGButton::Type type = WGButton::Type::push)
{
    auto made = std::make_shared<WGButton>(frame);
    made->setTitle(title);
    made->setButtonType(type);
    return made;
}

std::function<void(const std::string&)>& runHook()
{
    // A static inside the function is constructed on first use, so the hook can be set or read
    // from other static initialisers whatever their order.
    static std::function<void(const std::string&)> hook;
    return hook;
}

/// Tells the run hook, inside the modal run about to start, which panel runs.
void announceRun(const char* panel)
{
    // Has to be called before the blocking run: the message is only posted here, and the loop
    // delivers it once the modal run is turning. That gives the hook a panel that is already up,
    // which it can drive or close.
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || !runHook())
        return;
    // The name is copied into a string because the posted lambda runs after this function has
    // returned.
    const std::string name = panel;
    loop->post([name] {
        // The hook is looked up again on delivery, so one that was removed or replaced after the
        // post is not called through a stale copy.
        if (const auto& hook = runHook())
            hook(name);
    });
}

// The browser's height is 40 for the heading strip, plus the list, the accessory if there is one,
// and the footer: 40 + 220 + 48 = 308 without an accessory. The constructor and layout() both
// calculate with these numbers, so a change here moves every part together.
constexpr double kPanelWidth = 520;
constexpr double kListHeight = 220;
constexpr double kFooterHeight = 48;

} // namespace missingPanels

// --- The open panel ---------------------------------------------------------------------------------

QVMediaOpenPanel::QVMediaOpenPanel()
{
    // Frames given here are provisional where they depend on the height; the buttons even start at
    // the origin. The layout() call at the end of the constructor puts them in place.
    _content = std::make_shared<ui::View>(ui::Rect(0, 0, missingPanels::kPanelWidth, 40 + missingPanels::kListHeight + missingPanels::kFooterHeight));
    _folderField = missingPanels::label(ui::Rect(16, 10, missingPanels::kPanelWidth - 32, 20), std::string());
    _list = std::make_shared<WGTableView>(ui::Rect(16, 36, missingPanels::kPanelWidth - 32, missingPanels::kListHeight - 8));
    _list->addTableColumn({"name", missingPanels::kPanelWidth - 40});
    _list->setDataSource(this);
    _cancelButton = missingPanels::button(ui::Rect(0, 0, 90, 24), missingPanels::text("Media Open Panel Cancel Button"));
    _openButton = missingPanels::button(ui::Rect(0, 0, 90, 24), missingPanels::text("Media Open Panel Open Button"));
    _content->addSubview(_folderField);
    _content->addSubview(_list);
    _content->addSubview(_cancelButton);
    _content->addSubview(_openButton);
    // The callbacks hold the bare object pointer, so they are valid only while the panel lives and
    // stays at its address.
    QVMediaOpenPanel* self = this;
    _openButton->setAction([self](WGButton&) { self->ok(); });
    _cancelButton->setAction([self](WGButton&) { self->cancel(); });
    // Without an application there is no window, but the views and the entry list still exist:
    // folders can be listed and entries selected in code, and runModal answers with the cancel
    // code.
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(260, 160, _content->frame().width(), _content->frame().height()),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setBackgroundColor(WGColor::windowBackgroundColor());
        _window->setContentView(_content);
        _window->willClose = [self] { self->cancel(); };
    }
    layout();
}

QVMediaOpenPanel::~QVMediaOpenPanel()
{
    // The list is held by a shared pointer and may outlive the panel in another holder, so it must
    // stop asking this object for rows.
    _list->setDataSource(nullptr);
    if (_window) {
        // Ordering the window out runs its close hook, which would call cancel() on an object in
        // destruction; the hook therefore goes first.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

void QVMediaOpenPanel::layout()
{
    // Coordinates run from the top down. With an accessory 86 high the height is 40 + 220 + 86 +
    // 48 = 394: the accessory takes 260 to 346 and the buttons stand at 394 - 38 = 356. The
    // accessory is stretched to the panel's width but keeps its own height, and the window keeps
    // its origin.
    const double accessoryHeight = _accessory ? _accessory->frame().height() : 0;
    const double height = 40 + missingPanels::kListHeight + accessoryHeight + missingPanels::kFooterHeight;
    _content->setFrame(ui::Rect(0, 0, missingPanels::kPanelWidth, height));
    if (_accessory)
        _accessory->setFrame(ui::Rect(0, 40 + missingPanels::kListHeight, missingPanels::kPanelWidth, accessoryHeight));
    _cancelButton->setFrame(ui::Rect(missingPanels::kPanelWidth - 212, height - 38, 90, 24));
    _openButton->setFrame(ui::Rect(missingPanels::kPanelWidth - 108, height - 38, 90, 24));
    if (_window)
        _window->setFrame(ui::Rect(_window->frame().minX(), _window->frame().minY(), missingPanels::kPanelWidth, height));
}

void QVMediaOpenPanel::setTitle(const std::string& title)
{
    _title = title;
    if (_window)
        _window->setTitle(title);
}

void QVMediaOpenPanel::setAccessoryView(std::shared_ptr<ui::View> view)
{
    // The reconnect dialog hands in the same view for every file, and this return spares it the
    // removal and new layout. It also means that a view's height has to be final before it is set,
    // since setting it a second time does not lay the panel out again.
    if (_accessory == view)
        return;
    if (_accessory)
        _accessory->removeFromSuperview();
    _accessory = std::move(view);
    if (_accessory)
        _content->addSubview(_accessory);
    layout();
}

void QVMediaOpenPanel::setDirectory(const std::string& folder)
{
    // An empty folder means the root. The path is made absolute and normalised by text alone,
    // without resolving links: "/a/../b/" becomes "/b/" and then, below, "/b". When the path can't
    // be made absolute the given text is used unchanged.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? std::string("/") : folder, error);
    _directory = error ? folder : absolute.lexically_normal().string();
    // Normalising keeps a trailing slash, which is cut here so that one folder has one spelling.
    // The root is a single character and keeps its slash, which reloadEntries() relies on when it
    // compares with "/".
    if (_directory.size() > 1 && _directory.back() == '/')
        _directory.pop_back();
    _folderField->setStringValue(_directory);
    reloadEntries();
}

void QVMediaOpenPanel::reloadEntries()
{
    // Folders and files are collected apart so that each group can be sorted and the folders
    // listed first. If the folder can't be opened both stay empty, and the list offers just the
    // way up.
    std::vector<Entry> folders, files;
    if (DIR* dir = ::opendir(_directory.c_str())) {
        while (const dirent* found = ::readdir(dir)) {
            Entry entry;
            entry.name = found->d_name;
            // The last test alone also covers "." and ".."; every name with a leading dot is left
            // out. The parent entry is added by hand further down.
            if (entry.name == "." || entry.name == ".." || entry.name.front() == '.')
                continue;
            struct stat info{};
            // stat follows links, so a link to a folder can be entered like a folder. An entry
            // whose stat fails, such as a broken link, is listed as a file.
            entry.isFolder = ::stat(missingPanels::joinPath(_directory, entry.name).c_str(), &info) == 0 &&
                             S_ISDIR(info.st_mode);
            (entry.isFolder ? folders : files).push_back(std::move(entry));
        }
        ::closedir(dir);
    }
    // The comparison is by bytes, so capitals sort before small letters: "Zoo" comes before
    // "apple".
    const auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    _entries.clear();
    // The root has no parent to go to, so it gets no ".." row.
    if (_directory != "/")
        _entries.push_back(Entry{"..", true, true});
    _entries.insert(_entries.end(), folders.begin(), folders.end());
    _entries.insert(_entries.end(), files.begin(), files.end());
    // The selection is a set of row numbers that belonged to the old entries. If it were kept,
    // validateVisibleColumns() would carry the same numbers over to unrelated files of the new
    // folder.
    _list->deselectAll();
    validateVisibleColumns();
}

std::string QVMediaOpenPanel::pathOf(const Entry& entry) const
{
    if (entry.name == "..")
        return missingPanels::folderOf(_directory);
    return missingPanels::joinPath(_directory, entry.name);
}

// Asks the delegate about each entry again, drops selected rows that are no longer allowed, and
// redraws the list. It has to be called whenever the filter's input changes, not just when the
// folder does. The way up is always enabled, or a strict filter could lock the user into a folder;
// without a delegate everything is enabled.
void QVMediaOpenPanel::validateVisibleColumns()
{
    for (Entry& entry : _entries)
        entry.enabled = entry.name == ".." || !_delegate || _delegate->shouldEnableURL(*this, pathOf(entry), entry.isFolder, false);
    std::set<int> kept;
    for (int row : _list->selectedRowIndexes())
        if (row < static_cast<int>(_entries.size()) && _entries[static_cast<std::size_t>(row)].enabled)
            kept.insert(row);
    // The selection is touched only if a row really dropped out of it.
    if (kept != _list->selectedRowIndexes())
        _list->selectRowIndexes(kept, false);
    _list->reloadData();
}

std::vector<std::string> QVMediaOpenPanel::entryNames() const
{
    std::vector<std::string> names;
    // Folders get a slash, the parent entry does not, for example "..", "Clips/", "a.mov".
    // objectValueForTableColumn() builds its text by the same rule, so this is what the rows show.
    for (const Entry& entry : _entries)
        names.push_back(entry.name == ".." || !entry.isFolder ? entry.name : entry.name + "/");
    return names;
}

// Expects the plain name, without the slash that entryNames() adds to folders. A disabled or
// unknown entry gives false and leaves the selection as it was.
bool QVMediaOpenPanel::selectEntry(const std::string& name)
{
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].name == name) {
            if (!_entries[i].enabled)
                return false;
            _list->selectRowIndexes({static_cast<int>(i)}, false);
            // The delegate is told directly here, so that its controls follow a selection made in
            // code just as they follow one made in the list.
            selectionDidChangeInTableView(*_list);
            return true;
        }
    return false;
}

bool QVMediaOpenPanel::isEntryEnabled(const std::string& name) const
{
    for (const Entry& entry : _entries)
        if (entry.name == name)
            return entry.enabled;
    return false;
}

// Folders are left out, the parent entry included, so a selection that holds just a folder gives
// an empty list. The delegates read this to decide which of their controls make sense.
std::vector<std::string> QVMediaOpenPanel::filenames() const
{
    std::vector<std::string> paths;
    for (int row : _list->selectedRowIndexes())
        if (row < static_cast<int>(_entries.size()) && !_entries[static_cast<std::size_t>(row)].isFolder)
            paths.push_back(pathOf(_entries[static_cast<std::size_t>(row)]));
    return paths;
}

// Open has two meanings: on a folder it enters the folder and the run goes on; on a file it ends
// the run with that file. Without a valid selected row, or on a disabled one, it does nothing and
// the panel stays up.
void QVMediaOpenPanel::ok()
{
    const int row = _list->selectedRow();
    if (row < 0 || row >= static_cast<int>(_entries.size()))
        return;
    // A copy, not a reference: setDirectory() below rebuilds _entries, and a reference into it
    // would dangle.
    const Entry entry = _entries[static_cast<std::size_t>(row)];
    if (!entry.enabled)
        return;
    if (entry.isFolder) {
        setDirectory(pathOf(entry));
        // Entering a folder cleared the selection, so the delegate has to switch off controls that
        // belonged to the previous file.
        if (_delegate)
            _delegate->panelSelectionDidChange(*this);
        return;
    }
    // The path is stored before the run is stopped, so it is ready when runModal() returns to its
    // caller.
    _chosen = pathOf(entry);
    missingPanels::stopRun(_running, kOpenCode);
}

void QVMediaOpenPanel::cancel() { missingPanels::stopRun(_running, kCancelCode); }

void QVMediaOpenPanel::stopModal(int code) { missingPanels::stopRun(_running, code); }

int QVMediaOpenPanel::runModal(const char* announcedAs)
{
    // Clears the result of the previous run first; the panel is reused, and a cancelled run must
    // not hand out the file chosen last time.
    _chosen.clear();
    if (!_window)
        return kCancelCode;
    missingPanels::announceRun(announcedAs);
    return QVRunModalSheet(_window.get(), _running);
}

int QVMediaOpenPanel::numberOfRowsInTableView(WGTableView&) { return static_cast<int>(_entries.size()); }

std::string QVMediaOpenPanel::objectValueForTableColumn(WGTableView&, const std::string&, int row)
{
    if (row < 0 || row >= static_cast<int>(_entries.size()))
        return std::string();
    const Entry& entry = _entries[static_cast<std::size_t>(row)];
    return entry.name == ".." || !entry.isFolder ? entry.name : entry.name + "/";
}

bool QVMediaOpenPanel::tableViewShouldSelectRow(WGTableView&, int row)
{
    return row >= 0 && row < static_cast<int>(_entries.size()) && _entries[static_cast<std::size_t>(row)].enabled;
}

void QVMediaOpenPanel::selectionDidChangeInTableView(WGTableView&)
{
    if (_delegate)
        _delegate->panelSelectionDidChange(*this);
}

// --- The media delegate ---------------------------------------------------------------------------------

namespace missingPanels {

// Owns the plain media delegate. The instance() call hands out a bare pointer to it, so the
// lifetime ends here and not with the user of the pointer.
std::unique_ptr<QVMediaOpenPanelDelegate>& sharedMediaDelegate()
{
    static std::unique_ptr<QVMediaOpenPanelDelegate> instance;
    return instance;
}

std::unique_ptr<QVMissingFootageDelegate>& sharedMissingDelegate()
{
    static std::unique_ptr<QVMissingFootageDelegate> instance;
    return instance;
}

} // namespace missingPanels

QVMediaOpenPanelDelegate::~QVMediaOpenPanelDelegate() = default;

// Not a lasting singleton: each call builds a new delegate and destroys the one before, so a
// pointer from an earlier call must not be used any more.
QVMediaOpenPanelDelegate* QVMediaOpenPanelDelegate::instance()
{
    missingPanels::sharedMediaDelegate() = std::make_unique<QVMediaOpenPanelDelegate>();
    return missingPanels::sharedMediaDelegate().get();
}

bool QVMediaOpenPanelDelegate::doSequenceSearch() const
{
    // The tick alone is not enough. panelSelectionDidChange() changes the switch's enabled state
    // but not its tick, so a tick made for an earlier selection may still be there on a disabled
    // switch and must not count.
    return _sequencesSwitch && _sequencesSwitch->isEnabled() && _sequencesSwitch->state() == WGButton::kOnState;
}

bool QVMediaOpenPanelDelegate::shouldEnableURL(QVMediaOpenPanel&, const std::string& path, bool isFolder,
                                               bool isPackage)
{
    // Plain folders are always allowed, because the user has to walk through them to reach a file.
    // Files and packages have to pass the import rules.
    if (isFolder && !isPackage)
        return true;
    return QVImportGuesses::isSelectable(path);
}

// True as soon as one selected file is a still whose name forms a sequence with others in its
// folder. Files without a reader and movies are passed over before their folder is read. An empty
// selection gives false.
bool QVMediaOpenPanelDelegate::selectionBelongsToSequence(const std::vector<std::string>& filenames)
{
    for (const std::string& file : filenames) {
        const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(KWURL(KWString(file)), true);
        if (!reader || reader->isMovie())
            continue;
        // The whole folder listing is needed because a sequence shows itself in the neighbouring
        // names, not in the file alone. It is read anew for each still, so a large selection in a
        // large folder costs as many readings until a match is found.
        std::vector<std::string> paths;
        const std::string folder = missingPanels::folderOf(file);
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* found = ::readdir(dir)) {
                const std::string name = found->d_name;
                if (name != "." && name != "..")
                    paths.push_back(missingPanels::joinPath(folder, name));
            }
            ::closedir(dir);
        }
        if (!FLSequence::getSequenceName(paths, file).empty())
            return true;
    }
    return false;
}

void QVMediaOpenPanelDelegate::panelSelectionDidChange(QVMediaOpenPanel& panel)
{
    if (!_sequencesSwitch)
        return;
    _sequencesSwitch->setEnabled(selectionBelongsToSequence(panel.filenames()));
    _sequencesSwitch->setNeedsDisplay();
}

// --- The reconnect dialog's delegate ----------------------------------------------------------------

QVMissingFootageDelegate* QVMissingFootageDelegate::instanceWithOpenPanel(QVMediaOpenPanel* panel)
{
    // The old delegate is destroyed before the new one is built, so its destructor can detach it
    // from its panel first. That panel therefore has to be alive at this point. The new delegate
    // is not attached here; the caller does that with setDelegate().
    auto& shared = missingPanels::sharedMissingDelegate();
    shared.reset();
    shared = std::make_unique<QVMissingFootageDelegate>(panel);
    return shared.get();
}

QVMissingFootageDelegate::QVMissingFootageDelegate(QVMediaOpenPanel* panel)
{
    _panel = panel;
    // The accessory: the former path over the switches and the skip buttons.
    _accessoryView = std::make_shared<ui::View>(ui::Rect(0, 0, missingPanels::kPanelWidth, 86));
    _accessoryView->addSubview(missingPanels::label(ui::Rect(16, 6, 110, 20), missingPanels::text("Missing Open Panel Former Path")));
    _formerPath = missingPanels::label(ui::Rect(128, 6, missingPanels::kPanelWidth - 144, 20), std::string());
    _accessoryView->addSubview(_formerPath);
    _showMatching = missingPanels::button(ui::Rect(16, 32, 240, 20), missingPanels::text("Missing Open Panel Show Matching"), WGButton::Type::checkBox);
    _sequencesSwitch = missingPanels::button(ui::Rect(16, 56, 240, 20), missingPanels::text("Media Open Panel Sequences Switch"), WGButton::Type::checkBox);
    // Stays off until a selected file turns out to belong to a sequence.
    _sequencesSwitch->setEnabled(false);
    _skipFile = missingPanels::button(ui::Rect(missingPanels::kPanelWidth - 212, 44, 90, 24), missingPanels::text("Missing Open Panel Skip File"));
    _skipAll = missingPanels::button(ui::Rect(missingPanels::kPanelWidth - 108, 44, 90, 24), missingPanels::text("Missing Open Panel Skip All"));
    // The casts give the braced list a single element type; button and view pointers of different
    // types could not be deduced into one list.
    for (const auto& view : {std::static_pointer_cast<ui::View>(_showMatching),
                             std::static_pointer_cast<ui::View>(_sequencesSwitch),
                             std::static_pointer_cast<ui::View>(_skipFile), std::static_pointer_cast<ui::View>(_skipAll)})
        _accessoryView->addSubview(view);
    QVMissingFootageDelegate* self = this;
    _showMatching->setAction([self](WGButton&) { self->showMatchingOnly(); });
    _skipFile->setAction([self](WGButton&) { self->skipFile(); });
    _skipAll->setAction([self](WGButton&) { self->skipRemainingFiles(); });
}

QVMissingFootageDelegate::~QVMissingFootageDelegate()
{
    // The destructor touches the panel, so the delegate has to go before the panel does. The
    // comparison keeps it from removing another delegate that took its place in the meantime.
    if (_panel && _panel->delegate() == this)
        _panel->setDelegate(nullptr);
}

void QVMissingFootageDelegate::setOriginalPath(const std::string& path)
{
    // The full path is for the user to read; the filter compares just the last component,
    // "clip.mov" for "/a/b/clip.mov". The filter reads this name on each validation, so it has to
    // be set before the panel lists or validates its entries.
    _formerPath->setStringValue(path);
    _formerFileName = missingPanels::lastComponent(path);
}

void QVMissingFootageDelegate::setShowMatchingName(bool on)
{
    _showMatching->setState(on ? WGButton::kOnState : WGButton::kOffState);
}

bool QVMissingFootageDelegate::showsMatchingName() const { return _showMatching->state() == WGButton::kOnState; }

void QVMissingFootageDelegate::hideSkip(bool hidden)
{
    _skipFile->setHidden(hidden);
    _skipAll->setHidden(hidden);
}

void QVMissingFootageDelegate::showMatchingOnly()
{
    // The tick is part of the filter, so the visible entries have to be judged again at once; a
    // selected file that no longer matches loses its selection.
    if (_panel)
        _panel->validateVisibleColumns();
}

void QVMissingFootageDelegate::skipFile()
{
    // Both skip buttons end the panel's own run, but with a code of the search instead of one of
    // the panel. askForMissingFootage() passes the code on unchanged.
    if (_panel)
        _panel->stopModal(QVMissingFootageSearch::kReconnectSkip);
}

void QVMissingFootageDelegate::skipRemainingFiles()
{
    if (_panel)
        _panel->stopModal(QVMissingFootageSearch::kReconnectSkipAll);
}

bool QVMissingFootageDelegate::shouldEnableURL(QVMediaOpenPanel& panel, const std::string& path, bool isFolder,
                                               bool isPackage)
{
    // An entry has to pass the general import rules first; then the search decides, with the tick
    // and the former file name. Both tests have to agree, so matching names can narrow the choice
    // but not widen it.
    if (!QVMediaOpenPanelDelegate::shouldEnableURL(panel, path, isFolder, isPackage))
        return false;
    return QVMissingFootageSearch::shouldEnable(path, isFolder, isPackage, showsMatchingName(), _formerFileName);
}

// --- The import-file alert ---------------------------------------------------------------------------

QVImportFileAlert::QVImportFileAlert() = default;

QVImportFileAlert::~QVImportFileAlert()
{
    if (_table)
        _table->setDataSource(nullptr);
    if (_panel) {
        _panel->willClose = nullptr;
        _panel->orderOut();
    }
}

bool QVImportFileAlert::loadPanel()
{
    if (_loaded)
        return _panel != nullptr;
    // Set before the attempt, so that it is made once. If there is no application, the failure is
    // logged one time and every later call answers false without trying again.
    _loaded = true;
    ui::Application* app = ui::Application::shared();
    if (!app) {
        rt::Log::error("Unable to load import file alert nib");
        return false;
    }
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 420, 260));
    auto message = missingPanels::label(ui::Rect(16, 12, 388, 36), missingPanels::text("Import File Alert Message"));
    message->setWraps(true);
    content->addSubview(message);
    _table = std::make_shared<WGTableView>(ui::Rect(16, 52, 388, 160));
    _table->addTableColumn({"name", 380});
    _table->setDataSource(this);
    content->addSubview(_table);
    _ok = missingPanels::button(ui::Rect(314, 222, 90, 24), missingPanels::text("Import File Alert OK Button"));
    content->addSubview(_ok);
    // As with the browser, the callbacks keep a bare pointer; the destructor takes the close hook
    // off before it orders the window out.
    QVImportFileAlert* self = this;
    _ok->setAction([self](WGButton&) { self->okNotify(); });
    _panel = std::make_unique<ui::Window>(*app, ui::Rect(300, 220, 420, 260),
                                          ui::kTitledWindowMask | ui::kClosableWindowMask);
    _panel->setTitle(missingPanels::text("Import File Alert Title"));
    _panel->setBackgroundColor(WGColor::windowBackgroundColor());
    _panel->setContentView(content);
    _panel->willClose = [self] { self->windowWillClose(); };
    return true;
}

void QVImportFileAlert::openWithFilenames(const std::vector<std::string>& names)
{
    // The names are stored before the panel is loaded, because the table asks this object for its
    // rows. The panel is kept between alerts, which is why the table is reloaded below: it would
    // otherwise still show the previous list.
    _names = names;
    // Without its panel nothing is shown and no modal run is started.
    if (!loadPanel())
        return;
    _table->reloadData();
    missingPanels::announceRun("import alert");
    // Blocks until the OK button or the close button ends the run. The code is dropped, since both
    // just dismiss the alert.
    QVRunModalWindow(_panel.get(), _running);
}

void QVImportFileAlert::okNotify() { missingPanels::stopRun(_running, 1); }

void QVImportFileAlert::windowWillClose() { missingPanels::stopRun(_running, 0); }

int QVImportFileAlert::numberOfRowsInTableView(WGTableView&) { return static_cast<int>(_names.size()); }

std::string QVImportFileAlert::objectValueForTableColumn(WGTableView&, const std::string&, int row)
{
    return row >= 0 && row < static_cast<int>(_names.size()) ? _names[static_cast<std::size_t>(row)] : std::string();
}

// --- The progress sheet ------------------------------------------------------------------------------

QVMissingFootageProgressPanel::QVMissingFootageProgressPanel(QVMissingFootageSearch& search) : _search(search) {}

QVMissingFootageProgressPanel::~QVMissingFootageProgressPanel()
{
    if (_panel) {
        _panel->willClose = nullptr;
        _panel->orderOut();
    }
}

bool QVMissingFootageProgressPanel::loadPanel()
{
    if (_loaded)
        return _panel != nullptr;
    _loaded = true;
    // The two patterns are read once with the panel and filled again on every status.
    _directoryFormat = missingPanels::text("Missing Search Progress Directory");
    _remainingFormat = missingPanels::text("Missing Search Progress Remaining");
    ui::Application* app = ui::Application::shared();
    if (!app) {
        rt::Log::error("Unable to load missing footage search progress panel nib");
        return false;
    }
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 420, 112));
    _indicator = std::make_shared<WGProgressIndicator>(ui::Rect(16, 16, 32, 32));
    _directoryText = missingPanels::label(ui::Rect(60, 14, 344, 20), std::string());
    _remainingText = missingPanels::label(ui::Rect(60, 38, 344, 20), std::string());
    _cancel = missingPanels::button(ui::Rect(314, 76, 90, 24), missingPanels::text("Missing Search Cancel Button"));
    content->addSubview(_indicator);
    content->addSubview(_directoryText);
    content->addSubview(_remainingText);
    content->addSubview(_cancel);
    QVMissingFootageProgressPanel* self = this;
    _cancel->setAction([self](WGButton&) { self->cancelSearch(); });
    // Unlike the other windows it has no close button and no close hook, so the user ends the
    // search through Cancel.
    _panel = std::make_unique<ui::Window>(*app, ui::Rect(320, 240, 420, 112), ui::kTitledWindowMask);
    _panel->setTitle(missingPanels::text("Missing Search Progress Title"));
    _panel->setContentView(content);
    return true;
}

// Not a modal run: it shows the panel and returns, and the search goes on while showStatus()
// updates the texts. False means that there is no panel to show. Each successful call needs an
// endSheet() afterwards, which closes the panel and gives the keyboard back.
bool QVMissingFootageProgressPanel::beginSheet(QVScene*)
{
    if (!loadPanel())
        return false;
    // The panel is reused, so the texts of the last search are emptied before it appears.
    _remainingText->setStringValue(std::string());
    _directoryText->setStringValue(std::string());
    _panel->setBackgroundColor(WGColor::windowBackgroundColor());
    _indicator->startAnimation(this);
    ui::Application* app = ui::Application::shared();
    // The window with the keyboard is remembered so that endSheet() can hand it back. The progress
    // panel itself doesn't count: left over from an earlier showing, it would become its own
    // parent.
    _previousKey = app ? app->keyWindow() : nullptr;
    if (_previousKey == _panel.get())
        _previousKey = nullptr;
    // A sheet of the project window that has the keyboard; a window of its
    // own otherwise.
    _parent = _previousKey && !_previousKey->isPanel() && _previousKey->isVisible() ? _previousKey : nullptr;
    // If the window refuses the sheet, the parent is forgotten and the panel opens as a window of
    // its own. From here on a set _parent means that the panel really hangs on it.
    if (_parent && !_parent->beginSheet(*_panel))
        _parent = nullptr;
    if (!_parent)
        _panel->makeKeyAndOrderFront();
    return true;
}

void QVMissingFootageProgressPanel::showStatus(const QVMissingFootageSearch::ProgressStatus& status)
{
    if (!_panel)
        return;
    _directoryText->setStringValue(missingPanels::format(_directoryFormat, {status.directoryName}));
    // The remaining number comes first and the total second; the translated pattern has to keep
    // that order.
    _remainingText->setStringValue(missingPanels::format(
        _remainingFormat, {std::to_string(status.remaining), std::to_string(status.totalMissing)}));
}

void QVMissingFootageProgressPanel::endSheet()
{
    if (!_panel)
        return;
    _indicator->stopAnimation(this);
    // The panel is asked first who its parent is, and _parent is used only if the two agree. A
    // parent that has already let go of the sheet is thus not asked to end it again.
    if (_parent && _panel->sheetParent() == _parent)
        _parent->endSheet(*_panel, 0);
    missingPanels::orderOutQuietly(*_panel);
    _parent = nullptr;
    if (ui::Application* app = ui::Application::shared(); app && _previousKey) {
        // The window may have been destroyed while the search ran. Its pointer is therefore only
        // compared with the application's open windows, and used after it has been found among
        // them; a hidden window is not brought back.
        for (ui::Window* open : app->windows())
            if (open == _previousKey && _previousKey->isVisible()) {
                _previousKey->makeKeyAndOrderFront();
                break;
            }
    }
    _previousKey = nullptr;
}

void QVMissingFootageProgressPanel::cancelSearch()
{
    // This is a request: the search ends its walk by itself, and stopping the indicator is the
    // immediate sign that the click was taken.
    _search.cancelSearch();
    if (_indicator)
        _indicator->stopAnimation(this);
    // The sheet goes once the walk has stopped (endSheet).
}

// --- The missing-items sheet --------------------------------------------------------------------------

QVMissingItemsPanel::QVMissingItemsPanel() = default;

QVMissingItemsPanel::~QVMissingItemsPanel()
{
    if (_table)
        _table->setDataSource(nullptr);
    if (_blockedTable)
        _blockedTable->setDataSource(nullptr);
    if (_window) {
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

// Builds all views and the window anew on each call and keeps no record of an earlier attempt.
// runSheet() uses the message, the tables and the buttons without testing them, so a call that
// returned true has to come before it.
bool QVMissingItemsPanel::load()
{
    ui::Application* app = ui::Application::shared();
    if (!app)
        return false;
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 480, 300));
    _message = missingPanels::label(ui::Rect(16, 12, 448, 40), std::string());
    _message->setWraps(true);
    _table = std::make_shared<WGTableView>(ui::Rect(16, 56, 448, 192));
    // These column names are more than headings: objectValueForTableColumn() passes them to the
    // controller, which picks the value by them. Renaming one means changing the controller as
    // well.
    _table->addTableColumn({"Item", 260});
    _table->addTableColumn({"Kind", 180});
    _table->setDataSource(this);
    // The blocked plug-ins' panel lists each plug-in's name, version and
    // bundle in place of the items.
    _blockedTable = std::make_shared<WGTableView>(ui::Rect(16, 56, 448, 192));
    _blockedTable->addTableColumn({"Plug-in", 200});
    _blockedTable->addTableColumn({"Version", 80});
    _blockedTable->addTableColumn({"Bundle", 160});
    _blockedTable->setDataSource(this);
    // Both tables occupy the same frame, and runSheet() shows exactly one of them.
    _blockedTable->setHidden(true);
    _cancel = missingPanels::button(ui::Rect(16, 262, 90, 24), missingPanels::text("Missing Items Cancel Button"));
    _search = missingPanels::button(ui::Rect(278, 262, 90, 24), missingPanels::text("Missing Items Search Button"));
    _reconnect = missingPanels::button(ui::Rect(374, 262, 90, 24), missingPanels::text("Missing Items Reconnect Button"));
    for (const auto& view : {std::static_pointer_cast<ui::View>(_message), std::static_pointer_cast<ui::View>(_table),
                             std::static_pointer_cast<ui::View>(_blockedTable),
                             std::static_pointer_cast<ui::View>(_cancel), std::static_pointer_cast<ui::View>(_search),
                             std::static_pointer_cast<ui::View>(_reconnect)})
        content->addSubview(view);
    QVMissingItemsPanel* self = this;
    _cancel->setAction([self](WGButton& sender) { self->cancelNotify(sender); });
    _search->setAction([self](WGButton& sender) { self->searchNotify(sender); });
    _reconnect->setAction([self](WGButton& sender) { self->reconnectNotify(sender); });
    _window = std::make_unique<ui::Window>(*app, ui::Rect(280, 200, 480, 300),
                                           ui::kTitledWindowMask | ui::kClosableWindowMask);
    _window->setTitle(missingPanels::text("Missing Items Title"));
    _window->setBackgroundColor(WGColor::windowBackgroundColor());
    _window->setContentView(content);
    // Closing the window counts as Cancel. The handler wants a sender, so the cancel button stands
    // in for it.
    _window->willClose = [self] { self->cancelNotify(*self->_cancel); };
    return true;
}

int QVMissingItemsPanel::runSheet(QVMissingFootageController::Panel panel, bool buttonsEnabled,
                                  const QVMissingFootageController& controller)
{
    using Panel = QVMissingFootageController::Panel;
    // Also the message for plain missing items, whose case below changes nothing.
    const char* key = "Missing Items Message";
    switch (panel) {
    case Panel::missingMedia: key = "Missing Items Media Message"; break;
    case Panel::unsupported: key = "Missing Items Unsupported Message"; break;
    case Panel::missingAndUnsupported: key = "Missing Items Media And Unsupported Message"; break;
    case Panel::blockedPlugins: key = "Missing Items Blocked Message"; break;
    case Panel::missingItems: break;
    }
    _message->setStringValue(missingPanels::text(key));
    // The tables read their rows through this pointer, so it has to be set before they are
    // reloaded. It is borrowed for the run only: the controller may live on the caller's stack, as
    // it does in the operation chooser, and the pointer is cleared after the run. With it null the
    // tables report no rows.
    _controller = &controller;
    const bool blocked = panel == Panel::blockedPlugins;
    _table->setHidden(blocked);
    _blockedTable->setHidden(!blocked);
    _table->reloadData();
    _blockedTable->reloadData();
    // Search and Reconnect can be switched off by the caller, for instance when nothing listed
    // could be found by them; Cancel stays available, so the sheet can be left in any case.
    _search->setEnabled(buttonsEnabled);
    _reconnect->setEnabled(buttonsEnabled);
    missingPanels::announceRun("missing items");
    // The returned code is the button's own: reconnect, search or cancel.
    const int code = QVRunModalSheet(_window.get(), _running);
    _controller = nullptr;
    return code;
}

void QVMissingItemsPanel::reconnectNotify(WGButton&)
{
    missingPanels::stopRun(_running, QVMissingFootageController::kReconnect);
}

void QVMissingItemsPanel::searchNotify(WGButton&) { missingPanels::stopRun(_running, QVMissingFootageController::kSearch); }

void QVMissingItemsPanel::cancelNotify(WGButton&) { missingPanels::stopRun(_running, QVMissingFootageController::kCancel); }

int QVMissingItemsPanel::numberOfRowsInTableView(WGTableView&) { return _controller ? _controller->numberOfRows() : 0; }

std::string QVMissingItemsPanel::objectValueForTableColumn(WGTableView&, const std::string& column, int row)
{
    return _controller ? _controller->objectValue(column, column, row) : std::string();
}

// --- Installing them ------------------------------------------------------------------------------------

namespace missingPanels {

// The windows are owned here, but the delegate pointer is only borrowed: its owner is
// sharedMissingDelegate(). It has to be set to null whenever that owner lets go of the object.
struct WindowDialogs {
    bool installed = false;
    std::unique_ptr<QVMediaOpenPanel> openPanel;
    QVMissingFootageDelegate* delegate = nullptr;
    std::unique_ptr<QVMissingFootageProgressPanel> progress;
    std::unique_ptr<QVImportFileAlert> alert;
    std::unique_ptr<QVMissingItemsPanel> items;
};

WindowDialogs& windowDialogs()
{
    static WindowDialogs* dialogs = new WindowDialogs(); // lives until the process ends
    return *dialogs;
}

} // namespace missingPanels

void QVMissingFootageWindowDialogs::install(bool on)
{
    missingPanels::WindowDialogs& dialogs = missingPanels::windowDialogs();
    QVMissingFootageSearch& search = QVMissingFootageSearch::sharedInstance();
    dialogs.installed = on;
    // Switching off first takes the callbacks out of the search and only then destroys what they
    // lead to, so the search is never left with a pointer to a dead panel.
    if (!on) {
        search.setReconnectDialog({});
        search.setImportAlert({});
        search.setOperationChooser({});
        search.setProgressSheet(nullptr);
        // The shared delegate may have been replaced since, so it is destroyed only if it is still
        // the one made here. This comes before the panel's reset because the delegate's destructor
        // reads the panel.
        if (missingPanels::sharedMissingDelegate().get() == dialogs.delegate)
            missingPanels::sharedMissingDelegate().reset();
        dialogs.delegate = nullptr;
        dialogs.openPanel.reset();
        dialogs.progress.reset();
        dialogs.alert.reset();
        dialogs.items.reset();
        return;
    }
    // The progress panel is made right away because the search keeps a pointer to it; its window
    // is still built only at the first beginSheet(). The other windows are made when they are
    // first needed.
    dialogs.progress = std::make_unique<QVMissingFootageProgressPanel>(search);
    search.setProgressSheet(dialogs.progress.get());
    search.setReconnectDialog(&QVMissingFootageWindowDialogs::askForMissingFootage);
    search.setImportAlert([](const std::vector<std::string>& names) {
        missingPanels::WindowDialogs& shared = missingPanels::windowDialogs();
        if (!shared.alert)
            shared.alert = std::make_unique<QVImportFileAlert>();
        shared.alert->openWithFilenames(names);
    });
    search.setOperationChooser([](QVScene* scene) {
        missingPanels::WindowDialogs& shared = missingPanels::windowDialogs();
        if (!shared.items)
            shared.items = std::make_unique<QVMissingItemsPanel>();
        // The controller lives for one question, while the items view behind it is kept. The
        // blocked plug-ins are handed over before asking, because they belong to what the
        // controller decides on.
        QVMissingFootageController controller;
        controller.setView(shared.items.get());
        controller.setBlockedPlugs(QVMissingFootageController::documentBlockedPlugs());
        return controller.askForOperation(scene);
    });
}

void QVMissingFootageWindowDialogs::setRunHook(std::function<void(const std::string& panel)> hook)
{
    missingPanels::runHook() = std::move(hook);
}

bool QVMissingFootageWindowDialogs::isInstalled() { return missingPanels::windowDialogs().installed; }

// The browser and its delegate exist only after the first reconnect question, and the alert and
// the items sheet after their first use; until then these accessors give null. The progress panel
// is there from install(true) on.
QVMediaOpenPanel* QVMissingFootageWindowDialogs::openPanel() { return missingPanels::windowDialogs().openPanel.get(); }

QVMissingFootageDelegate* QVMissingFootageWindowDialogs::delegate() { return missingPanels::windowDialogs().delegate; }

QVMissingFootageProgressPanel* QVMissingFootageWindowDialogs::progressPanel()
{
    return missingPanels::windowDialogs().progress.get();
}

QVImportFileAlert* QVMissingFootageWindowDialogs::importAlert() { return missingPanels::windowDialogs().alert.get(); }

QVMissingItemsPanel* QVMissingFootageWindowDialogs::missingItemsPanel()
{
    return missingPanels::windowDialogs().items.get();
}

QVMissingFootageSearch::ReconnectAnswer
QVMissingFootageWindowDialogs::askForMissingFootage(const QVMissingFootageSearch::ReconnectRequest& request)
{
    missingPanels::WindowDialogs& dialogs = missingPanels::windowDialogs();
    QVMissingFootageSearch::ReconnectAnswer answer;
    // The answer starts as a skip, so that leaving early without a window passes over this file
    // and lets the search go on to the next.
    answer.code = QVMissingFootageSearch::kReconnectSkip;
    // The panel and its delegate are made once and kept.
    if (!dialogs.openPanel) {
        dialogs.openPanel = std::make_unique<QVMediaOpenPanel>();
        dialogs.delegate = QVMissingFootageDelegate::instanceWithOpenPanel(dialogs.openPanel.get());
        dialogs.openPanel->setDelegate(dialogs.delegate);
    }
    QVMediaOpenPanel& panel = *dialogs.openPanel;
    QVMissingFootageDelegate& delegate = *dialogs.delegate;
    // Everything the filter reads is set before the folder is listed. In the other order the
    // entries would first be judged by the previous file's name.
    delegate.setOriginalPath(request.originalPath);
    delegate.setShowMatchingName(request.showMatchingName);
    delegate.hideSkip(request.hideSkip);
    panel.setTitle(request.title);
    panel.setAccessoryView(delegate.view());
    // The panel opens in the folder the file was in when it still exists.
    const std::string former = missingPanels::folderOf(request.originalPath);
    struct stat info{};
    // If the former folder is gone, the panel stays where it was for the previous file, which
    // often helps with files that moved together. Only a panel that has shown no folder yet starts
    // at home, or at the root when HOME is unset or empty.
    if (!former.empty() && ::stat(former.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        panel.setDirectory(former);
    } else if (panel.directory().empty()) {
        const char* home = std::getenv("HOME");
        panel.setDirectory(home && *home ? home : "/");
    }
    // Needed even though setDirectory() validates too: when the folder was not changed above, its
    // entries are still enabled for the previous file's name.
    panel.validateVisibleColumns();
    if (!panel.window())
        return answer; // no window: the item counts as skipped
    answer.code = panel.runModal();
    // Path and sequence choice are filled in only after Open. For any other code the caller gets
    // just the code.
    if (answer.code == QVMediaOpenPanel::kOpenCode) {
        answer.chosenPath = panel.url();
        answer.sequenceSearch = delegate.doSequenceSearch();
    }
    return answer;
}

// --- The import panels -------------------------------------------------------------------------------

namespace importPanels {

std::string text(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

std::shared_ptr<WGTextField> caption(const ui::Rect& frame, const std::string& value)
{
    auto field = std::make_shared<WGTextField>(frame);
    field->setEditable(false);
    field->setStringValue(value);
    return field;
}

std::shared_ptr<WGPopUpButton> popUp(const ui::Rect& frame, const std::vector<std::string>& items)
{
    auto made = std::make_shared<WGPopUpButton>(frame);
    for (const std::string& item : items)
        made->addItemWithTitle(item);
    made->selectItemAtIndex(0);
    return made;
}

void enable(WGTextField* title, WGPopUpButton* menu, bool on)
{
    // Either pointer may be null, since not every delegate builds every control. The state goes to
    // the pop-up's cell, and that is where importAllTracks() and the document import read it back.
    if (title) {
        title->setEnabled(on);
        title->setNeedsDisplay();
    }
    if (menu) {
        menu->cell().setEnabled(on);
        menu->setNeedsDisplay();
    }
}

/// The frame-rate pop-up's items: frames per second and whether the rate
/// is an NTSC one.
struct Rate {
    double fps;
    bool ntsc;
};
// The order is the order of the pop-up's items, and getFrameRate() uses the selected index
// directly in this table. Inserting a rate therefore shifts the preselected item below as well.
constexpr std::array<Rate, 13> kRates = {{{10.0, false},
                                          {15.0, false},
                                          {23.98, true},
                                          {24.0, false},
                                          {25.0, false},
                                          {29.97, true},
                                          {30.0, false},
                                          {50.0, false},
                                          {59.94, true},
                                          {60.0, false},
                                          {90.0, false},
                                          {100.0, false},
                                          {120.0, false}}};
// Index of 30.0 in kRates, counted from zero: 10, 15, 23.98, 24, 25, 29.97, 30.
constexpr int kThirtyFramesItem = 6;
/// The aspect-ratio pop-up's items.
constexpr std::array<double, 10> kAspects = {1.0, 0.91, 1.2, 1.07, 1.42, 2.0, 0.95, 1.9, 1.33, 1.5};

constexpr double kAccessoryWidth = 520;

std::unique_ptr<QVImportMediaDelegate>& sharedImportDelegate()
{
    static std::unique_ptr<QVImportMediaDelegate> instance;
    return instance;
}

std::unique_ptr<QVImportMediaAsDocumentDelegate>& sharedDocumentDelegate()
{
    static std::unique_ptr<QVImportMediaAsDocumentDelegate> instance;
    return instance;
}

/// The clips of the selected files that have a reader and open (null for
/// the others), in order.
std::vector<std::shared_ptr<FLClip>> openedClips(const std::vector<std::string>& files)
{
    // The result has one place per file, with null where opening failed, so positions still match
    // the selection.
    std::vector<std::shared_ptr<FLClip>> clips;
    for (const std::string& file : files) {
        const KWURL url{KWString(file)};
        std::shared_ptr<FLClip> clip;
        // A file counts only if it has a reader, opens with code 0 and really delivers a clip. The
        // reader is looked up first, so open() is not tried on files that nothing can read.
        if (FLMediaManager::getInstance().findReader(url, true) &&
            FLMediaManager::getInstance().open(url, clip, nullptr, true) == 0 && clip)
            clips.push_back(std::move(clip));
        else
            clips.push_back(nullptr);
    }
    return clips;
}

} // namespace importPanels

// --- Importing media --------------------------------------------------------------------------------

QVImportMediaDelegate* QVImportMediaDelegate::instanceWithOpenPanel(QVMediaOpenPanel* panel, std::uint32_t flags)
{
    // The order matters as it does for the reconnect delegate: the old one detaches itself from
    // its panel before the new one is made, and attaching the new one is left to the caller.
    auto& shared = importPanels::sharedImportDelegate();
    shared.reset();
    shared = std::make_unique<QVImportMediaDelegate>(panel, flags);
    return shared.get();
}

// For the derived delegate, which makes its own choice of controls. The other constructor would
// already have built the 360 checkbox and placed the sequences switch by the flags.
QVImportMediaDelegate::QVImportMediaDelegate(Plain, QVMediaOpenPanel* panel) { _panel = panel; }

QVImportMediaDelegate::QVImportMediaDelegate(QVMediaOpenPanel* panel, std::uint32_t flags)
{
    _panel = panel;
    // Footage-only wins when both flags are set. Without either flag the accessory gets all three
    // controls; audio-only drops the 360 checkbox and the sequences switch, footage-only drops the
    // audio pop-up. The dropped controls stay null, and the readers below treat null as an answer
    // of its own.
    const bool footageOnly = (flags & kFootageOnlyFlag) != 0;
    const bool audioOnly = !footageOnly && (flags & kAudioOnlyFlag) != 0;
    _kind = footageOnly ? "footage only" : audioOnly ? "audio only" : "all";
    makeImportControls(!footageOnly, !audioOnly);
    if (!audioOnly) {
        _sequencesSwitch = std::make_shared<WGButton>(ui::Rect(16, 56, 240, 20));
        _sequencesSwitch->setTitle(importPanels::text("Media Open Panel Sequences Switch"));
        _sequencesSwitch->setButtonType(WGButton::Type::checkBox);
        _accessoryView->addSubview(_sequencesSwitch);
    }
    // Every control waits for a selection.
    if (_checkbox360)
        _checkbox360->setEnabled(false);
    if (_sequencesSwitch)
        _sequencesSwitch->setEnabled(false);
    importPanels::enable(_audioTitle.get(), _audioTracks.get(), false);
    _guess360 = (flags & kGuess360Flag) != 0;
}

QVImportMediaDelegate::~QVImportMediaDelegate()
{
    if (_panel && _panel->delegate() == this)
        _panel->setDelegate(nullptr);
}

void QVImportMediaDelegate::makeImportControls(bool withAudio, bool with360)
{
    // The height of 86 leaves room for the sequences switch at 56, which the constructors add
    // themselves.
    _accessoryView = std::make_shared<ui::View>(ui::Rect(0, 0, importPanels::kAccessoryWidth, 86));
    if (with360) {
        _checkbox360 = std::make_shared<WGButton>(ui::Rect(16, 32, 240, 20));
        _checkbox360->setTitle(importPanels::text("Import Panel 360 Checkbox"));
        _checkbox360->setButtonType(WGButton::Type::checkBox);
        _accessoryView->addSubview(_checkbox360);
    }
    if (withAudio) {
        _audioTitle = importPanels::caption(ui::Rect(16, 6, 110, 20), importPanels::text("Import Panel Audio Tracks Title"));
        _audioTracks = importPanels::popUp(ui::Rect(128, 4, 220, 22),
                                           {importPanels::text("Import Panel Audio Tracks First"),
                                            importPanels::text("Import Panel Audio Tracks All")});
        _accessoryView->addSubview(_audioTitle);
        _accessoryView->addSubview(_audioTracks);
    }
}

bool QVImportMediaDelegate::importAllTracks() const
{
    // Taking just the first track is an explicit choice: the pop-up must exist, be enabled and
    // stand on item 0. A disabled pop-up means that the guess found no simple audio, or that
    // nothing was selected yet, and then all tracks are imported.
    return !_audioTracks || !_audioTracks->cell().isEnabled() || _audioTracks->indexOfSelectedItem() != 0;
}

bool QVImportMediaDelegate::shouldImportAs360() const
{
    // A tick on a disabled checkbox doesn't count, as with the sequences switch.
    return _checkbox360 && _checkbox360->isEnabled() && _checkbox360->state() == WGButton::kOnState;
}

void QVImportMediaDelegate::panelSelectionDidChange(QVMediaOpenPanel& panel)
{
    // The base class sets the sequences switch first; this applies to every kind of delegate, also
    // to one without the audio pop-up.
    QVMediaOpenPanelDelegate::panelSelectionDidChange(panel);
    if (!_audioTracks)
        return;
    applyGuesses(importPanels::openedClips(panel.filenames()));
}

void QVImportMediaDelegate::applyGuesses(const std::vector<std::shared_ptr<FLClip>>& clips)
{
    if (!_audioTracks)
        return;
    const QVImportGuesses::MediaGuess guess = QVImportGuesses::guessMedia(clips, _guess360);
    // Several tracks or more than two channels are imported whole.
    if (!guess.simpleAudio)
        _audioTracks->selectItemAtIndex(1);
    importPanels::enable(_audioTitle.get(), _audioTracks.get(), guess.simpleAudio);
    // The tick is set from the guess on every change of selection, so one made by hand lasts only
    // until the next file is clicked.
    if (_checkbox360) {
        _checkbox360->setEnabled(guess.hasPicture);
        _checkbox360->setState(guess.is360 ? WGButton::kOnState : WGButton::kOffState);
        _checkbox360->setNeedsDisplay();
    }
}

// --- Importing media as a document ----------------------------------------------------------------

QVImportMediaAsDocumentDelegate* QVImportMediaAsDocumentDelegate::instanceWithOpenPanel(QVMediaOpenPanel* panel,
                                                                                        std::uint32_t flags)
{
    auto& shared = importPanels::sharedDocumentDelegate();
    shared.reset();
    shared = std::make_unique<QVImportMediaAsDocumentDelegate>(panel, flags);
    return shared.get();
}

QVImportMediaAsDocumentDelegate::QVImportMediaAsDocumentDelegate(QVMediaOpenPanel* panel, std::uint32_t)
    : QVImportMediaDelegate(Plain{}, panel)
{
    // Has the audio pop-up but no 360 checkbox, so shouldImportAs360() answers false for a
    // document import. The flags are not used.
    _kind = "all as document";
    makeImportControls(true, false);
    // Makes room for three more rows at 58, 84 and 110. This has to happen before the view is
    // handed to the panel, which reads the height just once, when the view is set.
    _accessoryView->setFrame(ui::Rect(0, 0, importPanels::kAccessoryWidth, 160));
    _sequencesSwitch = std::make_shared<WGButton>(ui::Rect(16, 32, 240, 20));
    _sequencesSwitch->setTitle(importPanels::text("Media Open Panel Sequences Switch"));
    _sequencesSwitch->setButtonType(WGButton::Type::checkBox);
    _accessoryView->addSubview(_sequencesSwitch);
    std::vector<std::string> rates, aspects;
    // "%g" drops trailing zeros, so the items read "10", "23.98", "30". The titles are for
    // display; the values are taken from the tables by index.
    for (const importPanels::Rate& rate : importPanels::kRates)
        rates.push_back(KWString::ssprintf("%g", rate.fps).toUTF8());
    for (double aspect : importPanels::kAspects)
        aspects.push_back(KWString::ssprintf("%g", aspect).toUTF8());
    _frameRateTitle = importPanels::caption(ui::Rect(16, 60, 110, 20), importPanels::text("Import Panel Frame Rate Title"));
    _frameRate = importPanels::popUp(ui::Rect(128, 58, 120, 22), rates);
    _aspectTitle = importPanels::caption(ui::Rect(16, 86, 110, 20), importPanels::text("Import Panel Aspect Ratio Title"));
    _aspectRatio = importPanels::popUp(ui::Rect(128, 84, 120, 22), aspects);
    _fieldOrderTitle = importPanels::caption(ui::Rect(16, 112, 110, 20), importPanels::text("Import Panel Field Order Title"));
    _fieldOrder = importPanels::popUp(ui::Rect(128, 110, 160, 22),
                                      {importPanels::text("Import Panel Field Order None"),
                                       importPanels::text("Import Panel Field Order Upper"),
                                       importPanels::text("Import Panel Field Order Lower")});
    for (const auto& view :
         {std::static_pointer_cast<ui::View>(_frameRateTitle), std::static_pointer_cast<ui::View>(_frameRate),
          std::static_pointer_cast<ui::View>(_aspectTitle), std::static_pointer_cast<ui::View>(_aspectRatio),
          std::static_pointer_cast<ui::View>(_fieldOrderTitle), std::static_pointer_cast<ui::View>(_fieldOrder)})
        _accessoryView->addSubview(view);
    _sequencesSwitch->setEnabled(false);
    // All three stay off until a still is selected. The rate is preset nevertheless, so that the
    // pop-up shows 30 as soon as it is enabled.
    enableDocumentControls(false);
    importPanels::enable(_audioTitle.get(), _audioTracks.get(), false);
    _frameRate->selectItemAtIndex(importPanels::kThirtyFramesItem);
}

QVImportMediaAsDocumentDelegate::~QVImportMediaAsDocumentDelegate() = default;

void QVImportMediaAsDocumentDelegate::getFrameRate(double& rate, bool& ntsc) const
{
    // An index outside the table, such as -1 for no selection, falls back to 29.97 as an NTSC
    // rate. Item 2 gives 23.98 and NTSC, item 3 gives 24 and leaves ntsc alone.
    const int index = _frameRate ? _frameRate->indexOfSelectedItem() : -1;
    const importPanels::Rate chosen =
        index >= 0 && index < static_cast<int>(importPanels::kRates.size()) ? importPanels::kRates[static_cast<std::size_t>(index)]
                                                                            : importPanels::Rate{29.97, true};
    rate = chosen.fps;
    // The flag is only ever raised, never cleared, so the caller has to start with false, as
    // sequenceSettings() does.
    if (chosen.ntsc)
        ntsc = true;
}

double QVImportMediaAsDocumentDelegate::getPARFromPopup() const
{
    // Item 0 and any index out of range mean square pixels, 1.0; item 4 gives 1.42. The upper
    // bound 9 is the last index of kAspects and has to grow with the table.
    const int index = _aspectRatio ? _aspectRatio->indexOfSelectedItem() : 0;
    return index >= 1 && index <= 9 ? importPanels::kAspects[static_cast<std::size_t>(index)] : 1.0;
}

std::map<std::string, double> QVImportMediaAsDocumentDelegate::sequenceSettings() const
{
    double rate = 0;
    bool ntsc = false;
    getFrameRate(rate, ntsc);
    // Every setting travels as a number, the NTSC flag as 1 or 0 and the field order as the item's
    // index: 0 none, 1 upper, 2 lower. A pop-up without a selection reports -1, which is raised to
    // 0. The defaults with 30 frames give 30, 1.0, 0 and 0.
    return {{kNewDocumentFrameRate, rate},
            {kNewDocumentPAR, getPARFromPopup()},
            {kNewDocumentIsNTSC, ntsc ? 1.0 : 0.0},
            {kNewDocumentFieldOrder, static_cast<double>(std::max(0, _fieldOrder ? _fieldOrder->indexOfSelectedItem() : 0))}};
}

void QVImportMediaAsDocumentDelegate::enableDocumentControls(bool stills)
{
    importPanels::enable(_frameRateTitle.get(), _frameRate.get(), stills);
    importPanels::enable(_aspectTitle.get(), _aspectRatio.get(), stills);
    importPanels::enable(_fieldOrderTitle.get(), _fieldOrder.get(), stills);
}

void QVImportMediaAsDocumentDelegate::panelSelectionDidChange(QVMediaOpenPanel& panel)
{
    QVImportMediaDelegate::panelSelectionDidChange(panel);
    if (!_sequencesSwitch)
        return;
    // A movie brings its own rate, aspect and field order; a still or an
    // image sequence needs the user's.
    bool stills = false;
    // One still is enough to enable the controls, even among movies. Files without a reader don't
    // count, and an empty selection switches the controls off.
    for (const std::string& file : panel.filenames()) {
        const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(KWURL(KWString(file)), true);
        if (reader && !reader->isMovie()) {
            stills = true;
            break;
        }
    }
    enableDocumentControls(stills);
}

// --- Picking a layer ------------------------------------------------------------------------------------

namespace importPanels {

std::function<void(QVPickLayerPanel&)>& pickLayerRunHook()
{
    static std::function<void(QVPickLayerPanel&)> hook;
    return hook;
}

/// The panel the class's pickLayer has up, if any.
QVPickLayerPanel*& activePickLayerPanel()
{
    static QVPickLayerPanel* panel = nullptr;
    return panel;
}

} // namespace importPanels

void QVPickLayerPanel::setRunHook(std::function<void(QVPickLayerPanel&)> hook)
{
    importPanels::pickLayerRunHook() = std::move(hook);
}

bool QVPickLayerPanel::pickLayer(const FLClip& clip, std::int32_t defaultLayer, std::int32_t& retLayer)
{
    QVPickLayerPanel panel;
    // The active panel is published so that endPickLayerInPanel() can reach it from outside the
    // run. The previous pointer is put back afterwards rather than null, so that a pick started
    // inside another one leaves the outer panel reachable. The panel lives on this stack frame,
    // and the pointer must not outlast the call.
    QVPickLayerPanel*& active = importPanels::activePickLayerPanel();
    QVPickLayerPanel* outer = active;
    active = &panel;
    const bool picked = panel.pickLayerForClip(clip, defaultLayer, retLayer);
    active = outer;
    return picked;
}

QVPickLayerPanel::QVPickLayerPanel() = default;

QVPickLayerPanel::~QVPickLayerPanel()
{
    if (_panel) {
        _panel->willClose = nullptr;
        _panel->orderOut();
    }
}

bool QVPickLayerPanel::load()
{
    // The window itself is the mark for a finished load, so an attempt that failed for lack of an
    // application is made again next time.
    if (_panel)
        return true;
    ui::Application* app = ui::Application::shared();
    if (!app)
        return false;
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 360, 100));
    _layers = std::make_shared<WGPopUpButton>(ui::Rect(16, 16, 328, 22));
    _cancel = std::make_shared<WGButton>(ui::Rect(158, 62, 90, 24));
    _cancel->setTitle(importPanels::text("Pick Layer Cancel Button"));
    _ok = std::make_shared<WGButton>(ui::Rect(254, 62, 90, 24));
    _ok->setTitle(importPanels::text("Pick Layer OK Button"));
    content->addSubview(_layers);
    content->addSubview(_cancel);
    content->addSubview(_ok);
    QVPickLayerPanel* self = this;
    _ok->setAction([self](WGButton&) { self->loadLayerDoOK(); });
    _cancel->setAction([self](WGButton&) { self->loadLayerDoCancel(); });
    _panel = std::make_unique<ui::Window>(*app, ui::Rect(340, 260, 360, 100),
                                          ui::kTitledWindowMask | ui::kClosableWindowMask);
    _panel->setBackgroundColor(WGColor::windowBackgroundColor());
    _panel->setContentView(content);
    _panel->willClose = [self] { self->loadLayerDoCancel(); };
    return true;
}

bool QVPickLayerPanel::pickLayerForClip(const FLClip& clip, std::int32_t defaultLayer, std::int32_t& retLayer)
{
    // Set first, so that the caller finds 0 after a failure or a cancel. The return value is what
    // tells these from a picked item whose tag is 0.
    retLayer = 0;
    if (!load()) {
        rt::Log::error("Unable to load QVPickLayer nib");
        return false;
    }
    _layers->removeAllItems();
    // If no item carries the default layer's tag, the first item is selected.
    int selected = 0;
    for (const QVImportGuesses::LayerItem& item : QVImportGuesses::pickLayerMenu(
             clip, importPanels::text("Pick Layer Merged Layers"), importPanels::text("Pick Layer All Layers"))) {
        if (item.separator) {
            _layers->addMenuItem(ui::MenuItem::separator());
            continue;
        }
        auto entry = std::make_shared<ui::MenuItem>(item.title, "");
        entry->setTag(item.tag);
        // Taken before the item is added, the number of items is the index it is about to get.
        // Separators count too: with one layer and one separator in the menu, the next entry has
        // index 2.
        if (item.tag == defaultLayer)
            selected = _layers->numberOfItems();
        _layers->addMenuItem(entry);
    }
    _layers->selectItemAtIndex(selected);
    _panel->setTitle(clip.getShortName().toUTF8() + " : " + importPanels::text("Pick Layer Title"));
    if (ui::Application* app = ui::Application::shared()) {
        // The window is moved on every run, because the pointer may be on another screen than last
        // time.
        const ui::Backend& backend = app->backend();
        _panel->setFrame(frameAtPointer(backend.pointerLocation(), _panel->frame().size, backend.screens()));
    }
    // Posted ahead of the blocking run for the same reason as in announceRun(), but this hook
    // receives the panel itself and can choose a layer before it presses OK.
    if (rt::MainLoop* loop = rt::MainLoop::main(); loop && importPanels::pickLayerRunHook()) {
        QVPickLayerPanel* self = this;
        loop->post([self] {
            if (const auto& hook = importPanels::pickLayerRunHook())
                hook(*self);
        });
    }
    const int code = QVRunModalWindow(_panel.get(), _running);
    // Only loadLayerDoOK() ends the run with 1; Cancel and the close button use 0.
    if (code != 1)
        return false;
    const ui::MenuItem* chosen = _layers->itemAtIndex(_layers->indexOfSelectedItem());
    // The answer is the item's tag, not its position, since separators and the entries for merged
    // or all layers shift the positions.
    retLayer = chosen ? static_cast<std::int32_t>(chosen->tag()) : 0;
    return true;
}

ui::Rect QVPickLayerPanel::frameAtPointer(ui::Point pointer, ui::Size size, const std::vector<ui::Screen>& screens)
{
    // Centres the panel on the pointer, then pushes it into the visible part of that screen. With
    // a panel of 360 by 100 and a visible area from 0 to 1920, a pointer at x 1900 gives 1720,
    // which is pulled back to 1560; a pointer at x 10 gives -170, which is raised to 0. Without
    // any screen the centred frame is returned as it is.
    ui::Rect frame(pointer.x - size.width / 2, pointer.y - size.height / 2, size.width, size.height);
    if (screens.empty())
        return frame;
    // The first screen serves when no screen contains the pointer. The test uses the whole screen
    // frame, not the visible one, so a pointer in a reserved strip at the edge still finds its own
    // screen.
    const ui::Screen* under = &screens.front();
    for (const ui::Screen& screen : screens)
        if (screen.frame.contains(pointer)) {
            under = &screen;
            break;
        }
    const ui::Rect& visible = under->visibleFrame;
    // Past the right or bottom edge first, so that a panel larger than the
    // screen keeps its top left corner on it.
    double x = std::min(frame.minX(), visible.maxX() - size.width);
    double y = std::min(frame.minY(), visible.maxY() - size.height);
    x = std::max(x, visible.minX());
    y = std::max(y, visible.minY());
    return ui::Rect(x, y, size.width, size.height);
}

void QVPickLayerPanel::loadLayerDoOK()
{
    if (_running)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(1);
}

void QVPickLayerPanel::loadLayerDoCancel()
{
    if (_running)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(0);
}

// --- The import panels in the window -------------------------------------------------------------------

namespace importPanels {

// The import side has its own browser and alert, separate from those of the missing-footage
// dialogs, so that neither changes the other's delegate, accessory or current folder.
struct WindowPanels {
    bool installed = false;
    std::unique_ptr<QVMediaOpenPanel> openPanel;
    std::unique_ptr<QVImportFileAlert> alert;
};

WindowPanels& windowPanels()
{
    static WindowPanels* panels = new WindowPanels(); // lives until the process ends
    return *panels;
}

// Turns the pair of return value and out parameter into one optional: no value means cancelled or
// no window, while 0 is a valid tag.
std::optional<std::int32_t> pickLayerInPanel(const FLClip& clip, std::int32_t defaultLayer)
{
    std::int32_t tag = 0;
    if (!QVPickLayerPanel::pickLayer(clip, defaultLayer, tag))
        return std::nullopt;
    return tag;
}

void endPickLayerInPanel(bool ok)
{
    // Does nothing when no pick is in progress; the panel's own handlers also ignore the call
    // unless its run is going.
    if (QVPickLayerPanel* panel = activePickLayerPanel()) {
        if (ok)
            panel->loadLayerDoOK();
        else
            panel->loadLayerDoCancel();
    }
}

void showImportFailuresInAlert(const std::vector<std::string>& names)
{
    WindowPanels& panels = windowPanels();
    if (!panels.alert)
        panels.alert = std::make_unique<QVImportFileAlert>();
    panels.alert->openWithFilenames(names);
}

/// The shared panel set up for one import, in the remembered folder (the
/// home folder when there is none or it is gone).
QVMediaOpenPanel& preparedPanel(const QVImportOpenPanel& request, QVMediaOpenPanelDelegate& delegate,
                                std::shared_ptr<ui::View> accessory)
{
    // The panel is dereferenced without a test, so sharedOpenPanel() has to be called before. The
    // delegate is attached ahead of the folder, because listing the folder asks it which entries
    // to enable.
    QVMediaOpenPanel& panel = *windowPanels().openPanel;
    panel.setDelegate(&delegate);
    panel.setTitle(request.title);
    panel.setAccessoryView(std::move(accessory));
    struct stat info{};
    if (!request.directory.empty() && ::stat(request.directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        panel.setDirectory(request.directory);
    } else if (panel.directory().empty()) {
        const char* home = std::getenv("HOME");
        panel.setDirectory(home && *home ? home : "/");
    }
    panel.validateVisibleColumns();
    // A new delegate starts with its controls off, while the reused panel may still have a
    // selection from the last import if the folder did not change. Telling it once brings both in
    // line; validation comes first so that rows the new delegate refuses have already left the
    // selection.
    delegate.panelSelectionDidChange(panel);
    return panel;
}

/// The chosen files after Open: the selection when it holds the chosen file
/// (several may be selected), else the chosen file alone.
std::vector<std::string> chosenFiles(const QVMediaOpenPanel& panel)
{
    // Open acts on one row, but the list may have several selected. With a.mov and b.mov selected
    // and a.mov chosen, both are imported; a chosen file outside the selection is imported alone.
    std::vector<std::string> files = panel.filenames();
    if (std::find(files.begin(), files.end(), panel.url()) == files.end())
        files = {panel.url()};
    return files;
}

QVMediaOpenPanel& sharedOpenPanel()
{
    WindowPanels& panels = windowPanels();
    if (!panels.openPanel)
        panels.openPanel = std::make_unique<QVMediaOpenPanel>();
    return *panels.openPanel;
}

} // namespace importPanels

void QVImportMediaWindowPanels::install(bool on)
{
    importPanels::WindowPanels& panels = importPanels::windowPanels();
    // The hooks are taken as a copy, changed and written back at the end, so those that belong to
    // others survive.
    QVDocumentImportHooks hooks = QVDocument::getImportHooks();
    panels.installed = on;
    if (on) {
        hooks.runOpenPanel = &QVImportMediaWindowPanels::runImportPanel;
        hooks.runImportAsDocumentPanel = &QVImportMediaWindowPanels::runImportAsDocumentPanel;
        hooks.showImportFailures = &importPanels::showImportFailuresInAlert;
        QVImportGuesses::LayerPicker picker;
        picker.pick = &importPanels::pickLayerInPanel;
        picker.end = &importPanels::endPickLayerInPanel;
        QVImportGuesses::setLayerPicker(std::move(picker));
    } else {
        // Each hook is cleared only if it still points here; one that someone else installed later
        // is left in place.
        if (hooks.runOpenPanel == &QVImportMediaWindowPanels::runImportPanel)
            hooks.runOpenPanel = nullptr;
        if (hooks.runImportAsDocumentPanel == &QVImportMediaWindowPanels::runImportAsDocumentPanel)
            hooks.runImportAsDocumentPanel = nullptr;
        if (hooks.showImportFailures == &importPanels::showImportFailuresInAlert)
            hooks.showImportFailures = nullptr;
        panels.alert.reset();
        QVImportGuesses::setLayerPicker({});
        // The delegates go before the panel, since their destructors ask it for its current
        // delegate. Resetting the panel first would leave them with a dangling pointer.
        if (panels.openPanel)
            panels.openPanel->setDelegate(nullptr);
        importPanels::sharedImportDelegate().reset();
        importPanels::sharedDocumentDelegate().reset();
        panels.openPanel.reset();
    }
    QVDocument::setImportHooks(hooks);
}

bool QVImportMediaWindowPanels::isInstalled() { return importPanels::windowPanels().installed; }

QVMediaOpenPanel* QVImportMediaWindowPanels::openPanel() { return importPanels::windowPanels().openPanel.get(); }

QVImportFileAlert* QVImportMediaWindowPanels::importAlert() { return importPanels::windowPanels().alert.get(); }

QVImportOpenPanelResult QVImportMediaWindowPanels::runImportPanel(const QVImportOpenPanel& request)
{
    QVImportOpenPanelResult result;
    QVMediaOpenPanel& shared = importPanels::sharedOpenPanel();
    // A new delegate for each run, so the accessory fits this request's flags and no tick from the
    // last import is carried over. It lives on in its shared holder after the run, which is why
    // its controls can still be read below.
    QVImportMediaDelegate* delegate = QVImportMediaDelegate::instanceWithOpenPanel(&shared, request.flags);
    QVMediaOpenPanel& panel = importPanels::preparedPanel(request, *delegate, delegate->view());
    // Recorded before the run as well, so that the caller gets a folder to remember even if there
    // is no window.
    result.finalDirectory = panel.directory();
    if (!panel.window())
        return result; // no window: cancelled
    const int code = panel.runModal("import");
    // Read again because the user may have moved to another folder; the new one is reported after
    // a cancel too.
    result.finalDirectory = panel.directory();
    if (code != QVMediaOpenPanel::kOpenCode || panel.url().empty())
        return result;
    result.ok = true;
    // The controls are read only after a successful Open, while selection and enabled states are
    // still those the user saw.
    result.paths = importPanels::chosenFiles(panel);
    result.doSequenceSearch = delegate->doSequenceSearch();
    result.importAllTracks = delegate->importAllTracks();
    result.shouldImportAs360 = delegate->shouldImportAs360();
    return result;
}

QVImportOpenPanelResult QVImportMediaWindowPanels::runImportAsDocumentPanel(const QVImportOpenPanel& request)
{
    QVImportOpenPanelResult result;
    QVMediaOpenPanel& shared = importPanels::sharedOpenPanel();
    QVImportMediaAsDocumentDelegate* delegate =
        QVImportMediaAsDocumentDelegate::instanceWithOpenPanel(&shared, request.flags);
    QVMediaOpenPanel& panel = importPanels::preparedPanel(request, *delegate, delegate->view());
    result.finalDirectory = panel.directory();
    if (!panel.window())
        return result;
    const int code = panel.runModal("import as document");
    result.finalDirectory = panel.directory();
    if (code != QVMediaOpenPanel::kOpenCode || panel.url().empty())
        return result;
    result.ok = true;
    // A document is made from one file, so the chosen file is taken alone even if more are
    // selected.
    result.paths = {panel.url()};
    result.doSequenceSearch = delegate->doSequenceSearch();
    result.importAllTracks = delegate->importAllTracks();
    result.shouldImportAs360 = delegate->shouldImportAs360();
    // The new document's format is asked for only for a still or a
    // sequence: the controls are enabled exactly then.
    if (WGPopUpButton* rates = delegate->frameRatePopUp(); rates && rates->cell().isEnabled())
        result.documentSettings = delegate->sequenceSettings();
    return result;
}
