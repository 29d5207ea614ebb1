#pragma once

#include <runtime/RuntimeExport.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {

class Document;

/// One document type the application declares.
struct RT_EXPORT DocumentTypeInfo {
    /// The type's name in the application's declarations ("DocumentType").
    std::string name;
    /// The type identifier documents of this type carry (fileType).
    std::string identifier;
    /// File extensions without the dot, the preferred one first.
    std::vector<std::string> extensions;
    /// A folder that stands as one file.
    bool isPackage = false;
    /// The application writes this type (else it only reads it).
    bool isWritable = true;
};

/// The application's list of open documents, the types it reads and writes,
/// and opening, reopening and automatic saving across all documents.
/// Main thread only.
class RT_EXPORT DocumentController {
public:
    /// Makes an empty document for a type identifier, or null for a type
    /// the application has no document class for.
    using DocumentFactory = std::function<std::unique_ptr<Document>(const std::string& typeIdentifier)>;

    DocumentController();
    virtual ~DocumentController();
    DocumentController(const DocumentController&) = delete;
    DocumentController& operator=(const DocumentController&) = delete;

    /// The process's controller: the installed one, else a process-wide
    /// default.
    static DocumentController& shared();
    /// Installs controller (not owned; null goes back to the default).
    static void install(DocumentController* controller);

    // --- Types ----------------------------------------------------------------------

    void registerDocumentType(const DocumentTypeInfo& type);
    const std::vector<DocumentTypeInfo>& documentTypes() const { return _types; }
    /// The declaration with this name or identifier, or null.
    const DocumentTypeInfo* typeInfo(const std::string& nameOrIdentifier) const;
    /// The type identifier of a file extension (any case), "" when none.
    std::string typeForExtension(const std::string& extension) const;
    /// The type identifier of a path by its extension, "" when none.
    std::string typeForPath(const std::string& path) const;
    /// The extensions of a type name or identifier (empty when unknown).
    std::vector<std::string> fileExtensionsFromType(const std::string& nameOrIdentifier) const;
    /// The identifiers of the writable types, in declaration order.
    std::vector<std::string> writableTypes() const;
    bool isWritableType(const std::string& identifier) const;
    /// The extensions of the writable types, in declaration order.
    std::vector<std::string> writableExtensions() const;

    void setDocumentFactory(DocumentFactory factory) { _factory = std::move(factory); }

    // --- Open documents -------------------------------------------------------------

    /// The open documents, oldest first.
    const std::vector<Document*>& documents() const { return _documents; }
    /// Adds a document the caller keeps owning (nothing when listed).
    void addDocument(Document& document);
    /// Adds a document the controller owns from now on.
    Document* addDocument(std::unique_ptr<Document> document);
    /// Unlists document; answers it when the controller owned it, else null.
    std::unique_ptr<Document> removeDocument(Document& document);
    bool containsDocument(const Document* document) const;
    /// The open document whose file is path (compared after resolving), or null.
    Document* documentForURL(const std::string& path) const;

    /// The document of the main window (set by the interface), or null.
    Document* currentDocument() const { return _current; }
    void setCurrentDocument(Document* document);
    /// The document that was current last and is still open, else the
    /// newest open document, else null: commands without a main window
    /// act on it.
    Document* lastDocument() const;

    bool hasEditedDocuments() const;

    /// Makes an untitled document of type ("" for the first writable type),
    /// named "Untitled", "Untitled 2", ... Null when no factory answers.
    Document* openUntitledDocumentAndDisplay(bool display, std::string* error, const std::string& type = {});
    /// Makes a document of type (by the path's extension when empty) and
    /// reads path into it; null on failure (the document is dropped).
    std::unique_ptr<Document> makeDocumentWithContentsOfURL(const std::string& path, const std::string& type,
                                                            std::string* error);
    /// Opens path: the open document of that file when there is one, else a
    /// new document read from it, added and, with display, given its
    /// windows. Null on failure.
    Document* openDocumentWithContentsOfURL(const std::string& path, bool display, std::string* error);

    /// Closes every document (each one's close).
    void closeAllDocuments();
    /// Destroys the owned documents that closed on a pass that has not run.
    void purgeClosedDocuments();
    /// Keeps a closed owned document until it can be destroyed safely (a
    /// later pass of the main loop, or purgeClosedDocuments).
    void retireDocument(std::unique_ptr<Document> document);

    // --- Reopening and automatic saving ---------------------------------------------

    /// The files of the open documents that have one, in list order.
    std::vector<std::string> pathsOfOpenDocuments() const;
    /// Opens each path in order with display; answers those that opened.
    /// Failures are silent.
    std::vector<std::string> openDocumentsAtPaths(const std::vector<std::string>& paths);
    /// Asks every open document to autosave when needed (force: now).
    void autosaveAllDocuments(bool force);

    /// Filled by the application for what the controller cannot do itself.
    struct Hooks {
        /// Called after a document opened (with display or not).
        std::function<void(Document& document)> didOpenDocument;
        /// Called after a document left the list.
        std::function<void(Document& document)> didRemoveDocument;
        /// Answers a pending should-terminate question of the application.
        std::function<void(bool terminate)> replyToApplicationShouldTerminate;
    };
    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }
    const Hooks& hooks() const { return _hooks; }

    /// The application is terminating (a save panel cancelled now refuses it).
    bool isTerminating() const { return _terminating; }
    void setTerminating(bool terminating) { _terminating = terminating; }
    /// Passes the answer to the application's should-terminate question
    /// through the hook.
    void replyToApplicationShouldTerminate(bool terminate);

private:
    std::vector<DocumentTypeInfo> _types;
    std::vector<Document*> _documents;
    std::vector<std::unique_ptr<Document>> _owned;
    std::vector<std::unique_ptr<Document>> _closed;
    Document* _current = nullptr;
    Document* _last = nullptr;
    DocumentFactory _factory;
    Hooks _hooks;
    bool _terminating = false;
    int _untitledCount = 0;
};

} // namespace rt
