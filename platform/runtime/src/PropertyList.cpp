/*
 * Holds a property list as a tree of typed values and converts it to and from XML. For reading,
 * expat drives Reader, which keeps a stack of open elements, turns each one into a value as it
 * closes and hands that to its parent until the root is left. For writing, Writer walks the tree
 * recursively and refuses what could not be read back. Both directions report the first problem as
 * a message and leave the caller's output as it was on failure. Dates go through the calendar
 * functions at the end, which count days from 1970-01-01.
 */
#include <runtime/PropertyList.h>

#include <runtime/CivilCalendar.h>

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>

namespace rt {

// ---------------------------------------------------------------------------
// Values

PropertyList::PropertyList() = default;
PropertyList::PropertyList(std::nullptr_t) {}
PropertyList::PropertyList(bool value) : _value(value) {}
PropertyList::PropertyList(int value) : _value(static_cast<std::int64_t>(value)) {}
PropertyList::PropertyList(std::int64_t value) : _value(value) {}
PropertyList::PropertyList(double value) : _value(value) {}
// Without this overload a string literal would convert to bool, since the built-in pointer
// conversion beats the one to std::string. A null pointer becomes an empty string.
PropertyList::PropertyList(const char* utf8) : _value(std::string(utf8 ? utf8 : "")) {}
PropertyList::PropertyList(std::string utf8) : _value(std::move(utf8)) {}
PropertyList::PropertyList(std::string_view utf8) : _value(std::string(utf8)) {}
PropertyList::PropertyList(Data data) : _value(std::move(data)) {}
PropertyList::PropertyList(Date date) : _value(date) {}
// Arrays and dictionaries sit behind a shared pointer to const, so copying a value shares the
// whole subtree instead of duplicating it.
PropertyList::PropertyList(Array array) : _value(std::make_shared<const Array>(std::move(array))) {}
PropertyList::PropertyList(Dictionary dictionary)
    : _value(std::make_shared<const Dictionary>(std::move(dictionary)))
{
}

PropertyList::Type PropertyList::type() const
{
    // The variant's alternatives are listed in the order of Type.
    return static_cast<Type>(_value.index());
}

// The typed getters convert nothing: a value of another type gives the neutral result. An integer
// 1 is false here, and realValue of an integer 3 is 0.0, so check type() where the difference
// matters.
bool PropertyList::boolValue() const
{
    const bool* v = std::get_if<bool>(&_value);
    return v ? *v : false;
}

std::int64_t PropertyList::integerValue() const
{
    const std::int64_t* v = std::get_if<std::int64_t>(&_value);
    return v ? *v : 0;
}

double PropertyList::realValue() const
{
    const double* v = std::get_if<double>(&_value);
    return v ? *v : 0.0;
}

// The reference points into this value, or to a shared empty string on a type mismatch. It must
// not be used after the value is changed or destroyed; the same holds for data, array and
// dictionary.
const std::string& PropertyList::string() const
{
    static const std::string empty;
    const std::string* v = std::get_if<std::string>(&_value);
    return v ? *v : empty;
}

const PropertyList::Data& PropertyList::data() const
{
    static const Data empty;
    const Data* v = std::get_if<Data>(&_value);
    return v ? *v : empty;
}

PropertyList::Date PropertyList::date() const
{
    const Date* v = std::get_if<Date>(&_value);
    return v ? *v : Date();
}

const PropertyList::Array& PropertyList::array() const
{
    static const Array empty;
    const auto* v = std::get_if<std::shared_ptr<const Array>>(&_value);
    return v ? **v : empty;
}

const PropertyList::Dictionary& PropertyList::dictionary() const
{
    static const Dictionary empty;
    const auto* v = std::get_if<std::shared_ptr<const Dictionary>>(&_value);
    return v ? **v : empty;
}

// A missing key and a value that is no dictionary both give null, so lookups can be chained
// through absent levels without checks between them.
PropertyList PropertyList::valueForKey(const std::string& key) const
{
    const Dictionary& d = dictionary();
    const auto it = d.find(key);
    return it == d.end() ? PropertyList() : it->second;
}

bool PropertyList::operator==(const PropertyList& other) const
{
    if (type() != other.type())
        return false;
    // Containers are compared by content. The default comparison would compare their shared
    // pointers and call two equal arrays different when they were built separately. Integer 1 and
    // real 1.0 differ already by type.
    switch (type()) {
    case Type::Array: return array() == other.array();
    case Type::Dictionary: return dictionary() == other.dictionary();
    default: return _value == other._value;
    }
}

const char* PropertyList::typeName(Type type)
{
    switch (type) {
    case Type::Null: return "null";
    case Type::Bool: return "boolean";
    case Type::Integer: return "integer";
    case Type::Real: return "real";
    case Type::String: return "string";
    case Type::Data: return "data";
    case Type::Date: return "date";
    case Type::Array: return "array";
    case Type::Dictionary: return "dict";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Shared helpers

namespace {

// A symbol's position is its 6-bit value. The writer indexes this table directly and parseBase64
// builds the inverse from it, so the two cannot drift apart.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the caller's characters, valid no longer than they are.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isXMLSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isXMLSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// ---------------------------------------------------------------------------
// Writer

class Writer {
public:
    explicit Writer(std::string& out) : _out(out) {}

    // Appends value and, by recursion, all it contains; depth is 1 for the value directly inside
    // <plist>. With a limit of 3, an array of strings fits, but an array of arrays of strings does
    // not. A failure deep down returns false through every level and leaves half-written text in
    // _out, so the caller must discard it.
    bool write(const PropertyList& value, int depth)
    {
        // Never write what the reader would refuse to read back; the reader
        // counts the <plist> element as one level.
        if (depth + 1 > PropertyList::ReadLimits().maxDepth)
            return fail("nesting deeper than " + std::to_string(PropertyList::ReadLimits().maxDepth) + " levels");
        switch (value.type()) {
        case PropertyList::Type::Null: return fail("null has no property-list form");
        case PropertyList::Type::Bool:
            line(depth, value.boolValue() ? "<true/>" : "<false/>");
            return true;
        case PropertyList::Type::Integer: {
            char buf[32];
            const auto r = std::to_chars(buf, buf + sizeof buf, value.integerValue());
            element(depth, "integer", std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
            return true;
        }
        case PropertyList::Type::Real: element(depth, "real", realText(value.realValue())); return true;
        case PropertyList::Type::String: {
            std::string escaped;
            if (!escape(value.string(), escaped))
                return false;
            element(depth, "string", escaped);
            return true;
        }
        case PropertyList::Type::Data: element(depth, "data", base64(value.data())); return true;
        case PropertyList::Type::Date: {
            std::string text;
            if (!dateText(value.date().secondsSince1970, text))
                return false;
            element(depth, "date", text);
            return true;
        }
        case PropertyList::Type::Array: {
            const PropertyList::Array& items = value.array();
            // The short form reads back as an empty container, because the reader sees a start and
            // an end with nothing between.
            if (items.empty()) {
                line(depth, "<array/>");
                return true;
            }
            line(depth, "<array>");
            for (const PropertyList& item : items)
                if (!write(item, depth + 1))
                    return false;
            line(depth, "</array>");
            return true;
        }
        case PropertyList::Type::Dictionary: {
            const PropertyList::Dictionary& entries = value.dictionary();
            if (entries.empty()) {
                line(depth, "<dict/>");
                return true;
            }
            line(depth, "<dict>");
            for (const auto& [key, item] : entries) {
                std::string escaped;
                if (!escape(key, escaped))
                    return false;
                // The key is written at the depth of its value and directly before it, the
                // alternation that Reader demands.
                element(depth + 1, "key", escaped);
                if (!write(item, depth + 1))
                    return false;
            }
            line(depth, "</dict>");
            return true;
        }
        }
        return fail("unknown value type");
    }

    const std::string& error() const { return _error; }

private:
    // Returns false so that callers can record the reason and give up in one statement.
    bool fail(std::string message)
    {
        _error = std::move(message);
        return false;
    }

    // Depth 1 gets no tab, depth 2 one, depth 3 two.
    void indent(int depth)
    {
        // The <plist> element and its value both sit at the left margin.
        for (int i = 1; i < depth; ++i)
            _out += '\t';
    }

    void line(int depth, std::string_view text)
    {
        indent(depth);
        _out += text;
        _out += '\n';
    }

    // Writes text as it is, so anything that may hold markup characters must have gone through
    // escape before.
    void element(int depth, std::string_view tag, std::string_view text)
    {
        indent(depth);
        _out += '<';
        _out += tag;
        _out += '>';
        _out += text;
        _out += "</";
        _out += tag;
        _out += ">\n";
    }

    // The words for the special values are ones that parseReal accepts, so they survive a round
    // trip.
    static std::string realText(double v)
    {
        if (std::isnan(v))
            return "nan";
        if (std::isinf(v))
            return v > 0 ? "inf" : "-inf";
        char buf[64];
        // Shortest text that reads back as the same double, locale-free.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    }

    static std::string base64(const PropertyList::Data& data)
    {
        std::string out;
        // Four symbols for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
        out.reserve((data.size() + 2) / 3 * 4);
        std::size_t i = 0;
        // Three bytes form 24 bits, cut into four 6-bit symbols from the top: 4D 61 6E becomes
        // "TWFu". The loop stops with 0, 1 or 2 bytes left.
        for (; i + 2 < data.size(); i += 3) {
            const std::uint32_t n = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
            out += kBase64Alphabet[(n >> 18) & 63];
            out += kBase64Alphabet[(n >> 12) & 63];
            out += kBase64Alphabet[(n >> 6) & 63];
            out += kBase64Alphabet[n & 63];
        }
        // One byte fills 8 of 12 bits and the rest are zero: 4D becomes "TQ==". Two bytes fill 16
        // of 18: 4D 61 becomes "TWE=".
        if (i + 1 == data.size()) {
            const std::uint32_t n = std::uint32_t(data[i]) << 16;
            out += kBase64Alphabet[(n >> 18) & 63];
            out += kBase64Alphabet[(n >> 12) & 63];
            out += "==";
        } else if (i + 2 == data.size()) {
            const std::uint32_t n = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
            out += kBase64Alphabet[(n >> 18) & 63];
            out += kBase64Alphabet[(n >> 12) & 63];
            out += kBase64Alphabet[(n >> 6) & 63];
            out += '=';
        }
        return out;
    }

    // Builds the text that parseDate reads, in UTC.
    bool dateText(double seconds, std::string& out)
    {
        if (!std::isfinite(seconds))
            return fail("date is not a finite time");
        // Rounding down, not towards zero, keeps the fraction positive before 1970: -0.25 becomes
        // -1 second and 750000 microseconds.
        double whole = std::floor(seconds);
        // Files keep dates to the microsecond.
        auto micros = static_cast<std::int64_t>(std::llround((seconds - whole) * 1e6));
        // Rounding can reach a full second: 0.9999999 gives 1000000 microseconds, which must carry
        // over, as the fraction has only six digits. The carry comes before the range check, so it
        // cannot slip past the last second of 9999.
        if (micros >= 1000000) {
            whole += 1;
            micros -= 1000000;
        }
        // Years 1 to 9999 fit the four-digit form; that range in seconds.
        if (whole < -62135596800.0 || whole > 253402300799.0)
            return fail("date outside the years 1 to 9999");
        // The range check above guarantees that the value fits the integer type.
        const auto total = static_cast<std::int64_t>(whole);
        std::int64_t days = total / 86400;
        std::int64_t rest = total % 86400;
        // Integer division rounds towards zero, so times before 1970 need a correction: -1 gives
        // day 0 and rest -1, which become day -1 and rest 86399, or 1969-12-31T23:59:59.
        if (rest < 0) {
            rest += 86400;
            --days;
        }
        std::int64_t y;
        unsigned m, d;
        civilFromDays(days, y, m, d);
        char buf[64];
        int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                              static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                              static_cast<int>(rest % 60));
        out.assign(buf, static_cast<std::size_t>(n));
        if (micros != 0) {
            n = std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
            std::string frac(buf, static_cast<std::size_t>(n));
            // Drops trailing zeros, so ".750000" becomes ".75". The loop stops at a nonzero digit,
            // which must be there because micros is not 0.
            while (frac.back() == '0')
                frac.pop_back();
            out += frac;
        }
        out += 'Z';
        return true;
    }

    // Escapes text for element content, refusing what XML 1.0 cannot carry.
    bool escape(const std::string& text, std::string& out)
    {
        // Text is appended to out, so callers pass an empty string. Each turn of the loop decodes
        // one whole UTF-8 character, checks it and copies or replaces it.
        out.reserve(text.size());
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p < end) {
            const unsigned char c = *p;
            std::uint32_t cp;
            int length;
            // The high bits of the first byte give the length of the character, the low bits the
            // top of its code point. A stray continuation byte matches none of the patterns and is
            // refused.
            if (c < 0x80) {
                cp = c;
                length = 1;
            } else if ((c & 0xE0) == 0xC0) {
                cp = c & 0x1F;
                length = 2;
            } else if ((c & 0xF0) == 0xE0) {
                cp = c & 0x0F;
                length = 3;
            } else if ((c & 0xF8) == 0xF0) {
                cp = c & 0x07;
                length = 4;
            } else {
                return fail("string is not valid UTF-8");
            }
            // Must come before the continuation bytes are read, or a character cut off at the end
            // would be read past the string.
            if (end - p < length)
                return fail("string is not valid UTF-8");
            for (int i = 1; i < length; ++i) {
                if ((p[i] & 0xC0) != 0x80)
                    return fail("string is not valid UTF-8");
                // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = U+00E9.
                cp = (cp << 6) | (p[i] & 0x3F);
            }
            // Indexed by length, the smallest code point that needs that many bytes. It catches
            // overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes require.
            // Surrogates and values above U+10FFFF are refused with them.
            static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return fail("string is not valid UTF-8");
            if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF) {
                // Only code points up to U+FFFF get here, so four hex digits are enough and the
                // message fits the buffer.
                char buf[48];
                std::snprintf(buf, sizeof buf, "string holds U+%04X, which XML cannot carry", cp);
                return fail(buf);
            }
            switch (cp) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            // Escaping this as well keeps the sequence "]]>" out of the content, where XML forbids
            // it.
            case '>': out += "&gt;"; break;
            // A raw carriage return would come back as a line feed.
            case '\r': out += "&#13;"; break;
            default: out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
            }
            p += length;
        }
        return true;
    }

    std::string& _out;
    std::string _error;
};

// ---------------------------------------------------------------------------
// Reader

enum class Kind { Plist, Dict, Array, Key, String, Integer, Real, True, False, Data, Date };

// Names must match exactly, case included; start turns nullopt into an error.
std::optional<Kind> kindOf(std::string_view name)
{
    static constexpr std::pair<std::string_view, Kind> kKinds[] = {
        {"plist", Kind::Plist},   {"dict", Kind::Dict}, {"array", Kind::Array}, {"key", Kind::Key},
        {"string", Kind::String}, {"integer", Kind::Integer}, {"real", Kind::Real}, {"true", Kind::True},
        {"false", Kind::False},   {"data", Kind::Data}, {"date", Kind::Date},
    };
    for (const auto& [n, k] : kKinds)
        if (n == name)
            return k;
    return std::nullopt;
}

// For these elements characters are collected and interpreted at the end tag; in the others only
// white space may stand.
bool holdsText(Kind k)
{
    return k == Kind::Key || k == Kind::String || k == Kind::Integer || k == Kind::Real || k == Kind::Data ||
           k == Kind::Date;
}

// Accepts decimal digits with white space around them and one optional sign. The whole text must
// be used up, so "0x1F" fails: the conversion stops after the 0.
bool parseInteger(std::string_view text, std::int64_t& out, std::string& error)
{
    std::string_view s = trimmed(text);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    // from_chars takes no plus, so one has been removed by hand. The size comparison shows whether
    // that happened: "-5" passes, while "+-5" and "++5" are refused.
    if (s.empty() || s.front() == '+' || (s.size() != trimmed(text).size() && s.front() == '-')) {
        error = "integer \"" + std::string(text) + "\" is not a number";
        return false;
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec == std::errc::result_out_of_range) {
        error = "integer " + std::string(s) + " is out of range";
        return false;
    }
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
        error = "integer \"" + std::string(text) + "\" is not a number";
        return false;
    }
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, because std::equal takes the length from a alone and would run
    // past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, hence the casts for
               // bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Tries the special words first and the number after them. out is written only on success.
bool parseReal(std::string_view text, double& out, std::string& error)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // The sign counts for infinity but is ignored here: "-nan" and "nan" give the same result.
    if (equalsIgnoringCase(body, "nan")) {
        out = std::nan("");
        return true;
    }
    if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
        out = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    // from_chars refuses a leading plus, so one is dropped; a second sign after it, as in "+-1",
    // would otherwise slip through as a negative number.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
            error = "real \"" + std::string(text) + "\" is not a number";
            return false;
        }
    }
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Syntax is judged before range, because an out-of-range number still reports how far it
    // matched: "1e400x" is not a number, "1e400" is out of range.
    if (s.empty() || r.ec == std::errc::invalid_argument || r.ptr != s.data() + s.size()) {
        error = "real \"" + std::string(text) + "\" is not a number";
        return false;
    }
    if (r.ec == std::errc::result_out_of_range) {
        error = "real " + std::string(s) + " is out of range";
        return false;
    }
    out = v;
    return true;
}

// Skips white space anywhere, so data broken into lines is accepted. On failure out may already
// hold the bytes decoded so far, which is why end passes a local.
bool parseBase64(std::string_view text, PropertyList::Data& out, std::string& error)
{
    int values[256];
    std::fill(std::begin(values), std::end(values), -1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    out.clear();
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int count = 0;
    int padding = 0;
    for (char ch : text) {
        if (isXMLSpace(ch))
            continue;
        if (ch == '=') {
            ++padding;
            continue;
        }
        const int v = values[static_cast<unsigned char>(ch)];
        // Besides unknown symbols, this refuses a symbol after the first "=", as in "TQ==TQ==".
        if (v < 0 || padding > 0) {
            error = "data is not valid base64";
            return false;
        }
        // Four symbols collect 24 bits, which leave as three bytes; the reset then keeps group
        // from overflowing.
        group = (group << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // A trailing group of 2 or 3 symbols carries 1 or 2 bytes; padding, when
    // present, must complete it.
    if (count == 1 || padding > 2 || (padding > 0 && count + padding != 4)) {
        // A single leftover symbol has 6 bits, too few for a byte. Padding may be missing
        // altogether, so "TQ" passes like "TQ==", but "TQ=" fails because 2 + 1 is not 4.
        error = "data is not valid base64";
        return false;
    }
    // Two symbols hold 12 bits, of which the low 4 are filler: "TQ" is 19 * 64 + 16 = 1232, and
    // 1232 >> 4 = 77, or 4D. Three symbols hold 18 bits with 2 of filler, hence the shifts by 10
    // and 2.
    if (count == 2) {
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z", UTC.
bool parseDate(std::string_view text, double& out, std::string& error)
{
    const std::string_view s = trimmed(text);
    // Always returns false, so each check can end with return bad().
    auto bad = [&] {
        error = "date \"" + std::string(text) + "\" is not of the form YYYY-MM-DDTHH:MM:SSZ";
        return false;
    };
    // Reads exactly n digits at pos, with no sign or space allowed, so a parsed field is never
    // negative.
    auto digits = [&](std::size_t pos, std::size_t n, int& value) {
        if (pos + n > s.size())
            return false;
        value = 0;
        for (std::size_t i = pos; i < pos + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            value = value * 10 + (s[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, se;
    // The size test must stay first, as the fixed positions after it rely on 20 characters. With
    // exactly 20, the final Z is at index 19.
    if (s.size() < 20 || !digits(0, 4, y) || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' ||
        !digits(8, 2, d) || s[10] != 'T' || !digits(11, 2, h) || s[13] != ':' || !digits(14, 2, mi) ||
        s[16] != ':' || !digits(17, 2, se) || s.back() != 'Z')
        return bad();
    double fraction = 0;
    if (s.size() > 20) {
        // A size of 21 means a dot directly before the Z, a fraction without digits.
        if (s[19] != '.' || s.size() == 21)
            return bad();
        double scale = 0.1;
        // Stops before the closing Z. Each digit counts a tenth of the one before: ".75" adds 7 *
        // 0.1 + 5 * 0.01.
        for (std::size_t i = 20; i + 1 < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9')
                return bad();
            fraction += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
    // The month is checked before daysInMonth uses it as an index. A leap second, written as
    // second 60, is refused.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > daysInMonth(y, static_cast<unsigned>(mo)) ||
        h > 23 || mi > 59 || se > 59)
        return bad();
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // "1970-01-02T00:00:01Z" is day 1, so 86400 + 1 = 86401 seconds.
    out = static_cast<double>(days * 86400 + h * 3600 + mi * 60 + se) + fraction;
    return true;
}

// Builds one value from one document through expat callbacks. The parser and the stack are spent
// after a call to parse, so each document needs a new Reader.
class Reader {
public:
    explicit Reader(const PropertyList::ReadLimits& limits) : _limits(limits)
    {
        _parser = XML_ParserCreate(nullptr);
        if (!_parser)
            return;
        // expat calls plain functions, so the static handlers get this object back through the
        // user data pointer and forward to start, end and text.
        XML_SetUserData(_parser, this);
        XML_SetElementHandler(_parser, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler(_parser, &Reader::onText);
        // Outside input: no document type, no entity definitions, and no
        // external entity handler is ever installed, so nothing outside the
        // text is fetched and no entity can expand.
        XML_SetStartDoctypeDeclHandler(_parser, &Reader::onDoctype);
        XML_SetEntityDeclHandler(_parser, &Reader::onEntityDecl);
        XML_SetParamEntityParsing(_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    ~Reader()
    {
        if (_parser)
            XML_ParserFree(_parser);
    }

    // The parser keeps the address of this object, so a copy would have its callbacks go to the
    // original, and both would free the same parser.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool parse(std::string_view xml, PropertyList& out, std::string& error)
    {
        if (!_parser) {
            error = "line 0: cannot create an XML parser";
            return false;
        }
        // XML_Parse takes an int length: feed large input in pieces.
        constexpr std::size_t kChunk = 1u << 20;
        std::size_t offset = 0;
        // The test comes at the end so that empty input still makes one final call, in which expat
        // reports the missing element. Input of 2.5 MiB goes in as 1, 1 and 0.5 MiB, with last
        // true only for the third piece.
        do {
            const std::size_t n = std::min(kChunk, xml.size() - offset);
            const bool last = offset + n == xml.size();
            if (XML_Parse(_parser, xml.data() + offset, static_cast<int>(n), last) != XML_STATUS_OK) {
                // Our own handlers stop the parser with their reason; otherwise
                // the XML itself is malformed.
                if (_error.empty())
                    _error = "line " + std::to_string(XML_GetCurrentLineNumber(_parser)) + ": " +
                             XML_ErrorString(XML_GetErrorCode(_parser));
                error = _error;
                return false;
            }
            offset += n;
        } while (offset < xml.size());
        if (!_haveRoot) {
            error = "line 1: no property-list value";
            return false;
        }
        // Reached only after the whole input parsed, so a failed read never touches out.
        out = std::move(_root);
        return true;
    }

private:
    // An element that is open but not yet closed. Which members are used depends on kind: text for
    // scalars, items for arrays, entries and pendingKey for dictionaries.
    struct Frame {
        Kind kind;
        std::string text;
        PropertyList::Array items;
        PropertyList::Dictionary entries;
        // Set between the end of a <key> and the end of its value; start and end use it to enforce
        // strict alternation.
        std::optional<std::string> pendingKey;
        bool hasValue = false; // <plist> only
    };

    // Only the first reason is kept, with the line where the parser stands. The stop is final, but
    // expat may still deliver a few callbacks, such as the end of an empty element, so start, text
    // and end check failed() first.
    void fail(const std::string& message)
    {
        if (!_error.empty())
            return;
        _error = "line " + std::to_string(XML_GetCurrentLineNumber(_parser)) + ": " + message;
        XML_StopParser(_parser, XML_FALSE);
    }

    bool failed() const { return !_error.empty(); }

    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*>(self)->fail("document type declarations are not allowed");
    }

    static void XMLCALL onEntityDecl(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                     const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Reader*>(self)->fail("entity declarations are not allowed");
    }

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char**)
    {
        static_cast<Reader*>(self)->start(name);
    }

    static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<Reader*>(self)->end(); }

    static void XMLCALL onText(void* self, const XML_Char* s, int len)
    {
        static_cast<Reader*>(self)->text(std::string_view(s, static_cast<std::size_t>(len)));
    }

    // Decides whether an element may open here and pushes its frame. All structural rules are
    // enforced at this point, which lets end and handUp rely on a fitting parent.
    void start(std::string_view name)
    {
        if (failed())
            return;
        // Counts all elements, keys and <plist> included, over the whole document.
        if (++_elements > _limits.maxElements)
            return fail("more than " + std::to_string(_limits.maxElements) + " elements");
        // The new element counts as a level: with a limit of 3, an element opening inside three
        // others is refused.
        if (_stack.size() + 1 > static_cast<std::size_t>(_limits.maxDepth))
            return fail("nesting deeper than " + std::to_string(_limits.maxDepth) + " levels");
        const std::optional<Kind> kind = kindOf(name);
        if (!kind)
            return fail("unknown element <" + std::string(name) + ">");
        // <plist> is not required: a bare value such as <dict> may be the root, but a lone <key>
        // may not.
        if (_stack.empty()) {
            if (*kind == Kind::Key)
                return fail("<key> outside a <dict>");
        } else {
            Frame& parent = _stack.back();
            switch (parent.kind) {
            case Kind::Plist:
                if (*kind == Kind::Plist || *kind == Kind::Key)
                    return fail("<" + std::string(name) + "> cannot stand directly in <plist>");
                if (parent.hasValue)
                    return fail("<plist> holds more than one value");
                break;
            case Kind::Dict:
                if (*kind == Kind::Plist)
                    return fail("<plist> cannot stand inside <dict>");
                // Two keys in a row are caught here, a value without a key just below, and a key
                // left over at the end of the dictionary in end.
                if (*kind == Kind::Key && parent.pendingKey)
                    return fail("key \"" + *parent.pendingKey + "\" has no value");
                if (*kind != Kind::Key && !parent.pendingKey)
                    return fail("<" + std::string(name) + "> in <dict> without a <key>");
                break;
            case Kind::Array:
                if (*kind == Kind::Plist || *kind == Kind::Key)
                    return fail("<" + std::string(name) + "> cannot stand inside <array>");
                break;
            default: return fail("<" + std::string(name) + "> inside a value element");
            }
        }
        // The fields are given by position, so the order of the members of Frame matters. The push
        // may move the stack, which ends the use of the parent reference above.
        _stack.push_back(Frame{*kind, {}, {}, {}, std::nullopt, false});
    }

    // expat may deliver one run of text in several calls, so it is gathered here and interpreted
    // only in end. The limit applies to each element's text, counted in bytes.
    void text(std::string_view s)
    {
        if (failed() || _stack.empty())
            return;
        Frame& top = _stack.back();
        if (holdsText(top.kind)) {
            if (top.text.size() + s.size() > _limits.maxTextLength)
                return fail("text longer than " + std::to_string(_limits.maxTextLength) + " characters");
            top.text.append(s);
            return;
        }
        // Containers and the boolean elements may hold white space, which covers indentation
        // between children.
        if (!std::all_of(s.begin(), s.end(), isXMLSpace))
            return fail("unexpected text in a value without text");
    }

    void end()
    {
        if (failed())
            return;
        // The frame is taken off first, so that _stack.back() below means the parent.
        Frame frame = std::move(_stack.back());
        _stack.pop_back();
        PropertyList value;
        std::string error;
        switch (frame.kind) {
        case Kind::Plist:
            if (!frame.hasValue)
                return fail("<plist> holds no value");
            return; // the value was handed up already
        case Kind::Key: {
            Frame& parent = _stack.back(); // start() made sure a <dict> holds it
            // Checked at the key, before its value is read, so a repeated key is an error and not
            // a silent overwrite.
            if (parent.entries.count(frame.text))
                return fail("duplicate key \"" + frame.text + "\"");
            // A key is no value of its own: it waits in the parent until the next element closes,
            // hence the return without handUp.
            parent.pendingKey = std::move(frame.text);
            return;
        }
        case Kind::Dict:
            if (frame.pendingKey)
                return fail("key \"" + *frame.pendingKey + "\" has no value");
            value = PropertyList(std::move(frame.entries));
            break;
        case Kind::Array: value = PropertyList(std::move(frame.items)); break;
        case Kind::String: value = PropertyList(std::move(frame.text)); break;
        case Kind::True: value = PropertyList(true); break;
        case Kind::False: value = PropertyList(false); break;
        // An empty element fails here, since no digits are no number, while an empty <string> or
        // <data> gives an empty value.
        case Kind::Integer: {
            std::int64_t v = 0;
            if (!parseInteger(frame.text, v, error))
                return fail(error);
            value = PropertyList(v);
            break;
        }
        case Kind::Real: {
            double v = 0;
            if (!parseReal(frame.text, v, error))
                return fail(error);
            value = PropertyList(v);
            break;
        }
        case Kind::Data: {
            PropertyList::Data v;
            if (!parseBase64(frame.text, v, error))
                return fail(error);
            value = PropertyList(std::move(v));
            break;
        }
        case Kind::Date: {
            double v = 0;
            if (!parseDate(frame.text, v, error))
                return fail(error);
            value = PropertyList(PropertyList::Date{v});
            break;
        }
        }
        handUp(std::move(value));
    }

    // Gives a finished value to the element around it, or makes it the root when none is left.
    void handUp(PropertyList value)
    {
        if (_stack.empty()) {
            _root = std::move(value);
            _haveRoot = true;
            return;
        }
        Frame& parent = _stack.back();
        switch (parent.kind) {
        case Kind::Plist:
            // Under <plist> the root is set when the value closes, before </plist> arrives;
            // hasValue makes start refuse a second value.
            _root = std::move(value);
            _haveRoot = true;
            parent.hasValue = true;
            break;
        case Kind::Array: parent.items.push_back(std::move(value)); break;
        case Kind::Dict:
            // The key is present because start refuses a value without one, and it is new because
            // end refused duplicates, so emplace always inserts.
            parent.entries.emplace(std::move(*parent.pendingKey), std::move(value));
            // A moved-from string still counts as present in the optional. Without the reset the
            // next <key> would be refused as following a key without a value.
            parent.pendingKey.reset();
            break;
        default: break; // start() refuses values inside scalar elements
        }
    }

    // A reference, so the limits must outlive the reader; readXML uses both within one call.
    const PropertyList::ReadLimits& _limits;
    XML_Parser _parser = nullptr;
    std::vector<Frame> _stack;
    std::size_t _elements = 0;
    PropertyList _root;
    bool _haveRoot = false;
    std::string _error;
};

} // namespace

bool PropertyList::readXML(std::string_view xml, PropertyList& out, std::string* error)
{
    // The temporary limits live until this call returns, which is as long as the reader inside
    // needs them.
    return readXML(xml, out, error, ReadLimits());
}

bool PropertyList::readXML(std::string_view xml, PropertyList& out, std::string* error, const ReadLimits& limits)
{
    Reader reader(limits);
    std::string message;
    if (!reader.parse(xml, out, message)) {
        // error may be null when the caller does not want the reason; on success it is left as it
        // was.
        if (error)
            *error = std::move(message);
        return false;
    }
    return true;
}

bool PropertyList::writeXML(const PropertyList& value, std::string& out, std::string* error)
{
    // The text is built apart, because a failed write leaves an unfinished document behind.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    Writer writer(text);
    if (!writer.write(value, 1)) {
        if (error)
            *error = writer.error();
        return false;
    }
    text += "</plist>\n";
    // Appends to what out already holds and does not replace it.
    out += text;
    return true;
}

// The usual era-based civil calendar conversion.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from 1 March, so January and February belong to the year before and the
    // leap day comes last, where it shifts no other month.
    y -= m <= 2;
    // Division rounds towards zero, so negative years are moved down first to get the floor; yoe
    // then lies between 0 and 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February 11. Five months from March have 31 + 30 + 31 + 30 + 31 =
    // 153 days, and the rounding spreads them correctly: for April, (153 + 2) / 5 = 31 days have
    // passed.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For that last date era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which
// is 1 January 1970.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out so that a division by 365 yields the year. The last term matters
    // only for the final day of an era, 146096, which would otherwise land in year 400 instead of
    // 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so the one is added back.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// m must be from 1 to 12, as it indexes the table; parseDate checks that first. 2000 is a leap
// year by the rule of 400, 1900 is not.
unsigned daysInMonth(std::int64_t y, unsigned m)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

} // namespace rt
