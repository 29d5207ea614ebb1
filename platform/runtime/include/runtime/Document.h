#pragma once

#include <runtime/RuntimeExport.h>

#include <memory>
#include <string>

namespace rt {

class UndoManager;

/// The platform side of an open document: its file URL and type, whether it
/// has unsaved changes (a change count) and its undo manager. Window
/// documents derive from it. Main thread only.
class RT_EXPORT Document {
public:
    enum class Change {
        done,    ///< an edit
        undone,  ///< an undo
        redone,  ///< a redo
        cleared, ///< saved or reverted: no unsaved changes
    };

    Document();
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    /// The document's file as an absolute path ("" while untitled).
    const std::string& fileURL() const { return _fileURL; }
    void setFileURL(const std::string& path) { _fileURL = path; }
    /// The type identifier of the file (its extension's type).
    const std::string& fileType() const { return _fileType; }
    void setFileType(const std::string& type) { _fileType = type; }

    /// Edits and redos count up, undos down; cleared resets to 0.
    virtual void updateChangeCount(Change change);
    long changeCount() const { return _changeCount; }
    bool isDocumentEdited() const { return _changeCount != 0; }

    UndoManager* undoManager() const { return _undoManager.get(); }

private:
    std::string _fileURL;
    std::string _fileType;
    long _changeCount = 0;
    std::unique_ptr<UndoManager> _undoManager;
};

} // namespace rt
