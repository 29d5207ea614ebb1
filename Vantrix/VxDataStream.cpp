/*
 * Turns values and object graphs into blank-separated text and back. The writer tracks the kind of
 * the last item to place blanks and numbers objects by address, so that one met again becomes a
 * reference. The reader cuts tokens, finds a factory by class name and records what it makes under
 * the written id. Reads must follow the order of the writes, and a class needs its factory
 * registered before its records are read.
 */
#include <Vantrix/VxDataStream.h>

#include <kernwell/KWHexDigits.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

namespace {

// The map is built on the first call, so a registration made during static initialisation
// elsewhere finds it ready.
std::map<std::string, VxInputStream::Factory>& factories()
{
    static std::map<std::string, VxInputStream::Factory> registry;
    return registry;
}

VxString quoted(const VxString& text) { return VxString(std::string("\"") + text.str() + "\""); }

bool isWordChar(int c) { return std::isalnum(c) || c == '_'; }
// Neither "e" nor "+" belongs to a number, so "1e+20" would be read as several tokens. The
// annotation below avoids such forms for that reason.
bool isNumberChar(int c) { return std::isdigit(c) || c == '-' || c == '.'; }

void skipBlanks(std::istream& in)
{
    while (true) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || !std::isspace(c))
            return;
        in.get();
    }
}

// The decimal annotation of a double: it must read back as one number
// token and keep a line short, so only digits, "-" and "." may appear.
std::string annotation(const std::ostream& format, double value)
{
    auto plain = [](const std::string& s) {
        for (char c : s)
            if (!isNumberChar(static_cast<unsigned char>(c)))
                return false;
        return !s.empty();
    };
    std::ostringstream text;
    // copyfmt takes over the target stream's precision and flags, so the text looks as that stream
    // would print it.
    text.copyfmt(format);
    text << value;
    if (plain(text.str()))
        return text.str();
    // With default formatting 1234567 prints as 1.23457e+06, which is not plain, and becomes
    // 1234567.000000 here. The bound of 1e15 stops huge values from filling the line with digits.
    if (std::isfinite(value) && std::fabs(value) < 1e15) {
        std::ostringstream fixed;
        fixed.copyfmt(format);
        fixed << std::fixed << value;
        if (plain(fixed.str()))
            return fixed.str();
    }
    // NaN, infinities and values too large for fixed notation end up here. The hex bytes written
    // beside it still hold the exact value.
    return "0";
}

} // namespace

VxSerializable::~VxSerializable() = default;

// ---------------------------------------------------------------- writer

void VxOutputStream::writeSpace(int kind)
{
    // The state is the kind of the last item, or -1 at the start of a line, where no blank is due.
    // A number followed by a quoted string needs none either, because the quote ends the number:
    // 5"a" reads as two items.
    const bool blank = _state == 1 || _state == 2 || (_state == 0 && kind != 2);
    if (blank)
        *_out << ' ';
    _state = kind;
}

void VxOutputStream::newline()
{
    *_out << '\n';
    _state = -1;
}

VxOutputStream& VxOutputStream::token(const VxString& word)
{
    writeSpace(1);
    *_out << word.c_str();
    return *this;
}

int VxOutputStream::addObject(VxSerializable* object, bool* isNew)
{
    if (!object) {
        if (isNew)
            *isNew = false;
        return 0;
    }
    // Identity is the address, so objects must stay alive while the stream is in use; a new object
    // at a freed address would get the old id.
    const auto it = _ids.find(object);
    if (it != _ids.end()) {
        if (isNew)
            *isNew = false;
        return it->second;
    }
    // Ids start at 1, which leaves 0 to mean null.
    _ids[object] = ++_lastId;
    if (isNew)
        *isNew = true;
    return _lastId;
}

VxOutputStream& write(VxOutputStream& out, int value)
{
    out.writeSpace(0);
    out.stream() << value;
    return out;
}

VxOutputStream& write(VxOutputStream& out, unsigned long value)
{
    out.writeSpace(0);
    out.stream() << value;
    return out;
}

VxOutputStream& write(VxOutputStream& out, const VxString& text) { return write(out, text.c_str()); }

VxOutputStream& write(VxOutputStream& out, const char* text)
{
    // The text is written without escapes, so it must not contain a double quote: the reader ends
    // the string at the first one.
    out.writeSpace(2);
    out.stream() << '"' << text << '"';
    return out;
}

VxOutputStream& write(VxOutputStream& out, double value)
{
    out.writeSpace(0);
    static const char kDigits[] = "0123456789abcdef";
    unsigned char bytes[8];
    // The bytes go out in memory order, and the reader copies them back the same way. On a
    // little-endian machine 1.0 is written as 1 {000000000000f03f}.
    std::memcpy(bytes, &value, 8);
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    out.stream() << annotation(out.stream(), value) << " {" << hex << "}";
    return out;
}

VxOutputStream& write(VxOutputStream& out, const KWVector2<double>& v)
{
    out.token("vec2").token("(");
    write(out, v.x);
    write(out, v.y);
    return out.token(")");
}

VxOutputStream& writeObject(VxOutputStream& out, VxSerializable* object)
{
    if (!object)
        return out.token("null");
    bool isNew = false;
    // The id is assigned before serialize runs, so a record that leads back to its own object
    // writes a reference instead of recursing without end.
    const int id = out.addObject(object, &isNew);
    out.token(isNew ? "obj" : "ref");
    write(out, id);
    if (isNew)
        object->serialize(out);
    return out;
}

// ---------------------------------------------------------------- reader

VxString VxInputStream::read()
{
    std::istream& in = *_in;
    skipBlanks(in);
    const int first = in.get();
    if (first == std::char_traits<char>::eof())
        return VxString();
    // The first character settles the kind of token. A digit, "-" or "." starts a number, a letter
    // or "_" a word that may go on with digits, and anything else, such as "{", is a token by
    // itself. So "vec2" is one token, but "12ab" is two.
    std::string text(1, static_cast<char>(first));
    const bool number = isNumberChar(first);
    const bool word = !number && isWordChar(first);
    if (number || word) {
        while (true) {
            const int c = in.peek();
            if (c == std::char_traits<char>::eof())
                break;
            if (number ? isNumberChar(c) : isWordChar(c)) {
                text += static_cast<char>(in.get());
                continue;
            }
            break;
        }
    }
    // Trailing blanks go too, line ends included, so a following getline starts at the next
    // visible character, even on a later line.
    skipBlanks(in);
    return VxString(text);
}

VxInputStream& VxInputStream::token(const VxString& expected)
{
    const VxString got = read();
    if (got.str() != expected.str())
        throw KWException(KWString(("expected " + quoted(expected).str() + ", got " + quoted(got).str()).c_str()));
    return *this;
}

VxSerializable* VxInputStream::operator[](int id) const
{
    const auto it = _objects.find(id);
    return it == _objects.end() ? nullptr : it->second;
}

VxSerializable* VxInputStream::readObj()
{
    const VxString kind = read();
    if (kind.str() == "null")
        return nullptr;
    if (kind.str() == "ref") {
        int id = 0;
        ::read(*this, id);
        // An id that was not recorded gives null here, not an exception.
        return (*this)[id];
    }
    if (kind.str() == "obj") {
        int id = 0;
        ::read(*this, id);
        const VxString name = read();
        const auto it = factories().find(name.str());
        if (it == factories().end())
            throw KWIOException(KWString(("don't know how to make a " + name.str()).c_str()));
        // The class name is already consumed, so the factory starts at the first item after it.
        // Objects nested in the record are recorded before this one.
        VxSerializable* object = it->second(*this);
        _objects[id] = object;
        return object;
    }
    throw KWException("readObj: syntax error");
}

void VxInputStream::forget(VxSerializable* object)
{
    // The whole map is walked because one object may stand under several ids. erase returns the
    // next valid iterator, and the object itself is not deleted.
    for (auto it = _objects.begin(); it != _objects.end();)
        it = it->second == object ? _objects.erase(it) : std::next(it);
}

VxString VxInputStream::getline()
{
    char buffer[512];
    _in->getline(buffer, sizeof buffer);
    return VxString(buffer);
}

// Registering a name again replaces its earlier factory.
void VxInputStream::registerFactory(const VxString& name, Factory factory) { factories()[name.str()] = factory; }

VxInputStream& read(VxInputStream& in, int& value)
{
    value = static_cast<int>(in.read().toLong(10));
    return in;
}

VxInputStream& read(VxInputStream& in, unsigned long& value)
{
    value = static_cast<unsigned long>(in.read().toLong(10));
    return in;
}

VxInputStream& read(VxInputStream& in, bool& value)
{
    const VxString t = in.read();
    if (t.str() == "true")
        value = true;
    else if (t.str() == "false")
        value = false;
    else
        throw KWIOException(KWString(("bad boolean " + quoted(t).str()).c_str()));
    return in;
}

VxInputStream& read(VxInputStream& in, VxString& text)
{
    // This works on the raw stream because read() would return the quote alone and then drop any
    // blanks at the start of the text.
    std::istream& s = in.stream();
    skipBlanks(s);
    const int first = s.get();
    if (first == std::char_traits<char>::eof())
        throw KWException("eof");
    if (first != '"') {
        s.unget();
        throw KWException("expected \"");
    }
    std::string body;
    while (true) {
        const int c = s.get();
        if (c == std::char_traits<char>::eof())
            throw KWException("eof");
        if (c == '"')
            break;
        body += static_cast<char>(c);
    }
    skipBlanks(s);
    // Something must follow the closing quote: a string that ends the input throws, and text is
    // left unassigned.
    if (s.peek() == std::char_traits<char>::eof())
        throw KWException("eof");
    text = VxString(body);
    return in;
}

void vx_undump_data(VxInputStream& in, unsigned char* bytes, int n)
{
    in.token("{");
    std::istream& s = in.stream();
    std::string digits;
    while (true) {
        skipBlanks(s);
        const int c = s.get();
        if (c == std::char_traits<char>::eof())
            throw KWIOException(KWString(("failed to read hexadecimal string \"" + digits + "\"").c_str()));
        if (std::isxdigit(c)) {
            digits += static_cast<char>(c);
            continue;
        }
        if (c != '}')
            throw KWIOException(
                KWString(("failed to read hexadecimal string \"" + digits + static_cast<char>(c) + "\"").c_str()));
        break;
    }
    // The length is checked before any byte is stored, so a failed read leaves the caller's buffer
    // untouched. Eight bytes need 16 digits, and the pair "3f" gives 16 * 3 + 15 = 63.
    if (static_cast<int>(digits.size()) != 2 * n)
        throw KWIOException("bad hexadecimal string length");
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(16 * KWHex::decode_hex_digit(digits[2 * i]) +
                                              KWHex::decode_hex_digit(digits[2 * i + 1]));
}

VxInputStream& read(VxInputStream& in, double& value)
{
    // Only the hex counts, so editing the decimal in a stream by hand changes nothing.
    in.read(); // the decimal annotation
    unsigned char bytes[8];
    vx_undump_data(in, bytes, 8);
    std::memcpy(&value, bytes, 8);
    return in;
}

VxInputStream& read(VxInputStream& in, float& value)
{
    in.read();
    // Four bytes need 8 digits; the 16 written by the double overload raise the length error.
    unsigned char bytes[4];
    vx_undump_data(in, bytes, 4);
    std::memcpy(&value, bytes, 4);
    return in;
}

VxInputStream& read(VxInputStream& in, KWVector2<double>& v)
{
    in.token("vec2").token("(");
    read(in, v.x);
    read(in, v.y);
    in.token(")");
    return in;
}
