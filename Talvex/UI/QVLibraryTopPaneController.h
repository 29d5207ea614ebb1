#pragma once

#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/TalvexExport.h>

#include <ui/TextStyle.h>

#include <memory>
#include <string>
#include <vector>

class QVFactory;
class QVLibraryBrowser;
class QVLibraryBrowserMatrix;
class QVLibraryModule;
namespace rt {
class Pasteboard;
}

/// One row of the library's category pane: a category (first column) or
/// one of its folders, or its all-items row (second column).
class QV_EXPORT QVLibraryTopPaneEntry {
public:
    QVLibraryTopPaneEntry(const std::string& name, const std::string& path, const std::string& iconName,
                          const KWUUID& include1, const KWUUID& include2, const KWUUID& exclude,
                          QVLibraryTopPaneEntry* parent);

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& path) { _path = path; }
    void setIconName(const std::string& name) { _iconName = name; }
    std::string getIconName() const { return _iconName.empty() ? "M_Library_Folder_Icon" : _iconName; }
    /// The localised text of a default category's key, else the name.
    std::string getDisplayName() const;
    const KWUUID& getIncludeType1() const { return _includeType1; }
    const KWUUID& getIncludeType2() const { return _includeType2; }
    const KWUUID& getExcludeType() const { return _excludeType; }
    void setTypes(const KWUUID& include1, const KWUUID& include2, const KWUUID& exclude);
    QVLibraryTopPaneEntry* getParent() const { return _parent; }
    std::uint32_t getSelectedDescendant() const { return _selectedDescendant; }
    void setSelectedDescendant(std::uint32_t index) { _selectedDescendant = index; }
    bool isDefaultItem() const { return _isDefaultItem; }
    void setIsDefaultItem(bool on) { _isDefaultItem = on; }
    bool getIsAllItem() const { return _isAllItem; }
    void setIsAllItem(bool on) { _isAllItem = on; }
    bool getIsInUserDir() const { return _isInUserDir; }
    void setIsInUserDir(bool on) { _isInUserDir = on; }

    /// Rebuilds the second-column rows from the category's folder.
    void createDescendants(QVLibraryEntry* folder, QVLibraryEntryFilter* filter);
    void freeDescendants() { _descendants.clear(); }
    std::size_t numberOfDescendants() const { return _descendants.size(); }
    QVLibraryTopPaneEntry* getDescendant(std::size_t index) const;
    QVLibraryTopPaneEntry* findDescendant(const std::string& name, int& index) const;
    QVLibraryEntry* getLibraryEntryFromRoot(QVLibraryEntry* root) const;
    /// Whether objects of the factory belong here: of include type 1 (or 2
    /// when set) and not of the exclude type; every factory without include
    /// type 1.
    bool IsObjectTypeAllowed(const QVFactory* factory) const;
    /// How specific the include types are: their depth in the factory tree.
    int getInheritanceLevel() const;

private:
    std::string _name;
    std::string _path;
    std::string _iconName;
    KWUUID _includeType1;
    KWUUID _includeType2;
    KWUUID _excludeType;
    std::vector<std::unique_ptr<QVLibraryTopPaneEntry>> _descendants;
    QVLibraryTopPaneEntry* _parent = nullptr;
    std::uint32_t _selectedDescendant = 0;
    bool _isDefaultItem = false;
    bool _isAllItem = false;
    bool _isInUserDir = false;
};

/// The category pane's controller: the sixteen categories, their folders
/// and all-items rows, clicks and renaming. Its two columns show as two
/// plain lists until the category browser comes.
class QV_EXPORT QVLibraryTopPaneController {
public:
    explicit QVLibraryTopPaneController(QVLibraryModule& module);

    QVLibraryModule& getController() const { return _controller; }
    std::size_t numberOfCategories() const { return _entries.size(); }
    QVLibraryTopPaneEntry* getCategory(std::size_t index) const;
    QVLibraryTopPaneEntry* findTopPaneEntry(const std::string& name, int& index) const;
    /// Rebuilds the second column of every category.
    void refreshDescendants();
    /// A folder dropped onto the first column: a row of its own (named by
    /// the path's last component, no types), the user's when it lies in a
    /// user library folder. Such rows are not stored.
    void addTopPaneEntry(const std::string& absolutePath);
    /// A click on a category: selects it and shows its folder (or, for the
    /// media categories, its deferred entry, which keeps the folder shown so
    /// far while its library loads for the first time), then the folder last
    /// chosen under it; the browser, when given, shows its rows again.
    /// Answers the category's folder.
    QVLibraryEntry* categoryClicked(QVLibraryTopPaneEntry& category, QVLibraryBrowser* browser = nullptr);
    /// Selects a category without showing anything (none: no category).
    void setSelectedCategory(QVLibraryTopPaneEntry* category) { _selected = category; }
    /// Shows a category's all-items folder, selected in the browser when
    /// given, and answers the category's folder; none (nothing changes) when
    /// the category is already selected, is no category of the first column,
    /// or has no all-items row (fonts, music, photos).
    QVLibraryEntry* switchToCategory(QVLibraryTopPaneEntry& category, QVLibraryBrowser* browser = nullptr);
    /// A click on a second-column row of the selected category.
    void selectRow(std::size_t row);
    /// The browser's action, a click in either column: in the first a
    /// category is shown (with the folder last chosen under it), in the
    /// second its row; a second click on a folder row renames it.
    void browserSingleClick(QVLibraryBrowser& browser, int column);
    /// Shows the selected category's all-items folder (its first all-items
    /// row selected) under the category's types; nothing without one, and
    /// nothing when that row is selected and the folder it made is shown
    /// (it is made again once the rows were rebuilt).
    void switchToAllDir();
    /// The category whose types suit every object on the board best (the
    /// most specific one), else the content category; none without one.
    QVLibraryTopPaneEntry* findBestCategory(rt::Pasteboard& board) const;
    /// Whether the category takes every object on the board.
    bool categoryAcceptsPasteList(const QVLibraryTopPaneEntry& category, rt::Pasteboard& board) const;
    QVLibraryTopPaneEntry* selectedCategory() const { return _selected; }
    /// Renames a second-column folder row to `name`: refused by the file
    /// name rules (an empty or all-space name too); moved without replacing;
    /// a failure restores the names.
    bool renameRow(QVLibraryTopPaneEntry& row, const std::string& name);

    // Renaming a second-column folder in place.

    /// A click on a row of the second column: a second click on the row
    /// clicked last starts renaming it half a second later.
    void browserClickedRow(QVLibraryBrowserMatrix& matrix, long row);
    /// Starts renaming `row` of the second column at once (Return).
    void startEdit(QVLibraryBrowserMatrix& matrix, long row);
    /// Starts renaming the row last clicked: only a folder of the user's own
    /// (not the all-items row, not a built-in folder, one that is on disk),
    /// and not while another is renamed. Its name is edited in the field
    /// editor over its cell.
    void startEdit(QVLibraryBrowserMatrix& matrix);
    /// Drops a rename that is due to start (any key, a new click).
    void cancelPendingEdit();
    bool hasPendingEdit() const { return _pendingEdit != 0; }
    /// The row's name follows the text typed.
    void textDidChange(const std::string& text);
    /// Return: the folder is renamed on disk to the text; a name the file
    /// rules refuse, or a move that fails, puts the old name back.
    void textDidEndEditing();
    /// Escape: the old name comes back.
    void cancelEdit();
    QVLibraryTopPaneEntry* editingEntry() const { return _editingEntry; }
    /// The row of the second column whose cell was clicked last (−1: none;
    /// the column draws every row with one cell, so a row names its cell).
    long hitCell() const { return _hitCell; }
    long lastHitCell() const { return _lastHitCell; }

    /// The user defaults key the categories are written under at start-up
    /// (one dictionary each: "name", "path", "iconName" and the words of the
    /// three types); nothing reads it back.
    static constexpr const char* kTopPaneEntriesKey = "QVLibrary::TopPaneEntries";
    /// How the rows' names are laid out: shortened in the middle, each line
    /// at least 17 points high. Only these paragraph properties apply; the
    /// font and colour are the cells'.
    const ui::TextAttributes& stringAttributes() const { return _stringAttributes; }

    /// The flattened all-items folder of `source` (the caller owns it).
    static QVLibraryEntry::Ref createAllDirectory(QVLibraryEntry& source, QVLibraryEntry* target,
                                                  QVLibraryEntryFilter* filter);
    static std::size_t allDirectoryItems(QVLibraryEntry& source, QVLibraryEntryFilter* filter);

    /// The category rows of the default table, in order: name key, path,
    /// icon and the three types.
    struct DefaultCategory {
        const char* nameKey;
        const char* path;
        const char* icon;
        KWUUID include1;
        KWUUID include2;
        KWUUID exclude;
    };
    static const std::vector<DefaultCategory>& defaultTopEntries();

private:
    /// Selects the category and shows its folder; a media category loading
    /// its library for the first time keeps the folder shown so far when
    /// `keepTopOnFirstLoad` is set. `loaded` tells whether it loaded now.
    QVLibraryEntry* enterCategory(QVLibraryTopPaneEntry& category, bool keepTopOnFirstLoad, bool& loaded);
    QVLibraryModule& _controller;
    std::vector<std::unique_ptr<QVLibraryTopPaneEntry>> _entries;
    QVLibraryTopPaneEntry* _selected = nullptr;
    QVLibraryTopPaneEntry* _editingEntry = nullptr;
    QVLibraryBrowserMatrix* _editingMatrix = nullptr;
    long _hitRow = -1;
    /// The cell of the last click and of the click before (their rows, −1
    /// none); a second click on the cell clicked before renames its row.
    long _hitCell = -1;
    long _lastHitCell = -1;
    ui::TextAttributes _stringAttributes;
    std::string _oldName;
    std::uint64_t _pendingEdit = 0;
    /// The all-items folder last made, and the category it was made for.
    std::weak_ptr<QVLibraryEntry> _shownAllDirectory;
    const QVLibraryTopPaneEntry* _shownAllDirectoryCategory = nullptr;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};
