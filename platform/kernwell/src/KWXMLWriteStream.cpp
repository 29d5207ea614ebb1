#include <kernwell/KWXMLWriteStream.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <fstream>
#include <ostream>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isXMLChar(char16_t c)
{
    // Surrogates pass here; unpaired ones become U+FFFD in the UTF-8 step.
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    return c != 0xFFFE && c != 0xFFFF;
}

std::string checkedName(const KWString& name, const char* what)
{
    if (name.empty())
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("empty XML %s name", what));
    return name.toUTF8();
}

} // namespace

std::string KWXMLWriteStream::escape(const KWString& text, bool attribute)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text.utf16()) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'\n': out += u"&#xA;"; break;
        case u'\r': out += u"&#xD;"; break;
        case u'"':
            out += attribute ? std::u16string(u"&quot;") : std::u16string(u"\"");
            break;
        case u'\'':
            out += attribute ? std::u16string(u"&apos;") : std::u16string(u"'");
            break;
        case u'\t':
            // A literal tab in an attribute would read back as a space.
            out += attribute ? std::u16string(u"&#x9;") : std::u16string(u"\t");
            break;
        default:
            out.push_back(isXMLChar(c) ? c : kReplacement);
        }
    }
    return KWUTF16ToUTF8(out);
}

KWXMLWriteStream::KWXMLWriteStream(std::ostream& out, int major, int minor) : _out(&out)
{
    writeRoot(major, minor);
}

KWXMLWriteStream::KWXMLWriteStream(const KWURL& url, int major, int minor)
    : _file(std::make_unique<std::ofstream>())
    , _url(url)
{
    _file->open(url.getPath().toUTF8(), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!*_file)
        KW_THROW(KWIOException, KWString::ssprintf("cannot create the file %@", &url.getPath()));
    _out = _file.get();
    writeRoot(major, minor);
}

// Nothing is written here: an unclosed stream leaves its output as it is.
KWXMLWriteStream::~KWXMLWriteStream() = default;

void KWXMLWriteStream::writeRoot(int major, int minor)
{
    writeLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    writeLine("<qvml version=\"" + std::to_string(major) + "." + std::to_string(minor) + "\">");
    _openElements.emplace_back("qvml");
}

void KWXMLWriteStream::checkWritable() const
{
    if (_closed)
        KW_THROW(KWIOException, "the XML stream is closed");
}

std::string KWXMLWriteStream::indent(std::size_t depth) const
{
    return std::string(depth, '\t');
}

void KWXMLWriteStream::writeLine(const std::string& line)
{
    *_out << line << '\n';
    if (!*_out)
        KW_THROW(KWIOException, "cannot write the XML stream");
}

void KWXMLWriteStream::flushPendingStart()
{
    if (!_pending)
        return;
    if (_pendingHasValue)
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("the element %s has a value and cannot have children", _openElements.back().c_str()));
    const std::size_t depth = _openElements.size() - 1;
    writeLine(indent(depth) + "<" + _openElements.back() + _pendingAttributes + ">");
    _pending = false;
    _pendingAttributes.clear();
    _pendingAttributeNames.clear();
}

void KWXMLWriteStream::startElement(const KWString& name)
{
    checkWritable();
    std::string tag = checkedName(name, "element");
    flushPendingStart();
    _openElements.push_back(std::move(tag));
    _pending = true;
    _pendingHasValue = false;
    _pendingValue.clear();
}

void KWXMLWriteStream::endElement()
{
    checkWritable();
    // The root belongs to the stream; only close() ends it.
    if (_openElements.size() <= 1)
        KW_THROW(KWIllegalArgumentException, "endElement without an open element");
    const std::size_t depth = _openElements.size() - 1;
    const std::string& tag = _openElements.back();
    if (_pending) {
        if (_pendingHasValue)
            writeLine(indent(depth) + "<" + tag + _pendingAttributes + ">" + _pendingValue + "</" + tag + ">");
        else
            writeLine(indent(depth) + "<" + tag + _pendingAttributes + "/>");
        _pending = false;
        _pendingHasValue = false;
        _pendingAttributes.clear();
        _pendingAttributeNames.clear();
        _pendingValue.clear();
    } else {
        writeLine(indent(depth) + "</" + tag + ">");
    }
    _openElements.pop_back();
}

void KWXMLWriteStream::writeAttribute(const KWString& name, const KWString& value)
{
    checkWritable();
    std::string attribute = checkedName(name, "attribute");
    if (!_pending)
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("attribute %s written outside an element's start", attribute.c_str()));
    // A repeated attribute would make the whole file unreadable.
    if (std::find(_pendingAttributeNames.begin(), _pendingAttributeNames.end(), attribute)
        != _pendingAttributeNames.end())
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("attribute %s written twice", attribute.c_str()));
    _pendingAttributes += " " + attribute + "=\"" + escape(value, true) + "\"";
    _pendingAttributeNames.push_back(std::move(attribute));
}

void KWXMLWriteStream::writeValue(const KWString& value)
{
    checkWritable();
    if (!_pending)
        KW_THROW(KWIllegalArgumentException, "value written outside an element without children");
    _pendingHasValue = true;
    _pendingValue += escape(value, false);
}

void KWXMLWriteStream::writeBlankLine()
{
    checkWritable();
    flushPendingStart();
    writeLine("");
}

void KWXMLWriteStream::close()
{
    if (_closed)
        return;
    while (_openElements.size() > 1)
        endElement();
    writeLine("</qvml>");
    _openElements.clear();
    _closed = true;
    _out->flush();
    if (_file) {
        _file->close();
        if (_file->fail())
            KW_THROW(KWIOException, KWString::ssprintf("cannot write the file %@", &_url.getPath()));
    } else if (!*_out) {
        KW_THROW(KWIOException, "cannot write the XML stream");
    }
}
