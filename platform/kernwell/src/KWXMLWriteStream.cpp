/*
 * Writes an XML document line by line to a byte stream, indented by one tab per level, inside a
 * qvml root that the constructors open and close() ends. A started element stays pending: its
 * attributes and value collect in buffers until a child, a blank line or endElement() decides how
 * its start tag is written. Elements and attributes are named directly or by a numeric tag and
 * code looked up in the pushed scopes. After close() the start, end and write methods throw.
 */
#include <kernwell/KWXMLWriteStream.h>

#include <kernwell/KWByteStream.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWString.h>

#include "KWOStreamByteStream.h"

#include <algorithm>

namespace {

const KWURL kNoURL;

// U+FFFD in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Appends valid UTF-8 text escaped for XML. Characters XML 1.0 cannot carry
// (C0 controls other than tab and line breaks, U+FFFE, U+FFFF) become
// U+FFFD; unpaired surrogates were already replaced when the text was made
// UTF-8.
void appendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A parser turns a literal carriage return into a line feed, and a line break in an
        // attribute into a space; character references survive both.
        case '\n': out += "&#xA;"; break;
        case '\r': out += "&#xD;"; break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        case '\'':
            if (attribute)
                out += "&apos;";
            else
                out += c;
            break;
        case '\t':
            // A literal tab in an attribute would read back as a space.
            if (attribute)
                out += "&#x9;";
            else
                out += c;
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += kReplacement;
            } else if (c == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xBF'
                       && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
                // The three bytes are U+FFFE or U+FFFF; i moves by 2 here and by 1 in the loop,
                // past the whole sequence.
                out += kReplacement;
                i += 2;
            } else {
                out += c;
            }
        }
    }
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
    std::string out;
    appendEscaped(out, text.toUTF8(), attribute);
    return out;
}

KWXMLWriteStream::KWXMLWriteStream(KWByteStream& byteStream, int major, int minor) : _out(&byteStream)
{
    writeRoot(major, minor);
}

KWXMLWriteStream::KWXMLWriteStream(std::ostream& out, int major, int minor)
    : _ownedStream(std::make_unique<KWOStreamByteStream>(out))
{
    _out = _ownedStream.get();
    // Makes getURL() answer with kNoURL, as a plain ostream has no location.
    _hasURL = false;
    writeRoot(major, minor);
}

KWXMLWriteStream::KWXMLWriteStream(const KWURL& url, int major, int minor)
    : _ownedStream(std::make_unique<KWFileWriteStream>(url))
{
    _out = _ownedStream.get();
    writeRoot(major, minor);
}

// Nothing is written here: an unclosed stream leaves its output as it is
// (and an owned file stream discards its temporary file).
KWXMLWriteStream::~KWXMLWriteStream() = default;

const KWURL& KWXMLWriteStream::getURL() const
{
    return _hasURL ? _out->getURL() : kNoURL;
}

void KWXMLWriteStream::writeRoot(int major, int minor)
{
    _line = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    emitLine();
    _line = "<qvml version=\"" + std::to_string(major) + "." + std::to_string(minor) + "\">";
    emitLine();
    // The root takes slot 0 with its start tag already written. Elements opened later use the
    // slots from 1 up, and the slot index is also the indent.
    _openElements.resize(1);
    _openElements[0].name = "qvml";
    _depth = 1;
}

void KWXMLWriteStream::checkWritable() const
{
    if (_closed)
        KW_THROW(KWIOException, "the XML stream is closed");
}

void KWXMLWriteStream::beginLine(std::size_t depth)
{
    _line.assign(depth, '\t');
}

void KWXMLWriteStream::emitLine()
{
    _line.push_back('\n');
    _out->write(_line.data(), _line.size());
}

// Writes the start tag of a pending element that turns out to have content on lines of its own;
// does nothing if none is pending. It has to run before anything is written inside the element, or
// a child would precede its parent's tag.
void KWXMLWriteStream::flushPendingStart()
{
    if (!_pending)
        return;
    const OpenElement& element = _openElements[_depth - 1];
    // Checked before any state changes, so the element stays pending and can still be ended with
    // its value.
    if (_pendingHasValue)
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("the element %s has a value and cannot have children", element.name.c_str()));
    beginLine(_depth - 1);
    _line += '<';
    _line += element.name;
    _line += _pendingAttributes;
    _line += '>';
    emitLine();
    _pending = false;
    _pendingAttributes.clear();
    _pendingAttributeNames.clear();
}

void KWXMLWriteStream::openElement(std::string_view name, std::uint32_t tag, bool hasTag, const KWScope* table)
{
    // The parent is flushed while _depth still points at it.
    flushPendingStart();
    // Slots at _depth and above are left over from ended elements and are reused, so each field is
    // set again below.
    if (_openElements.size() <= _depth)
        _openElements.emplace_back();
    OpenElement& element = _openElements[_depth];
    element.name.assign(name);
    element.tag = tag;
    element.hasTag = hasTag;
    element.table = table;
    ++_depth;
    _pending = true;
    _pendingHasValue = false;
    _pendingValue.clear();
}

void KWXMLWriteStream::startElement(std::uint32_t tag)
{
    checkWritable();
    const KWScope* table = nullptr;
    // The table that supplied the name is kept with the element, because its attribute codes are
    // later looked up through that table.
    const KWScope* entry = findElementEntry(tag, &table);
    if (entry == nullptr)
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("no pushed scope names the element with tag %u", tag));
    openElement(entry->name, tag, true, table);
}

void KWXMLWriteStream::startElement(const KWString& name)
{
    checkWritable();
    const std::string element = checkedName(name, "element");
    openElement(element, 0, false, nullptr);
}

void KWXMLWriteStream::endElement()
{
    checkWritable();
    // The root belongs to the stream; only close() ends it.
    if (_depth <= 1)
        KW_THROW(KWIllegalArgumentException, "endElement without an open element");
    const std::string& name = _openElements[_depth - 1].name;
    beginLine(_depth - 1);
    // Still pending means no child was written, so the element fits on one line: a self-closing
    // tag without a value, or start tag, value and end tag with one. Otherwise the start tag is
    // already out and only the end tag follows.
    if (_pending) {
        _line += '<';
        _line += name;
        _line += _pendingAttributes;
        if (_pendingHasValue) {
            _line += '>';
            _line += _pendingValue;
            _line += "</";
            _line += name;
            _line += '>';
        } else {
            _line += "/>";
        }
        _pending = false;
        _pendingHasValue = false;
        _pendingAttributes.clear();
        _pendingAttributeNames.clear();
        _pendingValue.clear();
    } else {
        _line += "</";
        _line += name;
        _line += '>';
    }
    emitLine();
    --_depth;
}

void KWXMLWriteStream::addAttribute(std::string_view name, std::string_view utf8)
{
    if (!_pending)
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("attribute %s written outside an element's start", std::string(name).c_str()));
    // A repeated attribute would make the whole file unreadable.
    if (std::find(_pendingAttributeNames.begin(), _pendingAttributeNames.end(), name) != _pendingAttributeNames.end())
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("attribute %s written twice", std::string(name).c_str()));
    // Only the value is escaped; the name goes out as given.
    _pendingAttributes += ' ';
    _pendingAttributes += name;
    _pendingAttributes += "=\"";
    appendEscaped(_pendingAttributes, utf8, true);
    _pendingAttributes += '"';
    _pendingAttributeNames.emplace_back(name);
}

void KWXMLWriteStream::writeAttribute(const KWString& name, const KWString& value)
{
    checkWritable();
    const std::string attribute = checkedName(name, "attribute");
    addAttribute(attribute, value.toUTF8());
}

void KWXMLWriteStream::writeAttributeText(std::uint32_t code, std::string_view utf8)
{
    checkWritable();
    if (!_pending)
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("attribute %u written outside an element's start", code));
    const OpenElement& element = _openElements[_depth - 1];
    // Codes are resolved only for an element started by tag; one started by name has no tag to
    // look under, so any code throws.
    const KWScope* entry = element.hasTag ? findAttributeEntry(element.table, element.tag, code) : nullptr;
    if (entry == nullptr) {
        if (element.hasTag)
            KW_THROW(KWIllegalArgumentException,
                KWString::ssprintf("no pushed scope names attribute %u of the element with tag %u (%s)", code,
                    element.tag, element.name.c_str()));
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("no pushed scope names attribute %u of the element %s", code, element.name.c_str()));
    }
    addAttribute(entry->name, utf8);
}

void KWXMLWriteStream::writeValueText(std::string_view utf8)
{
    checkWritable();
    if (!_pending)
        KW_THROW(KWIllegalArgumentException, "value written outside an element without children");
    // Set even for empty text, so the element then gets separate start and end tags and can no
    // longer take children. Repeated calls append, and attributes may still follow because they
    // collect in another buffer.
    _pendingHasValue = true;
    appendEscaped(_pendingValue, utf8, false);
}

void KWXMLWriteStream::writeBlankLine()
{
    checkWritable();
    // Without this the blank line would come before the start tag of the element it is in.
    flushPendingStart();
    _line.clear();
    emitLine();
}

void KWXMLWriteStream::close()
{
    if (_closed)
        return;
    // endElement() throws on a closed stream, so _closed is set only after this loop.
    while (_depth > 1)
        endElement();
    _line = "</qvml>";
    emitLine();
    _depth = 0;
    _openElements.clear();
    _closed = true;
    // _closed is already true here, so if this throws, another close() returns at once.
    _out->close();
}
