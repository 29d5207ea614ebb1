#pragma once

#include <runtime/RuntimeExport.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rt {

class Pasteboard;

/// What mirrors a pasteboard onto the desktop's clipboard; the interface
/// back-end installs one on the general pasteboard while it runs.
///
/// Both calls come without the pasteboard's lock held, on the thread that
/// changed or reads the board; a bridge may call the board's operations from
/// them (they do not call the bridge again on that thread).
class RT_EXPORT PasteboardBridge {
public:
    virtual ~PasteboardBridge();
    /// After every change (a declaration, added types, clearing, contents
    /// set): the board as it now is.
    virtual void boardChanged(Pasteboard& board) = 0;
    /// Before every read: the bridge refills the board when the desktop's
    /// clipboard was changed by another program since.
    virtual void boardWillBeRead(Pasteboard& board) = 0;
};

/// What provides a declared type's contents only when a reader asks for
/// them (lazy provision): the writer declares the types with an owner and
/// sets the contents of some; a read of a type declared without contents
/// asks the owner, which sets them (setString, setData) from inside the call.
class RT_EXPORT PasteboardOwner {
public:
    virtual ~PasteboardOwner();
    /// Called without the board's lock held, on the reading thread.
    virtual void provideDataForType(Pasteboard& board, const std::string& type) = 0;
    /// The board was declared anew or cleared: this owner has gone.
    virtual void pasteboardChangedOwner(Pasteboard& board);
};

/// A named pasteboard held in memory: the general one that copy and paste
/// use, the drag one, or another by name.
///
/// A copy first declares the types it will provide (which clears what was
/// there and gives a new change count), then sets each type's string or
/// data. Readers ask which types are there, or which of the types they
/// understand comes first, and read a type's contents. The interface
/// back-end bridges the general pasteboard to the desktop's clipboard.
///
/// Threads: every operation takes the pasteboard's own lock.
class RT_EXPORT Pasteboard {
public:
    /// Plain text, UTF-8.
    static constexpr const char* kTypeString = "string";
    /// Rich text (RTF bytes).
    static constexpr const char* kTypeRTF = "rtf";
    /// File names, one per line.
    static constexpr const char* kTypeFileNames = "filenames";

    /// The process's general pasteboard.
    static Pasteboard& general();
    /// The process's drag pasteboard.
    static Pasteboard& drag();

    explicit Pasteboard(std::string name);
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    const std::string& name() const { return _name; }
    /// Grows by one with every declaration and clearing.
    std::int64_t changeCount() const;

    /// Empties the pasteboard and declares the types a copy will provide
    /// (duplicates once); answers the new change count.
    std::int64_t declareTypes(const std::vector<std::string>& types);
    /// The same with an owner that provides the contents left unset when
    /// they are read (the board keeps it until the next declaration).
    std::int64_t declareTypes(const std::vector<std::string>& types, std::shared_ptr<PasteboardOwner> owner);
    /// A board that refuses declarations (as a pasteboard server may):
    /// declareTypes then changes nothing and answers 0.
    void setRefusesDeclarations(bool refuses) { _refusesDeclarations.store(refuses); }
    /// Declares further types without clearing; answers the change count.
    std::int64_t addTypes(const std::vector<std::string>& types);
    /// Empties the pasteboard; answers the new change count.
    std::int64_t clearContents();

    /// Sets the contents of a declared type; false (nothing set) for a type
    /// that was not declared.
    bool setString(const std::string& utf8, const std::string& type);
    bool setData(const std::string& bytes, const std::string& type);

    /// The contents of a type, none when the type is not there or was
    /// declared without contents (after asking the owner, when there is one).
    std::optional<std::string> stringForType(const std::string& type) const;
    std::optional<std::string> dataForType(const std::string& type) const { return stringForType(type); }

    /// The declared types in declaration order.
    std::vector<std::string> types() const;
    bool hasType(const std::string& type) const;
    /// The first of the given types that is declared, "" when none is.
    std::string availableTypeFromArray(const std::vector<std::string>& wanted) const;

    /// True when type is declared without contents and an owner would
    /// provide them on a read: what a bridge offers lazily.
    bool isProvidedLazily(const std::string& type) const;

    /// Every declared type with its contents, in declaration order, without
    /// asking the bridge or the owner: what a bridge mirrors.
    std::vector<std::pair<std::string, std::optional<std::string>>> contents() const;
    /// The bridge (not owned; null removes it). The caller keeps it alive
    /// until it is removed.
    void setBridge(PasteboardBridge* bridge) { _bridge.store(bridge); }
    PasteboardBridge* bridge() const { return _bridge.load(); }

private:
    void changed();
    void willRead() const;
    void replaceOwner(std::shared_ptr<PasteboardOwner> owner);

    struct Item {
        std::string type;
        std::optional<std::string> contents;
    };
    const Item* find(const std::string& type) const;

    const std::string _name;
    mutable std::mutex _mutex;
    std::vector<Item> _items;
    std::int64_t _changeCount = 0;
    std::shared_ptr<PasteboardOwner> _owner;
    std::atomic<PasteboardBridge*> _bridge{nullptr};
    std::atomic<bool> _refusesDeclarations{false};
};

} // namespace rt
