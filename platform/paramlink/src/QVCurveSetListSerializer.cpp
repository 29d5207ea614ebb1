/*
 * Keeps the content of a curve set list as plain trees of names, attributes and text, so that it
 * can be written back without being understood. On reading, parseElement copies an element and
 * pushes a Capture handler for its children, which does the same one level deeper. On writing,
 * writeHeader opens the outer element, then writeBody derives a scope table from the kept trees
 * and walks them recursively under it.
 */
#include <paramlink/QVCurveSetListSerializer.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <deque>
#include <map>

namespace {

// Rows with attribute code 0 name an element; an attribute's row repeats the tag of its element.
// The null row ends the table.
const KWScope kCsCurveSetsScope[] = {
    {"curvesets", QVCurveSetListSerializer::kCurveSetsElement, 0},
    {"selected", QVCurveSetListSerializer::kCurveSetsElement, QVCurveSetListSerializer::kSelectedAttribute},
    {nullptr, 0, 0},
};

// Copies name, text and attributes into strings of its own, so the result does not depend on the
// stream's element. The children are still empty here and arrive through captureChildren.
QVCurveSetListSerializer::Element csKeep(const KWStreamElement& element)
{
    QVCurveSetListSerializer::Element kept;
    kept.name = element.getName();
    kept.text = element.getText();
    for (std::size_t i = 0; i < element.getAttributeCount(); ++i)
        kept.attributes.emplace_back(std::string(element.getAttributeNameView(i)),
                                     std::string(element.getAttributeTextView(i)));
    return kept;
}

/// A scope table naming every element and attribute of kept content, so
/// that any write stream can write it back: element names take the tags 1,
/// 2, ... in order of first appearance, and each element name's attributes
/// the codes 1, 2, ...
class CsKeptVocabulary {
public:
    // Collects everything before building rows. Two `item` elements, one with `id` and one with
    // `id` and `name`, give {item, 1, 0}, {id, 1, 1}, {name, 1, 2} and the null row. The rows
    // point into this object's maps, so it must outlive any use of table().
    explicit CsKeptVocabulary(const std::vector<QVCurveSetListSerializer::Element>& elements)
    {
        for (const auto& element : elements)
            collect(element);
        for (const auto& [name, tag] : _tags) {
            _entries.push_back({name.c_str(), tag, 0});
            for (const auto& [attribute, code] : _codes[name])
                _entries.push_back({attribute.c_str(), tag, code});
        }
        _entries.push_back({nullptr, 0, 0});
    }
    const KWScope* table() const { return _entries.data(); }
    // at() throws on an unknown name; lookups succeed for the trees the vocabulary was built from.
    std::uint32_t tag(const std::string& name) const { return _tags.at(name); }
    std::uint32_t code(const std::string& element, const std::string& attribute) const
    {
        return _codes.at(element).at(attribute);
    }

private:
    void collect(const QVCurveSetListSerializer::Element& element)
    {
        // emplace leaves a known name with its old number, and size() is read before the
        // insertion: a, b, a yields a = 1, b = 2 and no third entry.
        _tags.emplace(element.name, static_cast<std::uint32_t>(_tags.size() + 1));
        // Creates the entry even for an element without attributes. Elements of one name share it,
        // so their attributes are merged.
        auto& codes = _codes[element.name];
        for (const auto& attribute : element.attributes)
            codes.emplace(attribute.first, static_cast<std::uint32_t>(codes.size() + 1));
        for (const auto& child : element.children)
            collect(child);
    }

    // The maps own the name texts the table points at (keys never move).
    std::map<std::string, std::uint32_t> _tags;
    std::map<std::string, std::map<std::string, std::uint32_t>> _codes;
    std::vector<KWScope> _entries;
};

// Writes attributes first, then text, then children, all before the element is closed. Empty text
// is not written at all.
void csWriteKept(KWSerializerWriteStream& stream, const CsKeptVocabulary& vocabulary,
               const QVCurveSetListSerializer::Element& element)
{
    stream.startElement(vocabulary.tag(element.name));
    for (const auto& [name, text] : element.attributes)
        stream.writeAttribute(vocabulary.code(element.name, name), text.c_str());
    if (!element.text.empty())
        stream.writeValue(element.text.c_str());
    for (const auto& child : element.children)
        csWriteKept(stream, vocabulary, child);
    stream.endElement();
}

} // namespace

/// Keeps the children of one kept element.
class QVCurveSetListSerializer::Capture : public KWSerializer {
public:
    Capture(QVCurveSetListSerializer& owner, std::vector<Element>& into) : _owner(owner), _into(into) {}

    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream&) override { return true; }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        _into.push_back(csKeep(element));
        // The reference points into the last entry of `_into`, which the next push_back may move.
        // A Capture is therefore good only for the children of its own element, until the next
        // sibling is added.
        _owner.captureChildren(stream, _into.back().children);
        return true;
    }
private:
    QVCurveSetListSerializer& _owner;
    std::vector<Element>& _into;
};

QVCurveSetListSerializer::QVCurveSetListSerializer() = default;

// `_captures` is left out on purpose of correctness: those handlers refer to the other serializer
// and to its vectors.
QVCurveSetListSerializer::QVCurveSetListSerializer(const QVCurveSetListSerializer& other)
    : KWSerializer(), _selected(other._selected), _elements(other._elements)
{
}

QVCurveSetListSerializer& QVCurveSetListSerializer::operator=(const QVCurveSetListSerializer& other)
{
    if (this != &other) {
        _selected = other._selected;
        _elements = other._elements;
    }
    return *this;
}

QVCurveSetListSerializer::~QVCurveSetListSerializer() = default;

void QVCurveSetListSerializer::clear()
{
    _selected = 0;
    _elements.clear();
}

void QVCurveSetListSerializer::captureChildren(KWSerializerReadStream& stream, std::vector<Element>& into)
{
    // The stream gets a bare pointer, so `_captures` owns the handler and keeps it alive past the
    // end of its element. Through unique_ptr its address stays the same while the vector grows.
    _captures.push_back(std::make_unique<Capture>(*this, into));
    stream.pushHandler(_captures.back().get());
}

void QVCurveSetListSerializer::writeHeader(KWSerializerWriteStream& stream, bool)
{
    // The element is still open on return, so that what writeBody writes lands inside it; only the
    // scope is popped.
    stream.pushScope(kCsCurveSetsScope);
    stream.startElement(kCurveSetsElement);
    stream.writeAttribute(kSelectedAttribute, _selected);
    stream.popScope();
}

void QVCurveSetListSerializer::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    if (_elements.empty())
        return;
    // Must live until popScope, since the stream works with a table that points into it.
    const CsKeptVocabulary vocabulary(_elements);
    stream.pushScope(vocabulary.table());
    for (const Element& element : _elements)
        csWriteKept(stream, vocabulary, element);
    stream.popScope();
}

void QVCurveSetListSerializer::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVCurveSetListSerializer::parseBegin(KWSerializerReadStream&)
{
    // Handlers of an earlier parse refer into `_elements`, so both are dropped together; parseEnd
    // leaves them in place.
    _elements.clear();
    _captures.clear();
    return true;
}

bool QVCurveSetListSerializer::parseEnd(KWSerializerReadStream&) { return true; }

bool QVCurveSetListSerializer::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    _elements.push_back(csKeep(element));
    captureChildren(stream, _elements.back().children);
    return true;
}
