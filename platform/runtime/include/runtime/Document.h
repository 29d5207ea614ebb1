#pragma once

#include <runtime/RuntimeExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rt {

class Document;
class UndoManager;
struct SavePanel;

/// The ways a document is written.
enum class SaveOperation {
    save,              ///< over the document's own file; the document stays on it
    saveAs,            ///< to a new file that the document moves to
    saveTo,            ///< a copy elsewhere; the document stays where it is
    autosaveElsewhere, ///< an automatic copy elsewhere (the vault)
    autosaveInPlace,   ///< an automatic save over the document's own file
};

/// A file modification date: nanoseconds since the epoch.
using FileDate = std::int64_t;

/// Told when a save or a question that may save ends: the document, whether
/// it saved, and the context the caller gave. Every cancel or failure answers
/// false.
using DidSaveCallback = std::function<void(Document& document, bool didSave, void* context)>;

/// What the interface layer does for a document's windows. Each slot may be
/// left empty: the document then does without (a headless document has no
/// window).
struct RT_EXPORT DocumentWindowHooks {
    /// Makes the document's window controllers (its project window).
    std::function<void(Document& document)> makeWindowControllers;
    /// Brings the document's windows to the front.
    std::function<void(Document& document)> showWindows;
    /// Closes the document's windows (the document is closing).
    std::function<void(Document& document)> closeWindows;
    /// The window sheets run on, or null when the document has none.
    std::function<const void*(const Document& document)> windowForSheet;
};

/// The platform side of an open document: its file and type, whether it has
/// unsaved changes (a change count), its undo manager, and reading, writing,
/// saving and reverting. Window documents derive from it and override the
/// reading and writing. Main thread only.
class RT_EXPORT Document {
public:
    enum class Change {
        done,              ///< an edit
        undone,            ///< an undo
        redone,            ///< a redo
        cleared,           ///< saved or reverted: no unsaved changes
        readOtherContents, ///< the content came from another file: counts as changed until saved
        autosaved,         ///< an automatic copy holds the current content
        discardable,       ///< an edit that need not be kept (counts as done, marks the changes discardable)
    };

    Document();
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    /// The window hooks of every document (filled by the interface layer).
    static void setWindowHooks(const DocumentWindowHooks& hooks);
    static const DocumentWindowHooks& windowHooks();

    // --- File and type ------------------------------------------------------------

    /// The document's file as an absolute path ("" while untitled).
    const std::string& fileURL() const { return _fileURL; }
    void setFileURL(const std::string& path) { _fileURL = path; }
    /// The type identifier of the file (its extension's type).
    const std::string& fileType() const { return _fileType; }
    void setFileType(const std::string& type) { _fileType = type; }
    /// The file's name without folder and extension, the name given by
    /// setDisplayName, or "Untitled".
    std::string displayName() const;
    void setDisplayName(const std::string& name) { _displayName = name; }

    /// The modification date of the file as last read or written by this
    /// document (none while untitled).
    std::optional<FileDate> fileModificationDate() const { return _fileModificationDate; }
    void setFileModificationDate(std::optional<FileDate> date) { _fileModificationDate = date; }
    /// The modification date of the file at the document's URL now, read
    /// from the file system (none when there is no file).
    std::optional<FileDate> fileModificationDateOnDisk() const;
    /// The modification date of the file or folder at path (links followed).
    static std::optional<FileDate> modificationDateOfFile(const std::string& path);

    // --- Changes ------------------------------------------------------------------

    /// Edits and redos count up, undos down; cleared resets to 0;
    /// readOtherContents makes the document count as changed. Each step the
    /// undo manager records counts as an edit, and its undos and redos as
    /// undos and redos.
    virtual void updateChangeCount(Change change);
    long changeCount() const { return _changeCount; }
    bool isDocumentEdited() const { return _changeCount != 0; }
    /// Changes made since the last automatic copy.
    bool hasUnautosavedChanges() const { return _unautosaved; }
    /// The unsaved changes are all discardable ones.
    bool hasOnlyDiscardableChanges() const { return _changeCount != 0 && _discardable; }

    UndoManager* undoManager() const { return _undoManager.get(); }

    // --- Reading and writing (overridden by document classes) ---------------------

    /// Reads the document's content from path. Here: fails.
    virtual bool readFromURL(const std::string& path, const std::string& type, std::string* error);
    /// Writes the whole content to path. Here: fails.
    virtual bool writeToURL(const std::string& path, const std::string& type, std::string* error);
    /// Writes for operation; originalPath is the file being replaced ("" for
    /// none). Here: writeToURL.
    virtual bool writeToURLForOperation(const std::string& path, const std::string& type, SaveOperation operation,
                                        const std::string& originalPath, std::string* error);
    /// Writes so that path holds either its old content or the whole new
    /// one, never a mix: writes a temporary file (or folder) beside path
    /// through writeToURLForOperation, gives it the modes, owner and user
    /// attributes of the file it replaces (new files: 0666 less the umask),
    /// flushes it and renames it over path. On any failure path keeps its
    /// old content, no temporary remains and the answer is false.
    virtual bool writeSafelyToURL(const std::string& path, const std::string& type, SaveOperation operation,
                                  std::string* error);

    // --- Saving ---------------------------------------------------------------------

    /// Writes safely to path for operation and tells callback. On success a
    /// save or save-as moves the document to path and type and clears its
    /// changes; an automatic save marks the changes as autosaved; a save-to
    /// changes nothing. The file's modification date is recorded for the
    /// operations that keep the document on the file.
    virtual void saveToURL(const std::string& path, const std::string& type, SaveOperation operation,
                           DidSaveCallback callback, void* context);
    /// The Save command with a delegate: without a file (or type) the save
    /// panel runs for save-as, else the document saves over its file.
    virtual void saveDocumentWithDelegate(DidSaveCallback callback, void* context);
    /// Runs the save panel for operation; a chosen path is saved to with the
    /// panel's type, a cancel answers false.
    virtual void runModalSavePanelForSaveOperation(SaveOperation operation, DidSaveCallback callback, void* context);
    /// Lets the document adjust the panel before it runs; false stops the
    /// save. Here: true.
    virtual bool prepareSavePanel(SavePanel& panel);
    /// The types the panel offers for operation: the controller's writable
    /// types (the document's own first).
    virtual std::vector<std::string> writableTypesForSaveOperation(SaveOperation operation) const;
    /// Menu commands: Save, Save As and Save To, without a delegate.
    virtual void saveDocument();
    virtual void saveDocumentAs();
    virtual void saveDocumentTo();

    // --- Reverting ------------------------------------------------------------------

    /// Reads the file again. On success the changes are cleared, undo is
    /// emptied and the modification date recorded; on failure nothing of the
    /// document changes and the answer is false.
    virtual bool revertToContentsOfURL(const std::string& path, const std::string& type, std::string* error);
    /// The Revert command: reverts to the document's file, telling the user
    /// when that fails. Answers whether it reverted.
    virtual bool revertDocumentToSaved();

    // --- Windows and closing ----------------------------------------------------------

    /// Makes the window controllers through the window hooks.
    virtual void makeWindowControllers();
    void showWindows();
    /// The window sheets run on, or null.
    const void* windowForSheet() const;
    /// Closes the windows and leaves the document controller. A document
    /// the controller owned is destroyed on a later pass of the main loop,
    /// or, without a main loop, when the controller purges its closed
    /// documents.
    virtual void close();
    bool isClosed() const { return _closed; }

    /// Autosave: writes a copy when needed (force: now). Here: nothing; the
    /// window document fills it.
    virtual void autosaveIfNeeded(bool force);

    /// Shows message as a critical alert through the current interaction.
    void presentError(const std::string& title, const std::string& message) const;

    /// The last error text of a read, write or save ("" when it succeeded).
    const std::string& lastError() const { return _lastError; }

protected:
    void setLastError(std::string error) { _lastError = std::move(error); }

private:
    std::string _fileURL;
    std::string _fileType;
    std::string _displayName;
    std::optional<FileDate> _fileModificationDate;
    long _changeCount = 0;
    bool _unautosaved = false;
    bool _discardable = false;
    bool _closed = false;
    std::string _lastError;
    std::unique_ptr<UndoManager> _undoManager;
};

} // namespace rt
