#pragma once

// The values the host render interface hands a host and takes from it for
// published parameters: a boolean, a signed or unsigned integer, a double, a
// UTF-8 string, a colour, an array or a dictionary of string keys (in the
// order they were added).

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <string>
#include <vector>

class QV_EXPORT QVXValue {
public:
    enum class Kind { none, boolean, integer, unsignedInteger, real, string, color, array, dictionary };
    struct Color {
        double red = 0, green = 0, blue = 0, alpha = 1;
    };
    struct Entry;

    QVXValue() = default;
    static QVXValue boolean(bool value);
    static QVXValue integer(std::int64_t value);
    static QVXValue unsignedInteger(std::uint64_t value);
    static QVXValue real(double value);
    static QVXValue string(std::string value);
    static QVXValue color(double red, double green, double blue, double alpha = 1.0);
    static QVXValue array();
    static QVXValue dictionary();

    Kind kind() const { return _kind; }
    bool isNumber() const;
    bool isString() const { return _kind == Kind::string; }

    /// A number (or boolean) as each type; 0 for anything else. Doubles are
    /// truncated towards zero.
    std::int64_t asInteger() const;
    std::uint64_t asUnsigned() const;
    double asDouble() const;
    /// The string; empty for anything else.
    const std::string& asString() const { return _string; }
    /// The colour; black with alpha 1 for anything else.
    const Color& asColor() const { return _color; }

    // Arrays.
    const std::vector<QVXValue>& items() const { return _items; }
    void append(QVXValue value);

    // Dictionaries: plain key lookup (a key holding dots is one key).
    const std::vector<Entry>& entries() const { return _entries; }
    /// Sets the value of key (replacing the value of a key already there).
    void set(const std::string& key, QVXValue value);
    const QVXValue* find(const std::string& key) const;

    bool operator==(const QVXValue& other) const;
    bool operator!=(const QVXValue& other) const { return !(*this == other); }

private:
    Kind _kind = Kind::none;
    bool _bool = false;
    std::int64_t _integer = 0;
    std::uint64_t _unsigned = 0;
    double _real = 0;
    std::string _string;
    Color _color;
    std::vector<QVXValue> _items;
    std::vector<Entry> _entries;
};

struct QVXValue::Entry {
    std::string key;
    QVXValue value;
};
