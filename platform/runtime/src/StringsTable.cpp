#include <runtime/StringsTable.h>

#include <runtime/FileSystem.h>
#include <runtime/Log.h>

#include "TextEscapes.h"

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>

namespace rt {
namespace {

// Generous for a table of interface texts; stops a stray huge file from
// being read whole.
constexpr std::size_t kMaxTableBytes = 8u << 20;

// One-pass reader whose state is a position, a line count and the last error. The expect functions
// skip leading space and comments, consume one token and return false through fail, leaving _pos
// where reading stopped so that recover can go on from there. It holds a view and a reference, so
// text and source must outlive it.
class TableParser {
public:
    TableParser(std::string_view text, const std::string& source) : _text(text), _source(source)
    {
        if (_text.size() >= 3 && _text.substr(0, 3) == "\xEF\xBB\xBF")
            _pos = 3;
    }

    void run(std::unordered_map<std::string, std::string>& entries)
    {
        while (skipSpaceAndComments()) {
            _entryLine = _line;
            // Reset for each entry so that recover always moves on. With a stale, earlier line
            // here, a stray character in place of a key would make recover return at once, and run
            // would meet the same character forever.
            _lastTokenLine = _line;
            std::string key, value;
            // The && chain stops at the first failure, so _error describes the earliest problem in
            // the entry.
            const bool ok = expectString(key, "expected a quoted key") && expectChar('=') &&
                            expectString(value, "expected a quoted value") && expectChar(';');
            if (ok) {
                // A repeated key takes the last well-formed value; a malformed repeat leaves the
                // earlier one in place.
                entries[std::move(key)] = std::move(value);
                continue;
            }
            Log::warning(_source + ":" + std::to_string(_entryLine) + ": malformed entry skipped (" + _error + ")");
            _error.clear();
            // An unterminated comment has already swallowed the rest of the text, so there is
            // nothing to recover to.
            if (_stop)
                return;
            recover();
        }
    }

private:
    bool atEnd() const { return _pos >= _text.size(); }
    char peek() const { return _text[_pos]; }

    // Needs !atEnd(). Code that moves _pos without it must not cross a line break, or the line
    // numbers in warnings and the test in recover go wrong.
    void advance()
    {
        if (_text[_pos] == '\n')
            ++_line;
        ++_pos;
    }

    bool fail(const std::string& what)
    {
        _error = what;
        return false;
    }

    // Skips white space and comments; false at the end of the text (or after
    // an unterminated comment, which ends reading).
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                advance();
            } else if (c == '/' && _pos + 1 < _text.size() && _text[_pos + 1] == '/') {
                // Stops on the line break, not after it, so the outer loop consumes and counts it.
                while (!atEnd() && peek() != '\n')
                    advance();
            } else if (c == '/' && _pos + 1 < _text.size() && _text[_pos + 1] == '*') {
                const int startLine = _line;
                advance();
                advance();
                for (;;) {
                    if (atEnd()) {
                        Log::warning(_source + ":" + std::to_string(startLine) + ": unterminated comment");
                        _stop = true;
                        return false;
                    }
                    if (peek() == '*' && _pos + 1 < _text.size() && _text[_pos + 1] == '/') {
                        advance();
                        advance();
                        break;
                    }
                    advance();
                }
            } else {
                return true;
            }
        }
        return false;
    }

    bool expectChar(char wanted)
    {
        if (!skipSpaceAndComments())
            return fail(_stop ? "unterminated comment" : std::string("expected '") + wanted + "'");
        if (peek() != wanted)
            return fail(std::string("expected '") + wanted + "'");
        // Noted only once the character has matched, so a mismatch keeps the line of the token
        // before it.
        _lastTokenLine = _line;
        advance();
        return true;
    }

    bool expectString(std::string& out, const char* expected)
    {
        if (!skipSpaceAndComments())
            return fail(_stop ? "unterminated comment" : expected);
        if (peek() != '"')
            return fail(expected);
        _lastTokenLine = _line;
        advance();
        for (;;) {
            // A string may not span lines. Stopping on the line break limits a missing closing
            // quote to its own line, since recover then has nothing more to skip.
            if (atEnd() || peek() == '\n')
                return fail("unterminated string");
            const char c = peek();
            if (c == '"') {
                advance();
                return true;
            }
            if (c == '\\') {
                advance();
                if (atEnd() || peek() == '\n')
                    return fail("unterminated string");
                const char e = peek();
                advance();
                switch (e) {
                case '"': out += '"'; break;
                case '\'': out += '\''; break;
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                // A text that reaches C strings cannot hold a NUL.
                case '0': return fail("\\0 is not allowed");
                case 'u': {
                    std::uint32_t cp;
                    // The escape reader moves p even when it fails, so _pos is updated before the
                    // result is looked at.
                    const char* p = _text.data() + _pos;
                    const detail::UnicodeEscape read =
                        detail::readUnicodeEscape(p, _text.data() + _text.size(), cp);
                    _pos = static_cast<std::size_t>(p - _text.data()); // no line break among the digits
                    switch (read) {
                    case detail::UnicodeEscape::Ok: break;
                    case detail::UnicodeEscape::Truncated:
                    case detail::UnicodeEscape::BadDigit: return fail("invalid \\u escape");
                    case detail::UnicodeEscape::UnpairedSurrogate: return fail("unpaired surrogate in a \\u escape");
                    }
                    if (cp == 0)
                        return fail("\\u0000 is not allowed");
                    detail::appendUtf8(out, cp);
                    break;
                }
                default: return fail(std::string("invalid escape \\") + e);
                }
                continue;
            }
            // Has to come before the UTF-8 check, which accepts a zero byte as a one-byte
            // sequence.
            if (c == '\0')
                return fail("a NUL character is not allowed");
            // Copies a whole sequence at a time: the bytes C3 A9 give n = 2. _pos may skip advance
            // here because a line break was ruled out at the top of the loop.
            const std::size_t n =
                detail::utf8SequenceLength(reinterpret_cast<const unsigned char*>(_text.data() + _pos),
                                   reinterpret_cast<const unsigned char*>(_text.data() + _text.size()));
            if (n == 0)
                return fail("invalid UTF-8");
            out.append(_text.data() + _pos, n);
            _pos += n;
        }
    }

    // After a damaged entry: when the error was found on a later line than
    // the entry's last good token (typically a missing ';' before the next
    // entry), reading resumes at the token that was found there, since only
    // white space and comments lie between; otherwise the rest of the line
    // goes.
    void recover()
    {
        if (_line > _lastTokenLine)
            return;
        while (!atEnd() && peek() != '\n')
            advance();
    }

    std::string_view _text;
    const std::string& _source;
    std::size_t _pos = 0;
    int _line = 1;
    int _entryLine = 1;
    int _lastTokenLine = 1;
    bool _stop = false;
    std::string _error;
};

} // namespace

// Has no failure result: text without a single good entry gives an empty table and warnings.
StringsTable StringsTable::parse(std::string_view text, const std::string& sourceName)
{
    StringsTable table;
    TableParser(text, sourceName).run(table._entries);
    return table;
}

// On false, `out` keeps its former content. A missing file is silent, as a table may be optional
// to the caller; other read failures are logged.
bool StringsTable::load(const std::string& path, StringsTable& out)
{
    struct stat st {};
    // Only ENOENT ends here; after another stat error readFile is still tried and supplies the
    // reason for the warning.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return false;
    std::string text;
    const FileSystem::Result read = FileSystem::readFile(path, text, kMaxTableBytes);
    if (!read) {
        Log::warning("Cannot read the string table " + read.reason);
        return false;
    }
    // Replaces the whole table; entries already in `out` are not merged.
    out = parse(text, path);
    return true;
}

// The pointer refers into the table and is valid only while that entry lives there. Null means no
// such key, while an empty value gives a pointer to an empty string.
const std::string* StringsTable::find(const std::string& key) const
{
    const auto it = _entries.find(key);
    return it == _entries.end() ? nullptr : &it->second;
}

} // namespace rt
