#pragma once

#include <Talvex/TalvexExport.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TMBrowserOutlineItem;
class TMCollection;
class TMCollectionHeader;
class TMTheme;

// Notification names of the template model (object: the manager or null for
// the collection list, the collection for a collection or its template list,
// the document for one template).
QV_EXPORT extern const char* const TMManagerCollectionListWillChangeNotification;
QV_EXPORT extern const char* const TMManagerCollectionListDidChangeNotification;
QV_EXPORT extern const char* const TMManagerCollectionWillChangeNotification;
QV_EXPORT extern const char* const TMManagerCollectionDidChangeNotification;
QV_EXPORT extern const char* const TMManagerTemplateListWillChangeNotification;
QV_EXPORT extern const char* const TMManagerTemplateListDidChangeNotification;
QV_EXPORT extern const char* const TMManagerTemplateWillChangeNotification;
QV_EXPORT extern const char* const TMManagerTemplateDidChangeNotification;

// Folder names and template extensions.
QV_EXPORT extern const char* const USER_TEMPLATE_PATH;
QV_EXPORT extern const char* const COMPOSITIONS_DIR;
QV_EXPORT extern const char* const EFFECTS_DIR;
QV_EXPORT extern const char* const GENERATORS_DIR;
QV_EXPORT extern const char* const TITLES_DIR;
QV_EXPORT extern const char* const TRANSITIONS_DIR;
QV_EXPORT extern const char* const COMPOSITION_EXTENSION;
QV_EXPORT extern const char* const EFFECT_EXTENSION;
QV_EXPORT extern const char* const TRANSITION_EXTENSION;
QV_EXPORT extern const char* const TITLE_EXTENSION;

/// Finds the templates on disk and keeps them grouped by category and
/// collection, and keeps the user's list of template themes.
///
/// Three roots are searched, always in this order: the first system root
/// (the shared content folder's "Templates.localized"), the second (the
/// application bundle's "Resources/Templates.localized") and the user root
/// (the videos folder's "Plexa Templates.localized/"). Each holds one
/// category folder per kind; each folder inside a category folder is a
/// collection. Main thread only.
class QV_EXPORT TMManager {
public:
    struct Roots {
        std::string system;
        std::string system2;
        /// Ends with "/".
        std::string user;
    };

    /// The header title keys, by collection type.
    static const char* const _collectionHeaderLocalizedTitleKeys[8];

    /// The roots of this installation.
    static Roots defaultRoots();
    /// The one shared manager, on the default roots.
    static TMManager& sharedManager();

    /// A manager on the given roots (tests make their own).
    explicit TMManager(Roots roots);
    ~TMManager();
    TMManager(const TMManager&) = delete;
    TMManager& operator=(const TMManager&) = delete;

    // -- Roots and category folders -----------------------------------------
    const std::string& systemCollectionPath() const { return _roots.system; }
    const std::string& systemCollectionPath2() const { return _roots.system2; }
    const std::string& userCollectionPath() const { return _roots.user; }
    /// The category folder of a collection type (3 to 7) under the user root
    /// (user) or the first system root.
    std::string categoryPath(std::int32_t collectionType, bool user) const;
    /// The category folder under the second system root.
    std::string categoryPath2(std::int32_t collectionType) const;
    std::string compositionsPath(bool user) const { return categoryPath(3, user); }
    std::string effectsPath(bool user) const { return categoryPath(4, user); }
    std::string generatorsPath(bool user) const { return categoryPath(5, user); }
    std::string transitionsPath(bool user) const { return categoryPath(6, user); }
    std::string titlesPath(bool user) const { return categoryPath(7, user); }
    /// The two theme files.
    std::string systemThemesFilePath() const;
    std::string userThemesFilePath() const;
    /// The theme file of the templates the application ships, in the
    /// second system root: its themes are system themes too.
    std::string bundleThemesFilePath() const;

    /// Makes the five user category folders exist.
    void checkUserCollectionsPath();

    // -- Collections ---------------------------------------------------------
    /// The eight headers, built and scanned on the first call.
    const std::vector<std::shared_ptr<TMCollectionHeader>>& collections();
    TMCollectionHeader* collectionHeaderOfType(std::int32_t type);
    std::vector<std::shared_ptr<TMCollection>> collections(std::int32_t type, bool includeSystemCollections,
                                                           bool includeUserCollections);
    /// Rescans headers 1 to 7 and announces the collection list.
    void scan();
    /// Drops every header; the next `collections` rebuilds them.
    void flush();

    std::shared_ptr<TMCollection> collectionForPath(const std::string& path) const;
    void addCollectionToDictionary(const std::shared_ptr<TMCollection>& collection);
    void removeCollectionFromDictionary(const TMCollection* collection);
    void removeAllCollectionsFromDictionary();

    /// The outline's selected item, as the browser tells it.
    void setSelectedItemProvider(std::function<TMBrowserOutlineItem*()> provider);
    TMBrowserOutlineItem* selectedItem() const;
    void addCollectionToCurrentSelection(const std::shared_ptr<TMCollection>& collection);
    void removeCollectionFromCurrentSelection(const TMCollection* collection);

    /// The recent projects' file URLs (or paths), as the document controller
    /// keeps them; nothing until one is installed.
    void setRecentDocumentURLsProvider(std::function<std::vector<std::string>()> provider);
    std::vector<std::string> recentDocumentURLs() const;

    /// Makes the collection folder `name` in the header's category folder
    /// (never accepting one that exists) and answers its collection; null on
    /// failure (logged).
    std::shared_ptr<TMCollection> newCollectionWithName(const std::string& name, TMCollectionHeader* header);
    /// A free path for a new collection in the header's category folder
    /// (the user root without a header): "New Collection", then
    /// "New Collection 2", 3, ...
    std::string generateUniqueCollectionName(const TMCollectionHeader* header = nullptr) const;
    /// Whether nothing exists at the name in the header's category folder
    /// (the user root without a header).
    bool isUniqueCollectionName(const std::string& name, const TMCollectionHeader* header = nullptr) const;
    bool trashCollection(const std::shared_ptr<TMCollection>& collection);
    bool renameCollection(const std::shared_ptr<TMCollection>& collection, const std::string& name);

    // -- Themes --------------------------------------------------------------
    std::vector<std::shared_ptr<TMTheme>>& systemThemes() { return _systemThemes; }
    std::vector<std::shared_ptr<TMTheme>>& userThemes() { return _userThemes; }
    void populateThemes();
    /// Writes the non-temporary user themes, atomically.
    bool writeUserThemesToDisk();
    void addTheme(const std::shared_ptr<TMTheme>& theme);
    void removeTheme(const TMTheme* theme);
    void removeThemeNamed(const std::string& name);
    void removeAllTemporaryThemes();
    std::string generateUniqueThemeName() const;
    bool isUniqueThemeName(const std::string& name) const;

    /// Silences the manager's collection-list notifications while it lives
    /// (nesting).
    class QV_EXPORT NotificationSilence {
    public:
        explicit NotificationSilence(TMManager& manager);
        ~NotificationSilence();
        NotificationSilence(const NotificationSilence&) = delete;
        NotificationSilence& operator=(const NotificationSilence&) = delete;

    private:
        TMManager& _manager;
    };
    bool shouldSuppressNotifications() const { return _suppressCount > 0; }

private:
    void sortUserThemes();
    std::string categoryFolderForHeader(const TMCollectionHeader* header) const;

    Roots _roots;
    std::vector<std::shared_ptr<TMCollectionHeader>> _headers;
    std::map<std::string, std::shared_ptr<TMCollection>> _collectionDictionary;
    std::vector<std::shared_ptr<TMTheme>> _userThemes;
    std::vector<std::shared_ptr<TMTheme>> _systemThemes;
    int _suppressCount = 0;
    std::function<TMBrowserOutlineItem*()> _selectedItemProvider;
    std::function<std::vector<std::string>()> _recentProvider;
};
