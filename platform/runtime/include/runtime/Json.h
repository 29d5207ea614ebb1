#pragma once

#include <runtime/RuntimeExport.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

/// A JSON value, and a small strict reader for the info files of bundles and
/// plug-in bundles.
///
/// The reader accepts RFC 8259 JSON: objects, arrays, strings (escapes
/// \" \\ \/ \b \f \n \r \t and \uXXXX with surrogate pairs, UTF-8 checked),
/// numbers, true, false and null. Info files come from disk and may be
/// damaged or hostile, so the reader never asserts: it reports the first
/// error with its line number, and it bounds nesting depth and input size.
/// Object members keep their file order; a repeated key keeps its first
/// position and takes the later value.
///
/// Values are plain data: copyable, not shared, not synchronised.
class RT_EXPORT Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    struct Limits {
        // Initialised in the constructor rather than in place so that
        // `Limits()` can be a default argument inside this class.
        Limits() : maxDepth(64), maxBytes(1u << 20) {}
        /// Deepest nesting of arrays and objects accepted (default 64).
        std::size_t maxDepth;
        /// Largest input accepted, in bytes (default 1 MiB).
        std::size_t maxBytes;
    };

    /// A null value.
    Json() = default;
    static Json boolean(bool value);
    static Json number(double value);
    static Json string(std::string value);
    static Json array();
    static Json object();

    /// Parses `text`. On success stores the value in `out` and returns true.
    /// On failure leaves `out` untouched, sets `error` to "line N: <what>"
    /// and returns false.
    static bool parse(std::string_view text, Json& out, std::string& error, const Limits& limits = Limits());
    /// Reads and parses a file. Errors read "<path>: line N: <what>", or
    /// "<path>: <reason>" when the file cannot be read.
    static bool parseFile(const std::string& path, Json& out, std::string& error, const Limits& limits = Limits());

    Type type() const { return _type; }
    bool isNull() const { return _type == Type::Null; }
    bool isBool() const { return _type == Type::Bool; }
    bool isNumber() const { return _type == Type::Number; }
    bool isString() const { return _type == Type::String; }
    bool isArray() const { return _type == Type::Array; }
    bool isObject() const { return _type == Type::Object; }
    /// True for a number with no fractional part that fits in 64 bits.
    bool isInteger() const;

    /// The value when of that type, else the fallback.
    bool asBool(bool fallback = false) const { return isBool() ? _bool : fallback; }
    double asNumber(double fallback = 0.0) const { return isNumber() ? _number : fallback; }
    long long asInteger(long long fallback = 0) const;
    /// The text of a string; an empty string for any other type.
    const std::string& asString() const;

    /// Elements of an array or members of an object; 0 for other types.
    std::size_t size() const;
    /// Array element; throws std::out_of_range when out of bounds or not an array.
    const Json& at(std::size_t index) const;
    /// Appends to an array (a null value becomes an empty array first).
    void append(Json value);

    /// The member named `key`, or null when absent or not an object.
    const Json* find(std::string_view key) const;
    /// Member names of an object in file order.
    const std::vector<std::string>& keys() const { return _keys; }
    /// Sets a member (a null value becomes an empty object first).
    void set(std::string key, Json value);

    /// The text as a JSON string literal, quotes included: `"` and `\`
    /// escaped, newline, return and tab as \n, \r, \t, other control
    /// characters as \u00XX; every other byte as it is.
    static std::string quoted(const std::string& text);

private:
    friend class JsonParser;

    Type _type = Type::Null;
    bool _bool = false;
    double _number = 0.0;
    std::string _string;
    // Array elements, or object member values parallel to _keys.
    std::vector<Json> _items;
    std::vector<std::string> _keys;
};

} // namespace rt
