/*
 * Keeps the registered document types and the list of open documents, and creates, opens and
 * closes documents. _documents points to the listed ones whoever owns them, while _owned holds
 * those the controller must destroy. Opening finds a type by extension, asks the factory for a
 * document, lets it read the file, lists it and then shows its windows. Closed documents wait in
 * _closed until a later turn of the main loop destroys them. Callers reach the controller through
 * shared(), which gives the installed one or a lasting fallback.
 */
#include <runtime/DocumentController.h>

#include <runtime/Document.h>
#include <runtime/FileSystem.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace rt {

namespace doclist {

// A plain pointer without ownership; the controller's destructor resets it if it still points
// there.
DocumentController* gInstalled = nullptr;

std::string lowered(std::string text)
{
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Trailing slashes are dropped first, so a package path such as "/a/b.c/" gives "c". A dot in a
// parent folder does not count: "/x.d/readme" gives nothing, and neither does "name.". Unlike in
// displayName(), a leading dot does count, so ".profile" gives "profile".
std::string extensionOf(const std::string& path)
{
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

} // namespace doclist


DocumentController::DocumentController() = default;

DocumentController::~DocumentController()
{
    // Comes before any document is destroyed, because ~Document calls shared() and must not be led
    // back into a controller that is being torn down.
    if (doclist::gInstalled == this)
        doclist::gInstalled = nullptr;
    _documents.clear();
    _current = _last = nullptr;
    // Moved into locals so that the members are already empty while the documents' destructors
    // run.
    std::vector<std::unique_ptr<Document>> owned = std::move(_owned);
    std::vector<std::unique_ptr<Document>> closed = std::move(_closed);
    owned.clear();
    closed.clear();
}

DocumentController& DocumentController::shared()
{
    if (doclist::gInstalled)
        return *doclist::gInstalled;
    // Never destroyed: documents may outlive static destruction order.
    static DocumentController* const fallback = new DocumentController;
    return *fallback;
}

// Takes no ownership. Null brings back the fallback, and documents listed in the former controller
// are not carried over.
void DocumentController::install(DocumentController* controller)
{
    doclist::gInstalled = controller;
}

// --- Types ------------------------------------------------------------------------------

void DocumentController::registerDocumentType(const DocumentTypeInfo& type)
{
    // A match on both name and identifier is replaced in place and so keeps its position, which
    // matters because the lookups take the first match. If just one of them matches, a separate
    // entry is added.
    for (DocumentTypeInfo& known : _types)
        if (known.name == type.name && known.identifier == type.identifier) {
            known = type;
            return;
        }
    _types.push_back(type);
}

// All names are tried before any identifier, so a name wins even over an identifier registered
// earlier. The pointer leads into _types, and a later registration can make it invalid.
const DocumentTypeInfo* DocumentController::typeInfo(const std::string& nameOrIdentifier) const
{
    for (const DocumentTypeInfo& type : _types)
        if (type.name == nameOrIdentifier)
            return &type;
    for (const DocumentTypeInfo& type : _types)
        if (type.identifier == nameOrIdentifier)
            return &type;
    return nullptr;
}

// Expects the extension without its dot and ignores case, so "TXT" finds a type registered with
// "txt". If several types share an extension, the first registered wins.
std::string DocumentController::typeForExtension(const std::string& extension) const
{
    const std::string wanted = doclist::lowered(extension);
    if (wanted.empty())
        return {};
    for (const DocumentTypeInfo& type : _types)
        for (const std::string& known : type.extensions)
            if (doclist::lowered(known) == wanted)
                return type.identifier;
    return {};
}

std::string DocumentController::typeForPath(const std::string& path) const
{
    return typeForExtension(doclist::extensionOf(path));
}

std::vector<std::string> DocumentController::fileExtensionsFromType(const std::string& nameOrIdentifier) const
{
    const DocumentTypeInfo* type = typeInfo(nameOrIdentifier);
    return type ? type->extensions : std::vector<std::string>{};
}

// Keeps registration order and lists an identifier once; the first entry is the default type of a
// new untitled document.
std::vector<std::string> DocumentController::writableTypes() const
{
    std::vector<std::string> out;
    for (const DocumentTypeInfo& type : _types)
        if (type.isWritable && std::find(out.begin(), out.end(), type.identifier) == out.end())
            out.push_back(type.identifier);
    return out;
}

bool DocumentController::isWritableType(const std::string& identifier) const
{
    for (const DocumentTypeInfo& type : _types)
        if (type.isWritable && type.identifier == identifier)
            return true;
    return false;
}

// Duplicates are compared with case, so "txt" and "TXT" would both be listed.
std::vector<std::string> DocumentController::writableExtensions() const
{
    std::vector<std::string> out;
    for (const DocumentTypeInfo& type : _types)
        if (type.isWritable)
            for (const std::string& extension : type.extensions)
                if (std::find(out.begin(), out.end(), extension) == out.end())
                    out.push_back(extension);
    return out;
}

// --- Open documents -------------------------------------------------------------------------

void DocumentController::addDocument(Document& document)
{
    // Lists without taking ownership; adding a document again has no effect.
    if (!containsDocument(&document))
        _documents.push_back(&document);
}

// Lists the document and takes ownership; the pointer returned stays valid until the document is
// removed and destroyed.
Document* DocumentController::addDocument(std::unique_ptr<Document> document)
{
    if (!document)
        return nullptr;
    Document* raw = document.get();
    addDocument(*raw);
    _owned.push_back(std::move(document));
    return raw;
}

// Null has two meanings: the document was not listed, or it was listed but belongs to the caller.
// Otherwise ownership passes to the caller, and ignoring the result destroys the document.
std::unique_ptr<Document> DocumentController::removeDocument(Document& document)
{
    const auto it = std::find(_documents.begin(), _documents.end(), &document);
    if (it == _documents.end())
        return nullptr;
    _documents.erase(it);
    if (_current == &document)
        _current = nullptr;
    if (_last == &document)
        _last = nullptr;
    std::unique_ptr<Document> owned;
    for (auto own = _owned.begin(); own != _owned.end(); ++own)
        if (own->get() == &document) {
            owned = std::move(*own);
            _owned.erase(own);
            break;
        }
    // Called once the lists and the current and last pointers no longer mention the document,
    // while owned still keeps it alive.
    if (_hooks.didRemoveDocument)
        _hooks.didRemoveDocument(document);
    return owned;
}

bool DocumentController::containsDocument(const Document* document) const
{
    return document && std::find(_documents.begin(), _documents.end(), document) != _documents.end();
}

Document* DocumentController::documentForURL(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    const std::string resolved = FileSystem::resolvePath(path);
    for (Document* document : _documents) {
        if (document->fileURL().empty())
            continue;
        if (document->fileURL() == path)
            return document;
        // Finds a file opened under another path, such as through a link. An empty result is left
        // out, or two paths that cannot be resolved would count as the same file.
        if (!resolved.empty() && FileSystem::resolvePath(document->fileURL()) == resolved)
            return document;
    }
    return nullptr;
}

// A document that is not listed is ignored. Null clears the current document but keeps _last, so
// lastDocument() can still name the one used before.
void DocumentController::setCurrentDocument(Document* document)
{
    if (document && !containsDocument(document))
        return;
    _current = document;
    if (document)
        _last = document;
}

Document* DocumentController::lastDocument() const
{
    if (_current)
        return _current;
    if (_last)
        return _last;
    return _documents.empty() ? nullptr : _documents.back();
}

bool DocumentController::hasEditedDocuments() const
{
    return std::any_of(_documents.begin(), _documents.end(),
                       [](const Document* document) { return document->isDocumentEdited(); });
}

Document* DocumentController::openUntitledDocumentAndDisplay(bool display, std::string* error,
                                                             const std::string& type)
{
    std::string identifier = type;
    if (identifier.empty()) {
        const std::vector<std::string> writable = writableTypes();
        if (!writable.empty())
            identifier = writable.front();
    }
    std::unique_ptr<Document> document = _factory ? _factory(identifier) : nullptr;
    if (!document) {
        if (error)
            *error = "no document class for type \"" + identifier + "\"";
        return nullptr;
    }
    // Raised only when a document was really made, and not lowered on closing: the names run
    // "Untitled", "Untitled 2", "Untitled 3" even if the first is gone.
    ++_untitledCount;
    document->setFileType(identifier);
    document->setDisplayName(_untitledCount == 1 ? std::string("Untitled")
                                                 : "Untitled " + std::to_string(_untitledCount));
    Document* raw = addDocument(std::move(document));
    if (display) {
        raw->makeWindowControllers();
        raw->showWindows();
    }
    if (_hooks.didOpenDocument)
        _hooks.didOpenDocument(*raw);
    return raw;
}

// The document returned is not listed yet; openDocumentWithContentsOfURL does that. On failure it
// is destroyed here, so a half-read document never reaches the list.
std::unique_ptr<Document> DocumentController::makeDocumentWithContentsOfURL(const std::string& path,
                                                                            const std::string& type,
                                                                            std::string* error)
{
    const std::string identifier = type.empty() ? typeForPath(path) : type;
    if (identifier.empty()) {
        if (error)
            *error = path + ": not a document type this application opens";
        return nullptr;
    }
    std::unique_ptr<Document> document = _factory ? _factory(identifier) : nullptr;
    if (!document) {
        if (error)
            *error = "no document class for type \"" + identifier + "\"";
        return nullptr;
    }
    // Path and type are set before reading, so the reading code can already ask the document for
    // them.
    document->setFileURL(path);
    document->setFileType(identifier);
    std::string readError;
    if (!document->readFromURL(path, identifier, &readError)) {
        if (error)
            *error = readError.empty() ? path + ": the document could not be read" : readError;
        return nullptr;
    }
    document->setFileModificationDate(Document::modificationDateOfFile(path));
    // Reading may have counted as edits, so the count is reset to make a newly opened document
    // clean.
    document->updateChangeCount(Document::Change::cleared);
    return document;
}

Document* DocumentController::openDocumentWithContentsOfURL(const std::string& path, bool display, std::string* error)
{
    // A file already open is not read again: its document is returned, the opening hook is not
    // called and error stays untouched.
    if (Document* open = documentForURL(path)) {
        if (display)
            open->showWindows();
        return open;
    }
    std::unique_ptr<Document> document = makeDocumentWithContentsOfURL(path, std::string(), error);
    if (!document)
        return nullptr;
    Document* raw = addDocument(std::move(document));
    if (display) {
        raw->makeWindowControllers();
        raw->showWindows();
    }
    if (_hooks.didOpenDocument)
        _hooks.didOpenDocument(*raw);
    return raw;
}

void DocumentController::closeAllDocuments()
{
    // A copy, because close() takes entries out of _documents. Closing one document may also
    // remove others, so each pointer is looked up in the live list before it is used.
    const std::vector<Document*> documents = _documents;
    for (Document* document : documents)
        if (containsDocument(document))
            document->close();
}

void DocumentController::purgeClosedDocuments()
{
    // Moved out first, so a destructor that retires another document adds to _closed and not to
    // the vector being emptied.
    std::vector<std::unique_ptr<Document>> closed = std::move(_closed);
    _closed.clear();
    closed.clear();
}

void DocumentController::retireDocument(std::unique_ptr<Document> document)
{
    if (!document)
        return;
    // Kept alive at least until the posted purge, so code still running in the document's close()
    // can finish. Without a main loop it stays here until someone purges or the controller is
    // destroyed.
    _closed.push_back(std::move(document));
    if (MainLoop* loop = MainLoop::main()) {
        DocumentController* self = this;
        loop->post([self] {
            // The controller may have been replaced since; only purge the
            // installed one or the fallback that retired the document.
            if (&DocumentController::shared() == self)
                self->purgeClosedDocuments();
        });
    }
}

// --- Reopening and automatic saving -------------------------------------------------------------

std::vector<std::string> DocumentController::pathsOfOpenDocuments() const
{
    // Documents that were never saved have no path and are left out, so openDocumentsAtPaths()
    // cannot bring them back from this list.
    std::vector<std::string> paths;
    for (const Document* document : _documents)
        if (!document->fileURL().empty())
            paths.push_back(document->fileURL());
    return paths;
}

// One bad path does not stop the rest: it is missing from the result and its error text is
// dropped. A path that was already open counts as opened.
std::vector<std::string> DocumentController::openDocumentsAtPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> opened;
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        std::string error;
        if (openDocumentWithContentsOfURL(path, true, &error))
            opened.push_back(path);
    }
    return opened;
}

void DocumentController::autosaveAllDocuments(bool force)
{
    // Works on a copy with a fresh lookup, as in closeAllDocuments(), since saving one document
    // may change the list.
    const std::vector<Document*> documents = _documents;
    for (Document* document : documents)
        if (containsDocument(document))
            document->autosaveIfNeeded(force);
}

void DocumentController::replyToApplicationShouldTerminate(bool terminate)
{
    // Only a refusal resets the flag; the hook is told the answer in both cases.
    if (!terminate)
        _terminating = false;
    if (_hooks.replyToApplicationShouldTerminate)
        _hooks.replyToApplicationShouldTerminate(terminate);
}

} // namespace rt
