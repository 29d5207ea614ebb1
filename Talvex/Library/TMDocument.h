#pragma once

#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TBXMLHelper.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TMCollection;
class TMTheme;

/// One choice of the template browser: a template file, a recent project,
/// or one of the built-in blank documents (which have no path).
///
/// Template types: 0 project, 1 effect, 2 generator, 3 transition, 4 title.
class QV_EXPORT TMDocument {
public:
    using Attributes = TBXMLHelper::Settings;
    using Date = QVFileManagerAdditions::Date;

    /// The pasteboard type of a dragged document.
    static const char* const kPasteType;

    TMDocument(std::string path, std::string resolvedPath, TMCollection* collection);
    virtual ~TMDocument();
    TMDocument(const TMDocument&) = delete;
    TMDocument& operator=(const TMDocument&) = delete;

    static std::shared_ptr<TMDocument> documentWithPath(std::string path, std::string resolvedPath,
                                                        TMCollection* collection);

    /// The document layer numbers the kinds differently; these convert.
    static std::int32_t documentTypeFromTemplateType(std::int32_t templateType);
    static std::int32_t templateTypeFromDocumentType(std::int32_t documentType);

    const std::string& path() const { return _path; }
    void setPath(std::string path) { _path = std::move(path); }
    virtual std::string resolvedPath();
    void setResolvedPath(std::string path) { _resolvedPath = std::move(path); }

    virtual std::string title();
    void setTitle(std::string title) { _title = std::move(title); }
    /// The title, without its extension unless asked for.
    std::string titleWithExtension(bool withExtension);
    virtual std::string description();
    void setDescription(std::string description) { _description = std::move(description); }

    /// The header values of the file; an empty table for a document without
    /// a path; nothing when the file's header cannot be read.
    virtual std::optional<Attributes> attributes();
    /// A document other than a template has no theme and belongs to every
    /// theme.
    virtual std::shared_ptr<TMTheme> theme();
    virtual bool belongsToTheme(const TMTheme* theme);

    /// The picture file shown for the document: "large.png" beside the file
    /// or the file's name with ".png", when it is a picture with a size;
    /// empty otherwise (the browser shows `imageResourceName`). Cached.
    std::string imagePath();
    /// The framework image resource shown when there is no picture file: set
    /// for the built-in documents, else the icon of the document's kind.
    std::string imageResourceName() const;
    void setImageResourceName(std::string name) { _imageResourceName = std::move(name); }

    /// The movie beside the file (same name, "mov") when it exists, else the
    /// resolved path. Cached.
    std::string previewPath();
    /// None for a plain document; a template's is its file's, cached.
    virtual Date modifiedDate();
    bool isDocumentOnDisk() const { return !_path.empty(); }

    /// Drops the values computed from the disk, between the template's
    /// will- and did-change notifications unless silenced.
    virtual void flush();
    /// Renames the template's file in place (never over an existing item).
    bool renameTo(const std::string& name);
    /// Moves the template's folder (the parent of the file) to the Trash.
    bool trash();

    int compare(TMDocument& other);
    int caseInsensitiveCompare(TMDocument& other);

    std::int32_t type() const { return _type; }
    void setType(std::int32_t type) { _type = type; }
    bool deleteable() const { return _deleteable; }
    void setDeleteable(bool value) { _deleteable = value; }
    bool livesInThemeFolder() const { return _livesInThemeFolder; }
    void setLivesInThemeFolder(bool value) { _livesInThemeFolder = value; }
    bool isSystemDoc() const { return _isSystemDocument; }
    TMCollection* collection() const { return _collection; }
    void setCollection(TMCollection* collection) { _collection = collection; }

    virtual bool isTemplate() const { return false; }

    /// The archived form (JSON of title, description, path, resolvedPath,
    /// isSystemDoc, modifiedDate, livesInThemeFolder, deleteable, type).
    std::string archive();
    /// A document from an archive; null for anything that is not one (the
    /// input is bounded, and only those keys are read).
    static std::shared_ptr<TMDocument> unarchive(std::string_view data);
    /// The documents of pasteboard data: one archive per line (lines that
    /// are not archives are skipped; at most kMaxPastedDocuments are read).
    static std::vector<std::shared_ptr<TMDocument>> unarchiveAll(std::string_view data);
    static constexpr std::size_t kMaxPastedDocuments = 4096;

    /// Silences this document's notifications while it lives.
    class QV_EXPORT NotificationSilence {
    public:
        explicit NotificationSilence(TMDocument& document);
        ~NotificationSilence();
        NotificationSilence(const NotificationSilence&) = delete;
        NotificationSilence& operator=(const NotificationSilence&) = delete;

    private:
        TMDocument& _document;
    };
    bool shouldSuppressNotifications() const { return _suppressCount > 0; }

protected:
    std::optional<Attributes> readAttributes();

    std::string _path;
    std::string _resolvedPath;
    TMCollection* _collection = nullptr;
    std::optional<Attributes> _attributes;
    std::string _title;
    std::optional<std::string> _imagePath;
    std::string _imageResourceName;
    std::optional<std::string> _previewPath;
    std::string _description;
    Date _modifiedDate;
    bool _livesInThemeFolder = false;
    int _suppressCount = 0;
    bool _deleteable = true;
    bool _isSystemDocument = false;
    std::int32_t _type = 0;
};
