/*
 * Runs the library's top pane, a fixed table of categories with folder rows beneath them, and
 * turns clicks into the module's top entry, view filter and selection. Rows hold paths rather than
 * entries, so an action resolves its folder again from the module's root. An all-items row shows a
 * flattened folder built from copies of the leaves below that pass the filter. The controller also
 * renames folders in place, from a slow second click through the field editor to the move on disk,
 * and picks the category for dropped objects.
 */
#include <Talvex/UI/QVLibraryTopPaneController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVDeferredLoadLibEntry.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/UI/QVDrovenelAdditions.h>
#include <Talvex/UI/QVLibraryBrowser.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <runtime/FileSystem.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

// --- Rows ----------------------------------------------------------------------------

QVLibraryTopPaneEntry::QVLibraryTopPaneEntry(const std::string& name, const std::string& path,
                                             const std::string& iconName, const KWUUID& include1,
                                             const KWUUID& include2, const KWUUID& exclude,
                                             QVLibraryTopPaneEntry* parent)
    : _name(name), _path(path), _iconName(iconName), _includeType1(include1), _includeType2(include2),
      _excludeType(exclude), _parent(parent)
{
}

std::string QVLibraryTopPaneEntry::getDisplayName() const
{
    // Built-in rows carry a localization key as their name and are translated on each call; other
    // rows show the name as it is.
    return _isDefaultItem ? QVLocalizedString(_name).toUTF8() : _name;
}

void QVLibraryTopPaneEntry::setTypes(const KWUUID& include1, const KWUUID& include2, const KWUUID& exclude)
{
    _includeType1 = include1;
    _includeType2 = include2;
    _excludeType = exclude;
}

QVLibraryTopPaneEntry* QVLibraryTopPaneEntry::getDescendant(std::size_t index) const
{
    // An index past the end gives null, so a remembered index can be passed without a check of its
    // own.
    return index < _descendants.size() ? _descendants[index].get() : nullptr;
}

QVLibraryTopPaneEntry* QVLibraryTopPaneEntry::findDescendant(const std::string& name, int& index) const
{
    for (std::size_t i = 0; i < _descendants.size(); ++i)
        if (_descendants[i]->getName() == name) {
            index = static_cast<int>(i);
            return _descendants[i].get();
        }
    // Without a match the index is overwritten too, so the caller's earlier value does not
    // survive.
    index = -1;
    return nullptr;
}

QVLibraryEntry* QVLibraryTopPaneEntry::getLibraryEntryFromRoot(QVLibraryEntry* root) const
{
    // No entry pointer is kept in the row: the path is resolved on each call, and callers must
    // expect null when nothing is found.
    return QVLibraryModuleBase::getEntryForPath(std::optional<std::string>(_path), root, false);
}

// Rebuilds the rows from a folder: first the all-items row, unless the filter's first type is
// fonts, music or photos, then one row per open subfolder. The earlier rows are destroyed, so
// pointers to them must not be used afterwards. A null folder leaves the list empty.
void QVLibraryTopPaneEntry::createDescendants(QVLibraryEntry* folder, QVLibraryEntryFilter* filter)
{
    _descendants.clear();
    if (!folder)
        return;
    const KWUUID& type = filter ? filter->getIncludeType1() : KWUUID();
    if (type != QVLibraryModule::kFontItemType && type != QVLibraryModule::kMusicItemType &&
        type != QVLibraryModule::kPhotoItemType) {
        // Comes before the count, so that the total in the row's name is taken from the folder as
        // just read.
        folder->forceReadOfContents();
        const std::size_t n = QVLibraryTopPaneController::allDirectoryItems(*folder, filter);
        const std::string format = QVLocalizedString("Library All Folder").toUTF8();
        // The total is put in by text replacement, so a translation without "%d" is used as it
        // stands: with n = 12, "All (%d)" becomes "All (12)".
        std::string name = format;
        const auto at = format.find("%d");
        if (at != std::string::npos)
            name = format.substr(0, at) + std::to_string(n) + format.substr(at + 2);
        // The row's path is the folder's own, so resolving it yields the folder whose tree is to
        // be flattened.
        auto all = std::make_unique<QVLibraryTopPaneEntry>(name, folder->getAbsolutePath(false, 0).value_or(""), "",
                                                           _includeType1, _includeType2, _excludeType, this);
        all->setIsAllItem(true);
        _descendants.push_back(std::move(all));
    }
    // The media groups have to be there before the loop below, which takes its count once.
    if (auto* deferred = dynamic_cast<QVDeferredLoadLibEntry*>(folder))
        deferred->loadMediaGroups();
    const std::size_t count = folder->numberOfDescendants(filter);
    for (std::size_t i = 0; i < count; ++i) {
        QVLibraryEntry* child = folder->getDescendant(i, filter);
        // Skipped children leave no gap, and the all-items row may come first, so a row's index is
        // not the child's index in the folder.
        if (!child || child->isLeaf() || child->getIsFullyBlocked())
            continue;
        auto row = std::make_unique<QVLibraryTopPaneEntry>(child->getDisplayName(),
                                                           child->getAbsolutePath(false, 0).value_or(""), "",
                                                           _includeType1, _includeType2, _excludeType, this);
        const std::uint32_t flags = child->getFlags();
        // True when at least one bit of 0x4020 is set and no bit of 0x840 is: flags 0x20 give
        // true, while 0x60 gives false because 0x40 belongs to the second mask.
        row->setIsInUserDir((flags & 0x4020) && !(flags & 0x840));
        _descendants.push_back(std::move(row));
    }
}

// --- Controller ----------------------------------------------------------------------

const std::vector<QVLibraryTopPaneController::DefaultCategory>& QVLibraryTopPaneController::defaultTopEntries()
{
    using M = QVLibraryModule;
    // The order here is the order of the categories in the pane. A null first type places no
    // restriction, so the last three categories take an object of any kind and are passed over
    // when findBestCategory looks for the closest type.
    static const std::vector<DefaultCategory> table = {
        {"Library Top Pane Behaviors", "Behaviors.localized", "M_Library_Behavior_Icon", M::kBehaviorType, {}, {}},
        {"Library Top Pane Filters", "Filters.localized", "M_Library_Filter_Icon", M::kFilterType, {}, {}},
        {"Library Top Pane Generators", "Generators.localized", "M_Library_Generator_Icon", M::kImageGeneratorType,
         M::kTextGeneratorParentType, {}},
        {"Library Top Pane Particle Emitters", "Particle Emitters.localized", "M_Library_Emitter_Icon",
         M::kParticleEmitterType, {}, {}},
        {"Library Top Pane Replicators", "Replicators.localized", "M_Library_Replicator_Icon", M::kReplicatorType, {},
         {}},
        {"Library Top Pane Shapes", "Shapes.localized", "M_Library_Shape_Icon", M::kShapeType, {}, {}},
        {"Library Top Pane Gradients", "Gradients.localized", "M_Library_Gradient_Icon", M::kGradientType, {}, {}},
        {"Library Top Pane Fonts", "System Fonts.localized", "M_Library_Font_Icon", M::kFontItemType, {}, {}},
        {"Library Top Pane Text Styles", "Text Styles.localized", "M_Library_TextStyle_Icon", M::kTextStyleType, {},
         {}},
        {"Library Top Pane Shape Styles", "Shape Styles.localized", "M_Library_ShapeStyle_Icon", M::kShapeStyleType,
         {}, {}},
        {"Library Top Pane Materials", "Materials.localized", "M_Library_Material_Icon", M::kMaterialType, {}, {}},
        {"Library Top Pane Music", "Music.localized", "M_Library_Music_Icon", M::kMusicItemType, {}, {}},
        {"Library Top Pane Photos", "Photos.localized", "M_Library_Image_Icon", M::kPhotoItemType, {}, {}},
        {"Library Top Pane Content", "Content.localized", "M_Library_ContentFolder_Icon", {}, {}, {}},
        {"Library Top Pane Favorites", "Favorites.localized", "M_Library_FavoritesFolder_Icon", {}, {}, {}},
        {"Library Top Pane Favorites Menu", "Favorites Menu.localized", "M_Library_FavoritesMenu_Icon", {}, {}, {}},
    };
    return table;
}

QVLibraryTopPaneController::QVLibraryTopPaneController(QVLibraryModule& module) : _controller(module)
{
    for (const auto& row : defaultTopEntries()) {
        int index = -1;
        // A row already under this key is updated in place, so a key never yields two rows.
        QVLibraryTopPaneEntry* existing = findTopPaneEntry(row.nameKey, index);
        if (existing) {
            existing->setPath(row.path);
            existing->setIconName(row.icon);
            existing->setTypes(row.include1, row.include2, row.exclude);
        } else {
            auto made = std::make_unique<QVLibraryTopPaneEntry>(row.nameKey, row.path, row.icon, row.include1,
                                                                row.include2, row.exclude, nullptr);
            existing = made.get();
            _entries.push_back(std::move(made));
        }
        existing->setIsDefaultItem(true);
    }
    // The categories as built, for whoever looks at the settings.
    rt::PropertyList::Array rows;
    for (const auto& entry : _entries) {
        rt::PropertyList::Dictionary row;
        row["name"] = rt::PropertyList(entry->getName());
        row["path"] = rt::PropertyList(entry->getPath());
        row["iconName"] = rt::PropertyList(entry->getIconName());
        // Splits an id into its four words under separate keys: stem "includeType_" with suffix
        // "1" gives includeType_a1 to includeType_d1. The unsigned words are widened to 64 bits,
        // so a value above 0x7fffffff stays positive.
        const auto words = [&row](const KWUUID& id, const std::string& stem, const std::string& suffix) {
            const std::uint32_t w[4] = {id.w0, id.w1, id.w2, id.w3};
            const char* letters[4] = {"a", "b", "c", "d"};
            for (int i = 0; i < 4; ++i)
                row[stem + letters[i] + suffix] = rt::PropertyList(static_cast<std::int64_t>(w[i]));
        };
        words(entry->getIncludeType1(), "includeType_", "1");
        words(entry->getIncludeType2(), "includeType_", "2");
        words(entry->getExcludeType(), "excludeType_", "");
        rows.emplace_back(std::move(row));
    }
    _controller.defaults().setObject(kTopPaneEntriesKey, rt::PropertyList(std::move(rows)));
    _stringAttributes.lineBreak = ui::LineBreak::truncateMiddle;
    _stringAttributes.minimumLineHeight = 17;
}

QVLibraryTopPaneEntry* QVLibraryTopPaneController::getCategory(std::size_t index) const
{
    return index < _entries.size() ? _entries[index].get() : nullptr;
}

// Compares the stored names, so a built-in row is found by its localization key and not by the
// text the user sees.
QVLibraryTopPaneEntry* QVLibraryTopPaneController::findTopPaneEntry(const std::string& name, int& index) const
{
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i]->getName() == name) {
            index = static_cast<int>(i);
            return _entries[i].get();
        }
    index = -1;
    return nullptr;
}

void QVLibraryTopPaneController::refreshDescendants()
{
    // The rows are new: an all-items folder is made again from them.
    _shownAllDirectory.reset();
    _shownAllDirectoryCategory = nullptr;
    QVLibraryEntryFilter& filter = _controller.getViewFilter();
    // The view filter is the module's own and is lent to each category in turn below. Its types
    // are copied by value here and put back after the loop, so that the list on show keeps its
    // filter.
    const KWUUID saved[3] = {filter.getIncludeType1(), filter.getIncludeType2(), filter.getExcludeType()};
    for (const auto& row : _entries) {
        row->freeDescendants();
        filter.setIncludeType1(row->getIncludeType1());
        filter.setIncludeType2(row->getIncludeType2());
        filter.setExcludeType(row->getExcludeType());
        QVLibraryEntry* folder = row->getLibraryEntryFromRoot(_controller.getRootEntry());
        // A category whose folder is not found lists the root's folders instead, still under the
        // category's types. In categoryClicked a missing folder leaves the category without rows.
        row->createDescendants(folder ? folder : _controller.getRootEntry(), &filter);
    }
    filter.setIncludeType1(saved[0]);
    filter.setIncludeType2(saved[1]);
    filter.setExcludeType(saved[2]);
}

// Adds a row for a folder, named after the last part of its path: "/a/b//" loses its trailing
// slashes and gives the name "b" with the path "/a/b". The row gets no types, so it does not
// restrict what may be dropped on it.
void QVLibraryTopPaneController::addTopPaneEntry(const std::string& absolutePath)
{
    std::string path = absolutePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto row = std::make_unique<QVLibraryTopPaneEntry>(name, path, std::string(), KWUUID(), KWUUID(), KWUUID(), nullptr);
    // An empty root matches nothing; without that test an unset root would be a prefix of every
    // path.
    auto begins = [&](const std::string& prefix) {
        return !prefix.empty() && path.size() >= prefix.size() &&
               QVLibraryText::equalsIgnoringCase(std::string_view(path).substr(0, prefix.size()), prefix);
    };
    row->setIsInUserDir(begins(QVLibraryEntry::kUserRootPath) || begins(QVLibraryEntry::kPreTollanUserRootPath));
    _entries.push_back(std::move(row));
}

// Shows the all-items folder of a category in one step. Null means nothing was changed: the
// category is already current, does not belong to this pane, has no all-items row or its folder is
// not found. These tests come before the first change of state, so a refused switch leaves a
// rename under way alone. The result is the source folder, not the flattened one.
QVLibraryEntry* QVLibraryTopPaneController::switchToCategory(QVLibraryTopPaneEntry& category, QVLibraryBrowser* browser)
{
    if (&category == _selected ||
        std::none_of(_entries.begin(), _entries.end(), [&](const auto& e) { return e.get() == &category; }))
        return nullptr;
    long all = -1;
    for (std::size_t i = 0; i < category.numberOfDescendants() && all < 0; ++i)
        if (category.getDescendant(i)->getIsAllItem())
            all = static_cast<long>(i);
    if (all < 0)
        return nullptr;
    QVLibraryEntry* folder =
        category.getDescendant(static_cast<std::size_t>(all))->getLibraryEntryFromRoot(_controller.getRootEntry());
    if (!folder)
        return nullptr;
    textDidEndEditing();
    // A timer left running would open an edit by row number among the new category's rows, so it
    // is called off and the remembered rows are forgotten.
    cancelPendingEdit();
    _lastHitCell = _hitCell = _hitRow = -1;
    QVLibraryEntryFilter& filter = _controller.getViewFilter();
    filter.setIncludeType1(category.getIncludeType1());
    filter.setIncludeType2(category.getIncludeType2());
    filter.setExcludeType(category.getExcludeType());
    QVLibraryEntry::Ref items = createAllDirectory(*folder, nullptr, &filter);
    // This member is a weak reference and does not keep the folder alive; the local one does so
    // until the module has been given it.
    _shownAllDirectory = items;
    _shownAllDirectoryCategory = &category;
    _controller.setAllDirectory(items);
    _controller.setTopEntry(items.get());
    _controller.sortList();
    _controller.deselectAll();
    _controller.refreshList();
    _controller.updatePathPopup();
    _controller.setPreviewedEntry(nullptr);
    category.setSelectedDescendant(static_cast<std::uint32_t>(all));
    _selected = &category;
    if (browser)
        browser->loadColumns();
    return folder;
}

// Makes the category current and points the module at its folder, with the category's types in the
// view filter. The folder rows are left to the caller, which rebuilds them afterwards as
// categoryClicked does. The loaded flag carries the result of the folder's deferred load and stays
// false for other folders. When the folder is not found the top entry becomes null and null is
// returned.
QVLibraryEntry* QVLibraryTopPaneController::enterCategory(QVLibraryTopPaneEntry& category, bool keepTopOnFirstLoad,
                                                          bool& loaded)
{
    // The rows of another category: no second click on them yet.
    textDidEndEditing();
    cancelPendingEdit();
    _lastHitCell = _hitCell = _hitRow = -1;
    // Taken before the top entry changes, while the module still shows the folder that the state
    // belongs to.
    _controller.snapshotViewState();
    _controller.setPreviewedEntry(nullptr);
    _controller.setAllDirectory(nullptr);
    _selected = &category;
    QVLibraryEntryFilter& filter = _controller.getViewFilter();
    filter.setIncludeType1(category.getIncludeType1());
    filter.setIncludeType2(category.getIncludeType2());
    filter.setExcludeType(category.getExcludeType());
    QVLibraryEntry* folder = category.getLibraryEntryFromRoot(_controller.getRootEntry());
    loaded = false;
    if (auto* deferred = dynamic_cast<QVDeferredLoadLibEntry*>(folder))
        loaded = deferred->doDeferredLoad();
    // A media library that starts loading now fills the category later:
    // the list stays on the folder it showed until then.
    if (!keepTopOnFirstLoad || !loaded)
        _controller.setTopEntry(folder);
    _controller.deselectAll();
    _controller.sortList();
    _controller.refreshList();
    _controller.updatePathPopup();
    // The music category's list shows the artist and album columns.
    _controller.updateTunevaultColumns();
    return folder;
}

// Shows the folder of one row of the current category; without a current category, or with a row
// out of range, nothing changes.
void QVLibraryTopPaneController::selectRow(std::size_t row)
{
    if (!_selected)
        return;
    QVLibraryTopPaneEntry* item = _selected->getDescendant(row);
    if (!item)
        return;
    _controller.snapshotViewState();
    _controller.setPreviewedEntry(nullptr);
    // Cleared before switchToAllDir, whose test for an already shown folder then fails, so
    // choosing the all-items row here builds the flattened list anew.
    _controller.setAllDirectory(nullptr);
    if (item->getIsAllItem()) {
        switchToAllDir();
    } else {
        _controller.setTopEntryByPath(item->getPath(), false);
    }
    // Kept in the category itself, so that a later click on the category opens the same row again.
    _selected->setSelectedDescendant(static_cast<std::uint32_t>(row));
    _controller.deselectAll();
    _controller.refreshList();
    _controller.updatePathPopup();
}

// Shows the current category's all-items folder, building it anew unless it is the one on show.
// The row is remembered only at the end, once the folder has been resolved and the list filled.
void QVLibraryTopPaneController::switchToAllDir()
{
    if (!_selected)
        return;
    std::size_t index = 0;
    while (index < _selected->numberOfDescendants() && !_selected->getDescendant(index)->getIsAllItem())
        ++index;
    // Categories without an all-items row, such as fonts, music and photos, end here unchanged.
    if (index == _selected->numberOfDescendants())
        return;
    // Already shown: the category's all-items row selected and its folder
    // the one shown.
    const std::size_t current = _selected->getSelectedDescendant();
    // Locked before the comparison, so a folder that is gone gives null rather than an old address
    // that a newer folder might share.
    const QVLibraryEntry::Ref shown = _shownAllDirectory.lock();
    if (current < _selected->numberOfDescendants() && _selected->getDescendant(current)->getIsAllItem() && shown &&
        _shownAllDirectoryCategory == _selected && shown.get() == _controller.getAllDirectory() &&
        shown.get() == _controller.getTopEntry())
        return;
    QVLibraryEntry* folder = _selected->getDescendant(index)->getLibraryEntryFromRoot(_controller.getRootEntry());
    if (!folder)
        return;
    // The types are set before the flattened folder is built, because createAllDirectory copies
    // them from this filter.
    QVLibraryEntryFilter& filter = _controller.getViewFilter();
    filter.setIncludeType1(_selected->getIncludeType1());
    filter.setIncludeType2(_selected->getIncludeType2());
    filter.setExcludeType(_selected->getExcludeType());
    auto all = createAllDirectory(*folder, nullptr, &filter);
    _shownAllDirectory = all;
    _shownAllDirectoryCategory = _selected;
    _controller.setAllDirectory(all);
    _controller.setTopEntry(all.get());
    _controller.sortList();
    _controller.refreshList();
    _controller.updatePathPopup();
    _controller.setPreviewedEntry(nullptr);
    _selected->setSelectedDescendant(static_cast<std::uint32_t>(index));
}

// Collects copies of the leaves below the source, at any depth, into one flat folder. The outer
// call passes a null target and gets the new folder back; the recursive calls add to that folder
// and return null. A source with a leaf a, then a subfolder holding b and c, gives a, b, c.
QVLibraryEntry::Ref QVLibraryTopPaneController::createAllDirectory(QVLibraryEntry& source, QVLibraryEntry* target,
                                                                   QVLibraryEntryFilter* filter)
{
    QVLibraryEntry::Ref made;
    QVLibraryEntryFilter own;
    if (!target) {
        auto folder = std::make_shared<QVFileSystemLibEntry>(nullptr, std::string(), QVLibraryEntry::kFolder);
        folder->setGetDescendants(false);
        made = folder;
        target = made.get();
        // The walk uses a filter of its own that takes just the three types from the caller's. It
        // lives in the outermost call, which outlasts the recursion it is handed down to.
        if (filter)
            own = QVLibraryEntryFilter(0, filter->getIncludeType1(), filter->getIncludeType2(),
                                       filter->getExcludeType(), "", "");
        filter = &own;
    }
    const std::size_t count = source.numberOfDescendants(filter);
    for (std::size_t i = 0; i < count; ++i) {
        QVLibraryEntry* child = source.getDescendant(i, filter);
        if (!child)
            continue;
        if (!child->isLeaf()) {
            createAllDirectory(*child, target, filter);
            continue;
        }
        QVLibraryEntry::Ref copy = child->copy();
        // Leaves from different folders can share a file name, so the full path becomes the copy's
        // name: x/a and y/a stay distinct. The path is asked of the child, which has its place in
        // the tree, and its plain name is kept as the last path component.
        copy->setName(child->getAbsolutePath(false, 0).value_or(child->getName()));
        copy->setLastPathComponent(child->getName());
        copy->setDisplayName(child->getDisplayName());
        target->addDescendant(copy);
        copy->setCloneOf(child);
    }
    return made;
}

// Counts the leaves by the same walk as createAllDirectory, but without copying. Three leaves
// beside a subfolder of two give 5; an empty subfolder adds 0, as folders themselves are not
// counted.
std::size_t QVLibraryTopPaneController::allDirectoryItems(QVLibraryEntry& source, QVLibraryEntryFilter* filter)
{
    std::size_t total = 0;
    const std::size_t count = source.numberOfDescendants(filter);
    for (std::size_t i = 0; i < count; ++i) {
        QVLibraryEntry* child = source.getDescendant(i, filter);
        if (!child)
            continue;
        total += child->isLeaf() ? 1 : allDirectoryItems(*child, filter);
    }
    return total;
}

// Renames a row's folder in memory and on disk, or changes neither. The entry takes the new name
// before the move because the destination path is derived from it; when there is no such path or
// the move fails, the names and the row's path are put back.
bool QVLibraryTopPaneController::renameRow(QVLibraryTopPaneEntry& row, const std::string& name)
{
    // One visible file name: never empty, blank, hidden or a path.
    if (!isValidFilename(name) || name.empty() || name[0] == '.' ||
        name.find_first_not_of(" \t") == std::string::npos)
        return false;
    QVLibraryEntry* folder = row.getLibraryEntryFromRoot(_controller.getRootEntry());
    if (!folder)
        return false;
    const auto oldPath = folder->getAbsolutePath(false);
    if (!oldPath)
        return false;
    const std::string oldName = folder->getName();
    const std::string oldDisplay = folder->getDisplayName();
    // Tells a display name of the entry's own from one merely derived, so that putting the old
    // state back does not turn a derived name into a fixed one.
    const bool hadDisplay = folder->hasOwnDisplayName();
    const std::string oldRowName = row.getName();
    const std::string oldRowPath = row.getPath();
    folder->setName(name);
    folder->setDisplayName(name);
    row.setName(name);
    const auto newPath = folder->getAbsolutePath(false);
    // Never over a folder or file of the new name.
    const bool moved = newPath && QVFileManagerAdditions::moveWithoutReplacing(*oldPath, *newPath);
    if (!moved) {
        folder->setName(oldName);
        folder->setDisplayName(hadDisplay ? oldDisplay : std::string());
        row.setName(oldRowName);
        row.setPath(oldRowPath);
        return false;
    }
    // The row finds its folder by path, so it has to follow the move; with the old path its next
    // lookup would miss the folder.
    row.setPath(folder->getAbsolutePath(false, 0).value_or(row.getPath()));
    return true;
}

// --- Renaming a folder in place ---------------------------------------------------------------

void QVLibraryTopPaneController::browserClickedRow(QVLibraryBrowserMatrix& matrix, long row)
{
    // Each click calls off the edit the previous one may have armed. Two clicks on row 2 arm the
    // timer; a click on row 5 within half a second cancels it and arms none, as row 5 has only now
    // been clicked for the first time.
    cancelPendingEdit();
    _hitRow = row;
    _hitCell = row;
    if (row >= 0 && row == _lastHitCell && !_editingEntry)
        if (rt::MainLoop* loop = rt::MainLoop::main()) {
            QVLibraryBrowserMatrix* m = &matrix;
            // The callback may run after the controller is gone, so it tests the weak token before
            // touching a member. The matrix is held by plain pointer and has to live until the
            // timer fires or is cancelled.
            _pendingEdit = loop->performAfter(0.5, [this, m, alive = std::weak_ptr<int>(_alive)] {
                if (!alive.lock())
                    return;
                // The id is spent once the timer fires; cleared here, it cannot be cancelled later
                // by mistake.
                _pendingEdit = 0;
                startEdit(*m);
            });
        }
    _lastHitCell = row;
}

void QVLibraryTopPaneController::cancelPendingEdit()
{
    // Zero stands for no timer, which makes repeated calls harmless.
    if (!_pendingEdit)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->cancelPerform(_pendingEdit);
    _pendingEdit = 0;
}

// Opens the edit at once, without the delay of a second click, by setting the hit row that the
// other overload reads.
void QVLibraryTopPaneController::startEdit(QVLibraryBrowserMatrix& matrix, long row)
{
    _hitRow = row;
    _hitCell = row;
    startEdit(matrix);
}

// Opens the name field over the hit row if its folder may be renamed. The row must be a real
// folder row of the current category, and its entry must lie in a user folder, outside the global
// folder and the application bundle. A second edit is not begun while one is open.
void QVLibraryTopPaneController::startEdit(QVLibraryBrowserMatrix& matrix)
{
    if (_hitCell < 0 || _hitRow < 0 || _editingEntry || !_selected)
        return;
    QVLibraryTopPaneEntry* row = matrix.representedObject(_hitRow);
    if (!row || row->getIsAllItem() || row->getParent() != _selected)
        return;
    QVLibraryEntry* folder = row->getLibraryEntryFromRoot(_controller.getRootEntry());
    if (!folder || !(folder->isInUserDir() || folder->isInPreTollanUserDir()) || folder->isInGlobalDir() ||
        folder->isInAppBundle())
        return;
    // The error_code overload reports a failed lookup without throwing. The row's path is tried
    // under both user roots, and one hit is enough.
    std::error_code error;
    const bool onDisk =
        std::filesystem::exists(rt::FileSystem::join(QVLibraryEntry::kUserRootPath, row->getPath()), error) ||
        std::filesystem::exists(rt::FileSystem::join(QVLibraryEntry::kPreTollanUserRootPath, row->getPath()), error);
    if (!onDisk)
        return;
    // Set before the field opens, because the callbacks below do nothing without an editing entry.
    // If the matrix refuses the edit they are cleared again; otherwise every later edit would be
    // blocked.
    _editingEntry = row;
    _editingMatrix = &matrix;
    _oldName = row->getName();
    WGBrowserMatrix::FieldEditorClient client;
    client.textDidChange = [this](const std::string& text) { textDidChange(text); };
    // The final text passes through textDidChange first, since textDidEndEditing reads the typed
    // name from the row and not from an argument.
    client.textDidEndEditing = [this](const std::string& text) {
        textDidChange(text);
        textDidEndEditing();
    };
    client.cancelEdit = [this] { cancelEdit(); };
    if (!matrix.editRow(_hitRow, row->getDisplayName(), std::move(client))) {
        _editingEntry = nullptr;
        _editingMatrix = nullptr;
        _oldName.clear();
    }
}

void QVLibraryTopPaneController::textDidChange(const std::string& text)
{
    // While a name is edited the row's own name holds the typed text; the real one waits in
    // _oldName.
    if (_editingEntry)
        _editingEntry->setName(text);
}

// Ends the edit and takes the typed name. Category switches call this as well as the name field,
// so it must also work when nothing is being edited; then it just forgets the hit cell.
void QVLibraryTopPaneController::textDidEndEditing()
{
    QVLibraryTopPaneEntry* row = _editingEntry;
    QVLibraryBrowserMatrix* matrix = _editingMatrix;
    if (!row) {
        _hitCell = -1;
        return;
    }
    const std::string typed = row->getName();
    // The rename goes through the file rules; the old name comes back when
    // they refuse it or the move fails.
    row->setName(_oldName);
    // renameRow saves the row's current name for its own way back, so the old name has to be in
    // place before the call, or a refusal would leave the typed text there. Unchanged text touches
    // no file.
    const bool renamed = typed != _oldName && renameRow(*row, typed);
    // Cleared before the matrix closes its field: should that report the end of the edit once
    // more, the second call finds no row and leaves.
    _editingEntry = nullptr;
    _editingMatrix = nullptr;
    _oldName.clear();
    _hitRow = -1;
    _hitCell = -1;
    // The next click on the row counts as a first one again and does not arm another rename.
    _lastHitCell = -1;
    if (matrix)
        matrix->endEditing();
    if (!renamed)
        return;
    // Every library module reads its folders again.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->performAfter(0.1, [this, alive = std::weak_ptr<int>(_alive)] {
            // Runs from the main loop after this call has returned, so the entries are not
            // refreshed under a caller that is still switching categories.
            if (alive.lock())
                _controller.didModifyEntries();
        });
    rt::NotificationCenter::defaultCenter().post(kQVApplicationDidBecomeActiveNotification, nullptr);
}

// Puts the old name back and leaves the disk alone. The members are cleared before the field
// closes, so an end of edit reported from there cannot take the typed text as a rename.
void QVLibraryTopPaneController::cancelEdit()
{
    if (!_editingEntry)
        return;
    _editingEntry->setName(_oldName);
    QVLibraryBrowserMatrix* matrix = _editingMatrix;
    _editingEntry = nullptr;
    _editingMatrix = nullptr;
    _oldName.clear();
    if (matrix)
        matrix->endEditing();
}

// --- Types of dropped objects ----------------------------------------------------------------

bool QVLibraryTopPaneEntry::IsObjectTypeAllowed(const QVFactory* factory) const
{
    if (!factory)
        return false;
    // The two included types are alternatives: an object of either kind passes, as with image and
    // text generators under Generators. With a null first type the second is not looked at. The
    // excluded type is tested last and overrules a match.
    if (!_includeType1.isNull() && !factory->isKindOfClass(_includeType1) &&
        (_includeType2.isNull() || !factory->isKindOfClass(_includeType2)))
        return false;
    return _excludeType.isNull() || !factory->isKindOfClass(_excludeType);
}

// Tells how specific the category is: one plus the number of factories from its type up to the
// root, taking the deeper of its two types. A null or unregistered type gives 1; a type directly
// below a root factory gives 3, one for the start, one for itself and one for the root.
int QVLibraryTopPaneEntry::getInheritanceLevel() const
{
    const QVFactories& registry = QVFactories::getInstance();
    auto depth = [&registry](const KWUUID& type) {
        int level = 1;
        for (QVFactory* f = type.isNull() ? nullptr : registry.findFactory(type); f && !f->getClassID().isNull();
             f = f->getSuperFactory())
            ++level;
        return level;
    };
    return std::max(depth(_includeType1), depth(_includeType2));
}

namespace {

/// The factory an object is filed under: a shape also counts as a shape
/// style when its own kind does not fit.
bool topPaneAccepts(const QVLibraryTopPaneEntry& category, QVFactoryBase* object)
{
    // A missing object gives a null factory, which the category refuses, and the cast below fails
    // on it too, so the answer is false.
    QVFactory* factory = object ? object->getFactory() : nullptr;
    if (category.IsObjectTypeAllowed(factory))
        return true;
    if (!dynamic_cast<QVRotoshape*>(object))
        return false;
    return category.IsObjectTypeAllowed(QVFactories::getInstance().findFactory(QVLibraryModule::kShapeStyleType));
}

} // namespace

// Chooses the category for a drop from the kinds of the objects on the pasteboard, falling back to
// the content category when there is no paste list or no agreement.
QVLibraryTopPaneEntry* QVLibraryTopPaneController::findBestCategory(rt::Pasteboard& board) const
{
    // Each dragged object's best category is the most specific one that takes it; when all of them agree, that is the
    // answer.
    if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board)) {
        QVLibraryTopPaneEntry* result = nullptr;
        bool agreed = true;
        for (const auto& paste : list->getEntries()) {
            QVLibraryTopPaneEntry* best = nullptr;
            int bestLevel = 0;
            for (const auto& row : _entries) {
                // Categories without a type take any object and would match everything, so they do
                // not compete here.
                if (row->getIncludeType1().isNull() || !topPaneAccepts(*row, paste ? paste->getInstance() : nullptr))
                    continue;
                // Levels start at 1, so the first category that accepts beats the initial 0. The
                // comparison is strict: of two equally specific categories the one higher in the
                // pane wins.
                if (const int level = row->getInheritanceLevel(); level > bestLevel) {
                    best = row.get();
                    bestLevel = level;
                }
            }
            // One differing object is enough: when the first belongs under Behaviors and the
            // second under Filters, the whole drop goes to the content category.
            if (result && result != best)
                agreed = false;
            if (!result)
                result = best;
        }
        if (agreed && result)
            return result;
    }
    // Otherwise the content category takes the drop.
    for (const auto& row : _entries)
        if (row->getPath() == "Content.localized")
            return row.get();
    return nullptr;
}

bool QVLibraryTopPaneController::categoryAcceptsPasteList(const QVLibraryTopPaneEntry& category,
                                                          rt::Pasteboard& board) const
{
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    // With no paste list, or in a category without a type, there is nothing to compare and the
    // drop is accepted. Otherwise each object has to fit, and one misfit refuses the whole list.
    if (!list || category.getIncludeType1().isNull())
        return true;
    for (const auto& paste : list->getEntries())
        if (!topPaneAccepts(category, paste ? paste->getInstance() : nullptr))
            return false;
    return true;
}

// Column 1 holds the folder rows of the current category; a click elsewhere is taken as one on a
// category in column 0.
void QVLibraryTopPaneController::browserSingleClick(QVLibraryBrowser& browser, int column)
{
    _hitCell = -1;
    if (column == 1) {
        const long row = browser.matrixInColumn(1)->selectedRow();
        // With no row selected the list stays as it is, but browserClickedRow still receives the
        // -1: it calls off a pending edit and forgets the row clicked last.
        if (row >= 0)
            selectRow(static_cast<std::size_t>(row));
        // A second click on the same folder renames it.
        browserClickedRow(*browser.matrixInColumn(1), row);
        return;
    }
    QVLibraryBrowserMatrix& categories = *browser.matrixInColumn(0);
    if (QVLibraryTopPaneEntry* category = categories.representedObject(categories.selectedRow()))
        categoryClicked(*category, &browser);
}

// Opens a category and then the row last chosen in it. The order matters: enterCategory puts the
// category's types into the view filter, createDescendants lists and counts with that filter, and
// selectRow needs the finished rows.
QVLibraryEntry* QVLibraryTopPaneController::categoryClicked(QVLibraryTopPaneEntry& category, QVLibraryBrowser* browser)
{
    bool loaded = false;
    QVLibraryEntry* folder = enterCategory(category, true, loaded);
    category.createDescendants(folder, &_controller.getViewFilter());
    if (browser)
        browser->reloadColumn1();
    // The folder last chosen under the category, when it still exists.
    const std::size_t sub = category.getSelectedDescendant();
    if (sub < category.numberOfDescendants())
        selectRow(sub);
    // The category's own folder is returned, even when selectRow has gone on to show a subfolder.
    return folder;
}
