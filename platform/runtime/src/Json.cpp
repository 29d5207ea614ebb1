/*
 * Turns JSON text into a tree of Json values, and builds, queries and quotes such values in code.
 * Json::parse checks the size limit and hands the text to a JsonParser, a recursive-descent reader
 * that moves one cursor through it; parseFile loads a file and then takes the same path. Parse
 * functions return false on failure, and the first reason recorded ends up in the error text
 * behind a line number. An object keeps names and values in two parallel vectors in insertion
 * order, so a name and its value share an index.
 */
#include <runtime/Json.h>

#include <runtime/FileSystem.h>

#include "TextEscapes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace rt {

// Not in the anonymous namespace: Json names it as a friend so that objects
// can be built without a linear search per member.
class JsonParser {
public:
    // Keeps pointers into the text and a reference to the limits, not copies, so both must outlive
    // the parser. Json::parse meets this by using a temporary parser within one statement.
    JsonParser(std::string_view text, const Json::Limits& limits)
        : _p(text.data()), _end(text.data() + text.size()), _limits(limits)
    {
    }

    // Parses one value with optional white space around it. The result is built in a local and
    // moved to out at the end, so a failed parse leaves the caller's value as it was; error is
    // written on failure alone.
    bool run(Json& out, std::string& error)
    {
        // A leading byte-order mark is tolerated: some editors add one.
        if (_end - _p >= 3 && static_cast<unsigned char>(_p[0]) == 0xEF &&
            static_cast<unsigned char>(_p[1]) == 0xBB && static_cast<unsigned char>(_p[2]) == 0xBF)
            _p += 3;
        Json value;
        skipSpace();
        bool ok = parseValue(value, 0);
        if (ok) {
            skipSpace();
            // Text left over is an error even though a value was read, so "1 2" and "nullx" both
            // fail here.
            if (_p != _end)
                ok = fail("unexpected text after the value");
        }
        if (!ok) {
            error = "line " + std::to_string(_line) + ": " + _error;
            return false;
        }
        out = std::move(value);
        return true;
    }

private:
    // Returns false so that a caller can record the reason and give up in one statement. The text
    // is copied into _error, so it need not outlive the call.
    bool fail(const char* what)
    {
        // The first reason stays; a later one could only describe a consequence of it.
        if (_error.empty())
            _error = what;
        return false;
    }

    // Lines are counted here and nowhere else. That is enough, because parseString refuses a raw
    // newline as a control character and no number or literal can contain one.
    void skipSpace()
    {
        while (_p != _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r')) {
            if (*_p == '\n')
                ++_line;
            ++_p;
        }
    }

    // Compares and advances together, so on a mismatch the cursor stands on the first wrong
    // character. What follows the word is left for the caller to judge.
    bool literal(const char* word)
    {
        for (const char* w = word; *w; ++w, ++_p)
            if (_p == _end || *_p != *w)
                return fail("unexpected character");
        return true;
    }

    // Chooses the parser by the first character. Callers skip white space first, since a space
    // here would be an unexpected character. depth is the number of containers already open;
    // objects and arrays pass on one more, scalars ignore it.
    bool parseValue(Json& out, std::size_t depth)
    {
        if (_p == _end)
            return fail("unexpected end of input");
        switch (*_p) {
        case '{': return parseObject(out, depth + 1);
        case '[': return parseArray(out, depth + 1);
        case '"': {
            std::string s;
            if (!parseString(s))
                return false;
            out = Json::string(std::move(s));
            return true;
        }
        case 't':
            if (!literal("true"))
                return false;
            out = Json::boolean(true);
            return true;
        case 'f':
            if (!literal("false"))
                return false;
            out = Json::boolean(false);
            return true;
        case 'n':
            if (!literal("null"))
                return false;
            out = Json();
            return true;
        default:
            // A plus sign or a point does not start a number, so "+1" and ".5" are refused.
            if (*_p == '-' || (*_p >= '0' && *_p <= '9'))
                return parseNumber(out);
            return fail("unexpected character");
        }
    }

    // Bounds the recursion between parseValue, parseObject and parseArray, and with it the stack
    // use. With maxDepth 2, "[[1]]" reaches depth 2 and passes, while the third bracket of
    // "[[[1]]]" gives 3 > 2 and fails before its contents are read.
    bool checkDepth(std::size_t depth)
    {
        if (depth > _limits.maxDepth) {
            _depthError = "nesting deeper than " + std::to_string(_limits.maxDepth) + " levels";
            return fail(_depthError.c_str());
        }
        return true;
    }

    // Starts on the opening brace and ends just after the closing one. Members go straight into
    // _keys and _items, and index maps a name to its position, which replaces the scan that
    // Json::set does.
    bool parseObject(Json& out, std::size_t depth)
    {
        if (!checkDepth(depth))
            return false;
        ++_p; // '{'
        Json object = Json::object();
        // A later duplicate replaces the value in place.
        std::unordered_map<std::string, std::size_t> index;
        skipSpace();
        // An empty object has to be caught before the loop, because inside it a name must follow.
        // For the same reason a trailing comma, as in {"a":1,}, is an error.
        if (_p != _end && *_p == '}') {
            ++_p;
            out = std::move(object);
            return true;
        }
        for (;;) {
            skipSpace();
            if (_p == _end)
                return fail("unexpected end of input");
            if (*_p != '"')
                return fail("expected a member name in quotes");
            std::string key;
            if (!parseString(key))
                return false;
            skipSpace();
            if (_p == _end || *_p != ':')
                return fail("expected ':' after a member name");
            ++_p;
            skipSpace();
            Json value;
            if (!parseValue(value, depth))
                return false;
            // The size before the push is the position a new member will get. emplace copies key,
            // so key can still be moved into _keys afterwards. For {"a":1,"b":2,"a":3} the third
            // emplace finds position 0, and the result is a = 3, b = 2, with a still first.
            const auto [it, inserted] = index.emplace(key, object._keys.size());
            if (inserted) {
                object._keys.push_back(std::move(key));
                object._items.push_back(std::move(value));
            } else {
                object._items[it->second] = std::move(value);
            }
            skipSpace();
            if (_p == _end)
                return fail("unexpected end of input");
            if (*_p == ',') {
                ++_p;
                continue;
            }
            if (*_p == '}') {
                ++_p;
                out = std::move(object);
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    // Leaves the cursor just after the closing bracket, as parseObject does for its brace. out is
    // assigned on success alone.
    bool parseArray(Json& out, std::size_t depth)
    {
        if (!checkDepth(depth))
            return false;
        ++_p; // '['
        Json array = Json::array();
        skipSpace();
        // The closing bracket is accepted here or after an element, but not after a comma: in
        // "[1,]" parseValue meets the bracket and reports an unexpected character.
        if (_p != _end && *_p == ']') {
            ++_p;
            out = std::move(array);
            return true;
        }
        for (;;) {
            skipSpace();
            Json value;
            if (!parseValue(value, depth))
                return false;
            array.append(std::move(value));
            skipSpace();
            if (_p == _end)
                return fail("unexpected end of input");
            if (*_p == ',') {
                ++_p;
                continue;
            }
            if (*_p == ']') {
                ++_p;
                out = std::move(array);
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    // Appends the decoded text to out without clearing it, so callers pass an empty string. Member
    // names and string values both come through here.
    bool parseString(std::string& out)
    {
        ++_p; // opening quote
        for (;;) {
            if (_p == _end)
                return fail("unterminated string");
            // Unsigned, because a plain char may be negative from 0x80 up and would then be taken
            // for a control character below.
            const unsigned char c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                ++_p;
                return true;
            }
            if (c < 0x20)
                return fail("control character in a string");
            if (c == '\\') {
                ++_p;
                if (_p == _end)
                    return fail("unterminated string");
                const char e = *_p++;
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    // Left unset here: the value is used after Ok only, as the other three cases
                    // return.
                    std::uint32_t cp;
                    switch (detail::readUnicodeEscape(_p, _end, cp)) {
                    case detail::UnicodeEscape::Ok: break;
                    case detail::UnicodeEscape::Truncated: return fail("unexpected end of input");
                    case detail::UnicodeEscape::BadDigit: return fail("invalid \\u escape");
                    case detail::UnicodeEscape::UnpairedSurrogate: return fail("unpaired surrogate in a \\u escape");
                    }
                    detail::appendUtf8(out, cp);
                    break;
                }
                default: return fail("invalid escape in a string");
                }
                continue;
            }
            // Takes a multi-byte character as a whole, so text that breaks off in the middle of
            // one is refused and not stored in part.
            const std::size_t n = detail::utf8SequenceLength(reinterpret_cast<const unsigned char*>(_p),
                                                             reinterpret_cast<const unsigned char*>(_end));
            if (n == 0)
                return fail("invalid UTF-8 in a string");
            out.append(_p, n);
            _p += n;
        }
    }

    // Roughly the power of ten of a well-formed number: positive for
    // magnitudes of 1 and above, zero or negative below.
    static long decimalMagnitude(const char* p, const char* end)
    {
        // Some values: "1e400" has one digit before the point, so 1 + 400 = 401. "0.001e5" counts
        // the two zeros after the point, so -2 + 5 = 3. "1e-400" gives 1 - 400 = -399.
        long magnitude = 0;
        bool seenNonZero = false;
        bool afterPoint = false;
        for (; p != end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                afterPoint = true;
            } else if (*p >= '0' && *p <= '9') {
                // Leading zeros do not count, but zeros after the first other digit do: "007" adds
                // 1 and "100" adds 3.
                if (!afterPoint && (seenNonZero || *p != '0')) {
                    ++magnitude;
                    seenNonZero = true;
                } else if (afterPoint && !seenNonZero) {
                    if (*p != '0')
                        seenNonZero = true;
                    else
                        --magnitude;
                }
            }
        }
        if (p != end) {
            ++p; // 'e'
            const bool negative = *p == '-';
            if (*p == '-' || *p == '+')
                ++p;
            long exponent = 0;
            // Stops once the value has reached 100000, so a very long exponent cannot overflow the
            // long. The largest value this can leave is 999999, still far beyond the range of a
            // double.
            for (; p != end && exponent < 100000; ++p)
                exponent = exponent * 10 + (*p - '0');
            magnitude += negative ? -exponent : exponent;
        }
        return magnitude;
    }

    // Checks the JSON grammar first and converts afterwards, because from_chars alone would also
    // take forms that JSON forbids, such as "01" or "1.".
    bool parseNumber(Json& out)
    {
        const char* start = _p;
        auto digits = [&] {
            const char* from = _p;
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
            return _p != from;
        };
        if (*_p == '-')
            ++_p;
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 is left for
        // the caller, which rejects it.
        if (_p != _end && *_p == '0') {
            ++_p;
        } else if (!digits()) {
            return fail("invalid number");
        }
        if (_p != _end && *_p == '.') {
            ++_p;
            if (!digits())
                return fail("invalid number");
        }
        if (_p != _end && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (_p != _end && (*_p == '+' || *_p == '-'))
                ++_p;
            if (!digits())
                return fail("invalid number");
        }
        double value = 0.0;
        // from_chars does not depend on the C locale, unlike strtod.
        const auto result = std::from_chars(start, _p, value);
        if (result.ec == std::errc::result_out_of_range) {
            // from_chars leaves `value` alone then, so tell underflow (the
            // nearest value is zero) from overflow by the decimal magnitude.
            if (decimalMagnitude(start, _p) > 0)
                return fail("number out of range");
            // So "1e-400" is read as zero, while "1e400" is refused as out of range.
            value = 0.0;
        } else if (result.ec != std::errc() || result.ptr != _p) {
            // The end pointer is compared too: the conversion must have used the same characters
            // that the grammar check accepted.
            return fail("invalid number");
        }
        out = Json::number(value);
        return true;
    }

    // Next unread character. It equals _end at the end of the input, so it has to be compared with
    // _end before it is read.
    const char* _p;
    const char* _end;
    const Json::Limits& _limits;
    int _line = 1;
    std::string _error;
    // Owns the composed message while fail reads it through a plain pointer.
    std::string _depthError;
};

namespace {

// asString returns a reference, so its fallback has to be an object that outlives the call; a
// temporary would dangle.
const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

} // namespace

// The factories start from a default Json, which is null, and set the type together with the field
// that belongs to it. The accessors test the type before they use a field, so the two must be set
// as a pair.
Json Json::boolean(bool value)
{
    Json j;
    j._type = Type::Bool;
    j._bool = value;
    return j;
}

Json Json::number(double value)
{
    Json j;
    j._type = Type::Number;
    j._number = value;
    return j;
}

Json Json::string(std::string value)
{
    Json j;
    j._type = Type::String;
    j._string = std::move(value);
    return j;
}

// An empty array is not the same as null. size() is 0 for both, but null can still turn into an
// array or an object on the first append or set.
Json Json::array()
{
    Json j;
    j._type = Type::Array;
    return j;
}

Json Json::object()
{
    Json j;
    j._type = Type::Object;
    return j;
}

// The limit is inclusive: a text of exactly maxBytes bytes is parsed. A larger one is refused
// before a character is looked at.
bool Json::parse(std::string_view text, Json& out, std::string& error, const Limits& limits)
{
    if (text.size() > limits.maxBytes) {
        error = "input larger than " + std::to_string(limits.maxBytes) + " bytes";
        return false;
    }
    return JsonParser(text, limits).run(out, error);
}

// On failure, in reading or in parsing, out keeps its former value.
bool Json::parseFile(const std::string& path, Json& out, std::string& error, const Limits& limits)
{
    std::string text;
    const FileSystem::Result read = FileSystem::readFile(path, text, limits.maxBytes);
    if (!read) {
        // readFile's reasons already start with the path.
        error = read.reason;
        return false;
    }
    std::string why;
    if (!parse(text, out, why, limits)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

// True for whole numbers that fit a long long, so 3.0 counts and 3.5 does not. The bound lies just
// below 2^63, about 9.223e18, which keeps the cast in asInteger in range. NaN fails the first
// comparison and infinity the second.
bool Json::isInteger() const
{
    return isNumber() && std::trunc(_number) == _number && std::fabs(_number) < 9.2e18;
}

// Does not round: for 3.5, as for a value that is no number, the answer is the fallback.
long long Json::asInteger(long long fallback) const
{
    return isInteger() ? static_cast<long long>(_number) : fallback;
}

const std::string& Json::asString() const
{
    return isString() ? _string : emptyString();
}

// _items holds array elements and member values alike, so one count serves both; other types give
// 0.
std::size_t Json::size() const
{
    return (isArray() || isObject()) ? _items.size() : 0;
}

// For arrays alone: an object throws as well, whatever the index. The reference is good until the
// array changes, since append may move the elements.
const Json& Json::at(std::size_t index) const
{
    if (!isArray() || index >= _items.size())
        throw std::out_of_range("Json::at: index out of range");
    return _items[index];
}

// Null becomes an array with its first element. On a value of another type the call has no effect
// and the element is dropped.
void Json::append(Json value)
{
    if (isNull())
        _type = Type::Array;
    if (!isArray())
        return;
    _items.push_back(std::move(value));
}

// Null means either that this is no object or that the name is absent. The pointer leads into
// _items, so a later set that adds a member can invalidate it.
const Json* Json::find(std::string_view key) const
{
    if (!isObject())
        return nullptr;
    for (std::size_t i = 0; i < _keys.size(); ++i)
        if (_keys[i] == key)
            return &_items[i];
    return nullptr;
}

// An existing name gets its value replaced and keeps its position. A new one is pushed to both
// vectors, which must stay the same length because find uses an index from _keys in _items.
void Json::set(std::string key, Json value)
{
    if (isNull())
        _type = Type::Object;
    if (!isObject())
        return;
    for (std::size_t i = 0; i < _keys.size(); ++i) {
        if (_keys[i] == key) {
            _items[i] = std::move(value);
            return;
        }
    }
    _keys.push_back(std::move(key));
    _items.push_back(std::move(value));
}

// Returns the text with its surrounding quotes. Bytes from 0x20 up, other than the quote and the
// backslash, are copied unchanged, so UTF-8 passes through without being checked.
std::string Json::quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

} // namespace rt
