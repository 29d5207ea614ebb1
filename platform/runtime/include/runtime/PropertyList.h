#pragma once

#include <runtime/RuntimeExport.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rt {

/// One property-list value: null, a truth value, a 64-bit integer, a real, a
/// UTF-8 string, raw data, a date, an array of values or a dictionary from
/// string keys to values.
///
/// Values are immutable and cheap to copy: arrays and dictionaries are shared
/// between copies, so a value may be handed to any thread. To change a
/// container, copy it out (`array()`, `dictionary()`), change the copy and
/// build a new value from it.
///
/// Property lists are read from and written to the XML property-list format
/// (`readXML`, `writeXML`). The reader takes outside input: it refuses any
/// document type declaration and entity definitions, caps nesting depth,
/// element count and text length, and on any error leaves its output
/// untouched and names the line.
class RT_EXPORT PropertyList {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    using Array = std::vector<PropertyList>;
    /// Keys are kept sorted, which also makes written files deterministic.
    using Dictionary = std::map<std::string, PropertyList>;
    using Data = std::vector<std::uint8_t>;

    /// A point in time: seconds since 1970-01-01 00:00:00 UTC. A distinct type
    /// so that a date never reads as a plain real.
    struct Date {
        double secondsSince1970 = 0;
        bool operator==(const Date&) const = default;
    };

    /// Null.
    PropertyList();
    PropertyList(std::nullptr_t);
    PropertyList(bool value);
    PropertyList(int value);
    PropertyList(std::int64_t value);
    PropertyList(double value);
    PropertyList(const char* utf8);
    PropertyList(std::string utf8);
    PropertyList(std::string_view utf8);
    PropertyList(Data data);
    PropertyList(Date date);
    PropertyList(Array array);
    PropertyList(Dictionary dictionary);

    // Without these, pointers and other integer types would quietly pick the
    // bool or int overloads.
    PropertyList(const void*) = delete;
    PropertyList(long long value) : PropertyList(static_cast<std::int64_t>(value)) {}
    PropertyList(unsigned value) : PropertyList(static_cast<std::int64_t>(value)) {}
    PropertyList(float value) : PropertyList(static_cast<double>(value)) {}

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    /// An integer or a real.
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    /// The stored value when the type matches; otherwise false, 0, an empty
    /// string, container or data, or the date 0. No conversion between kinds
    /// happens here (the user-defaults store has its own conversion rules).
    bool boolValue() const;
    std::int64_t integerValue() const;
    double realValue() const;
    const std::string& string() const;
    const Data& data() const;
    Date date() const;
    const Array& array() const;
    const Dictionary& dictionary() const;

    /// A dictionary's entry for `key`, or null when there is none or this is
    /// not a dictionary.
    PropertyList valueForKey(const std::string& key) const;

    /// Deep comparison; integers and reals are different kinds, so 1 != 1.0.
    bool operator==(const PropertyList& other) const;
    bool operator!=(const PropertyList& other) const { return !(*this == other); }

    /// The name of a type as the XML format spells it ("dict", "integer" ...;
    /// "null" for null).
    static const char* typeName(Type type);

    /// Limits the reader puts on one document; the defaults suit every file
    /// this system reads.
    struct ReadLimits {
        /// Deepest element nesting, the <plist> element included.
        int maxDepth = 256;
        /// Elements in the whole document.
        std::size_t maxElements = 1000000;
        /// Characters of text in one element (strings, data, keys ...).
        std::size_t maxTextLength = 64u * 1024u * 1024u;
    };

    /// Parses an XML property list: a <plist> element holding one value, or a
    /// bare value element. On success `out` receives the value and true is
    /// answered. On failure `out` is untouched, false is answered and `error`
    /// (when given) receives "line N: " and what is wrong.
    static bool readXML(std::string_view xml, PropertyList& out, std::string* error = nullptr);
    /// As above, with other limits.
    static bool readXML(std::string_view xml, PropertyList& out, std::string* error, const ReadLimits& limits);

    /// Writes `value` as an XML property list (UTF-8, tab-indented, dictionary
    /// keys in sorted order, no document type declaration), appending nothing
    /// to `out` on failure. Fails, with the reason in `error`, when the value
    /// holds a null (the format has no null) or a string or key that XML
    /// cannot carry (invalid UTF-8 or control characters other than tab, line
    /// feed and carriage return).
    static bool writeXML(const PropertyList& value, std::string& out, std::string* error = nullptr);

private:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Date,
                                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>>;
    Storage _value;
};

} // namespace rt
