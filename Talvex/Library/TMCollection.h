#pragma once

#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TMBrowserOutlineItem.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TMCollectionHeader;
class TMDocument;
class TMManager;
class TMTemplate;
class TMTheme;

/// A collection of templates: one folder inside a category folder of a
/// template root. Its templates live one to three folders below it (two
/// marks a theme folder). A system collection also lists the templates of
/// the user folder that mirrors it.
///
/// Collection types: 0 all, 1 blank, 2 recent, 3 compositions, 4 effects,
/// 5 generators, 6 transitions, 7 titles.
class QV_EXPORT TMCollection : public TMBrowserOutlineItem {
public:
    using DocumentList = std::vector<std::shared_ptr<TMDocument>>;
    using Date = QVFileManagerAdditions::Date;

    /// The pasteboard type of a dragged collection.
    static const char* const kPasteType;

    TMCollection(std::string path, std::string resolvedPath, TMCollectionHeader* parent);
    ~TMCollection() override;
    TMCollection(const TMCollection&) = delete;
    TMCollection& operator=(const TMCollection&) = delete;

    static std::shared_ptr<TMCollection> collectionWithPath(std::string path, std::string resolvedPath,
                                                            TMCollectionHeader* parent);

    /// The extension of templates made in a collection of this type.
    static std::string collectionTypeExtension(std::int32_t type);
    std::string collectionTypeExtension() const { return collectionTypeExtension(_collectionType); }

    const std::string& path() const { return _path; }
    std::string resolvedPath();
    std::string title() const override;
    /// The collection folder's own picture ("<folder name>.png" inside it),
    /// empty when there is none; a header has none.
    virtual std::string imagePath();
    /// The collection's movie ("<title>.mov" inside it) when it exists, else
    /// the resolved path.
    std::string previewPath();
    Date modifiedDate();

    /// Rescans silently, then answers the documents.
    const DocumentList& documents();
    /// The documents of the given theme (all without one; every themed
    /// template for the theme header), rescanning first when asked.
    virtual DocumentList allDocumentsInCollectionWithTheme(const TMTheme* theme, bool scan);
    std::size_t numDocuments() const { return _documents.size(); }
    std::shared_ptr<TMDocument> documentAtIndex(std::size_t index) const;
    virtual std::size_t numDocumentsRecursiveSearch(bool recursive) const;
    /// Whether any document may not be deleted.
    bool containsSystemTemplates() const;
    /// For a system collection, the same collection's folder under the user
    /// root; else the resolved path.
    std::string userPathFromSystemPath();

    virtual void scan();
    virtual void flush();

    std::shared_ptr<TMTemplate> addTemplateFromPath(const std::string& path, const std::string& resolvedPath,
                                                    bool isSystemTemplate, bool livesInThemeFolder);
    void addDocument(const std::shared_ptr<TMDocument>& document);
    void removeTemplate(const TMDocument* document);
    /// A template for `relativePath` below the collection folder; null when
    /// the collection already lists it.
    std::shared_ptr<TMTemplate> createTemplateWithName(const std::string& relativePath);
    std::shared_ptr<TMDocument> templateForPath(const std::string& path) const;
    bool trashTemplate(const std::shared_ptr<TMDocument>& document);
    /// Copies a dropped template file into a template folder of its own in
    /// the collection folder, named after the file (a free name: "Name",
    /// "Name 2", ...), where the scan lists it; nothing is ever replaced.
    /// Answers the copy's path, or empty with the reason in `error`.
    std::string copyTemplateFileIntoCollection(const std::string& file, std::string* error = nullptr);
    /// The same into any folder.
    static std::string copyTemplateFileIntoFolder(const std::string& file, const std::string& folder,
                                                  std::string* error = nullptr);
    bool renameTemplate(const std::shared_ptr<TMDocument>& document, const std::string& name);
    /// Renames the collection folder in place, never over an existing item
    /// and never to a name `isValidFilename` refuses.
    virtual bool renameTo(const std::string& name);
    bool trash();

    int compare(const TMCollection& other) const;
    int caseInsensitiveCompare(const TMCollection& other) const;

    bool canAddToItem() const override { return false; }
    bool canRemoveItem() const override { return !_isSystemCollection; }
    bool expandable() const { return false; }
    virtual bool isHeader() const { return false; }

    std::int32_t collectionType() const { return _collectionType; }
    void setCollectionType(std::int32_t type) { _collectionType = type; }
    bool isTemplateCollection() const { return _isTemplateCollection; }
    void setIsTemplateCollection(bool value) { _isTemplateCollection = value; }
    bool isSystemCollection() const { return _isSystemCollection; }
    void setIsSystemCollection(bool value) { _isSystemCollection = value; }
    TMCollectionHeader* parent() const { return _parent; }
    void setParent(TMCollectionHeader* parent) { _parent = parent; }
    /// The manager of the collection's header (null for a loose collection).
    virtual TMManager* manager() const;

    /// A copy: paths and title duplicated, picture, date and preview shared,
    /// no documents.
    std::shared_ptr<TMCollection> copy();

    /// The archived form (JSON of resolvedPath, collectionType,
    /// isSystemCollection).
    std::string archive();
    /// A collection from an archive; null for anything that is not one.
    static std::shared_ptr<TMCollection> unarchive(std::string_view data);

    /// Silences the notifications of every collection and header while it
    /// lives. Silences nest: the collections speak again when the last ends.
    class QV_EXPORT NotificationSilence {
    public:
        NotificationSilence();
        ~NotificationSilence();
        NotificationSilence(const NotificationSilence&) = delete;
        NotificationSilence& operator=(const NotificationSilence&) = delete;
    };
    static bool shouldSuppressNotifications();

    /// The walk below a collection folder that adds what it finds (a header
    /// lets a system collection take in the user folder that mirrors it).
    void scanDirectoryNoBookkeeping(const std::string& folder, bool lookingInSystemPath, int depth);

protected:
    using KnownList = std::vector<std::shared_ptr<TMDocument>>;

    /// The same walk keeping known documents, flushing changed ones and
    /// taking every one it meets out of `known`.
    virtual void scanDirectory(const std::string& folder, KnownList& known, bool lookingInSystemPath, int depth);
    void removeKnownDocuments(KnownList& known);
    void readModifiedDate();

    std::string _path;
    std::string _resolvedPath;
    std::optional<std::string> _previewPath;
    std::optional<std::string> _imagePath;
    mutable std::string _title;
    DocumentList _documents;
    std::map<std::string, std::shared_ptr<TMDocument>> _documentDictionary;
    Date _modifiedDate;
    std::int32_t _collectionType = 0;
    TMCollectionHeader* _parent = nullptr;
    bool _isTemplateCollection = true;
    bool _isSystemCollection = false;
};
