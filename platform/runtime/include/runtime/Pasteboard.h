#pragma once

#include <runtime/RuntimeExport.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rt {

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
    /// Declares further types without clearing; answers the change count.
    std::int64_t addTypes(const std::vector<std::string>& types);
    /// Empties the pasteboard; answers the new change count.
    std::int64_t clearContents();

    /// Sets the contents of a declared type; false (nothing set) for a type
    /// that was not declared.
    bool setString(const std::string& utf8, const std::string& type);
    bool setData(const std::string& bytes, const std::string& type);

    /// The contents of a type, none when the type is not there or was
    /// declared without contents.
    std::optional<std::string> stringForType(const std::string& type) const;
    std::optional<std::string> dataForType(const std::string& type) const { return stringForType(type); }

    /// The declared types in declaration order.
    std::vector<std::string> types() const;
    bool hasType(const std::string& type) const;
    /// The first of the given types that is declared, "" when none is.
    std::string availableTypeFromArray(const std::vector<std::string>& wanted) const;

private:
    struct Item {
        std::string type;
        std::optional<std::string> contents;
    };
    const Item* find(const std::string& type) const;

    const std::string _name;
    mutable std::mutex _mutex;
    std::vector<Item> _items;
    std::int64_t _changeCount = 0;
};

} // namespace rt
