/*
 * Keeps an enumeration's names and tags as parallel lists that can be edited entry by entry and
 * saved with the project. An edit copies the interned name list, changes the copy and stores it
 * back as a joined text plus an interned list, while the tags change in place. Loading runs
 * parseBegin, parseElement and parseEnd in that order: old entries are dropped, stored ones
 * appended, and the default value is then checked against the tags. The file methods call
 * QVChannel's versions directly rather than QVChannelEnum's.
 */
#include <Talvex/Channels/QVChannelEnumWithList.h>

#include <Talvex/Application/Factories/QVChannelEnumWithList_Factory.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The element of one entry and its attributes: frozen.
constexpr std::uint32_t kEntryElement = 170;
constexpr std::uint32_t kEntryName = 1;
constexpr std::uint32_t kEntryTag = 2;

// The separator depends on the index and not on the text so far, so an empty name keeps its place:
// "A", "", "B" gives "A;;B".
KWString joinedEntryNames(const std::vector<KWString>& names)
{
    KWString text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0)
            text.append(";");
        text.append(names[i]);
    }
    return text;
}

} // namespace

QVChannelEnumWithList::QVChannelEnumWithList(const KWString& items, const KWString& name, QVChannelFolder* parent,
                                             std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(items, QVChannelEnumWithList_Factory::getInstance(), name, parent, id, flags)
{
    setFactory(QVChannelEnumWithList_Factory::getInstance());
}

QVChannelEnumWithList::QVChannelEnumWithList(int defaultValue, const KWString& items, const KWString& name,
                                             QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(defaultValue, items, name, parent, id, flags)
{
    setFactory(QVChannelEnumWithList_Factory::getInstance());
}

QVChannelEnumWithList::QVChannelEnumWithList(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumWithList::QVChannelEnumWithList(const QVChannelEnumWithList& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumWithList::~QVChannelEnumWithList() = default;

QVChannelBase* QVChannelEnumWithList::clone() const
{
    return new QVChannelEnumWithList(*this, nullptr);
}

// ---- Entries ---------------------------------------------------------------------------

void QVChannelEnumWithList::setEntries(const std::vector<KWString>& names)
{
    setStringsText(joinedEntryNames(names));
    internStrings(names);
}

// Shared by addString and parseElement, since loading must not count as an edit. With the text
// "A;B", appending "C" gives "A;B;C".
void QVChannelEnumWithList::appendEntry(const KWString& name, std::int32_t tag)
{
    std::vector<KWString> names = getStringList();
    KWString text = getStrings();
    if (!text.empty())
        text.append(";");
    text.append(name);
    names.push_back(name);
    setStringsText(text);
    internStrings(names);
    tags().push_back(tag);
}

void QVChannelEnumWithList::addString(const KWString& name, std::int32_t tag)
{
    appendEntry(name, tag);
    // Positions count from 0, so three entries give a slider maximum of 2.
    setSliderMax(static_cast<double>(getNumberOfStrings()) - 1);
    raiseChangeCount();
}

void QVChannelEnumWithList::insertString(const KWString& name, std::int32_t position, std::int32_t tag)
{
    std::vector<KWString> names = getStringList();
    const std::size_t count = names.size();
    // With three entries, positions 0 to 3 are kept, while -1 and 7 become 3, the append position.
    // The sign is tested before the cast because a negative value would turn into a huge size_t.
    const std::size_t place =
        position >= 0 && static_cast<std::size_t>(position) <= count ? static_cast<std::size_t>(position) : count;
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(place), name);
    // A tag list shorter than the entries takes the tag at its end.
    std::vector<std::int32_t>& tagList = tags();
    // With three entries, two tags and place 3, the tag goes in at 2; an iterator past end() would
    // be undefined.
    const std::size_t tagPlace = std::min(place, tagList.size());
    tagList.insert(tagList.begin() + static_cast<std::ptrdiff_t>(tagPlace), tag);
    setEntries(names);
    raiseChangeCount();
}

void QVChannelEnumWithList::removeString(std::int32_t position)
{
    std::vector<KWString> names = getStringList();
    if (position >= 0 && static_cast<std::size_t>(position) < names.size()) {
        const auto place = static_cast<std::size_t>(position);
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(place));
        // An entry past the end of a shorter tag list has no tag to remove.
        std::vector<std::int32_t>& tagList = tags();
        if (place < tagList.size())
            tagList.erase(tagList.begin() + static_cast<std::ptrdiff_t>(place));
    }
    setEntries(names);
    raiseChangeCount();
}

void QVChannelEnumWithList::clearStrings()
{
    QVChannelEnum::clearStrings();
    clearTags();
}

// ---- File ------------------------------------------------------------------------------

void QVChannelEnumWithList::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    stream.pushScope(QVChannelEnumWithListScope);
    QVChannel::writeBody(stream, flag1, flag2, flag3);
    const std::vector<KWString> names = getStringList();
    const std::vector<std::int32_t>& tagList = getTags();
    // Stops at the shorter list: three names with two tags write two elements.
    for (std::size_t i = 0; i < names.size() && i < tagList.size(); ++i) {
        stream.startElement(kEntryElement);
        stream.writeAttribute(kEntryName, names[i]);
        stream.writeAttribute(kEntryTag, tagList[i]);
        stream.endElement();
    }
    stream.popScope();
}

bool QVChannelEnumWithList::parseBegin(KWSerializerReadStream& stream)
{
    // Has to come before the entries are parsed, because parseElement appends and would otherwise
    // add the file's entries behind existing ones.
    clearStrings();
    QVChannel::parseBegin(stream);
    stream.pushScope(QVChannelEnumWithListScope);
    return true;
}

bool QVChannelEnumWithList::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVChannel::parseElement(stream, element);
    // The element number counts only together with this class's scope; the same number under
    // another scope table is not an entry.
    if (element.getScopeTable() == QVChannelEnumWithListScope && element.getTag() == kEntryElement) {
        KWString name;
        std::int32_t tag = 0;
        if (stream.getAttributeAsString(element, kEntryName, name) &&
            stream.getAttributeAsInt32(element, kEntryTag, tag))
            appendEntry(name, tag);
    }
    return true;
}

bool QVChannelEnumWithList::parseEnd(KWSerializerReadStream& stream)
{
    // The check waits for the end of the element, when the file's tags have been appended; without
    // tags the default stays as it is.
    const std::vector<std::int32_t>& tagList = getTags();
    if (!tagList.empty()) {
        const double stored = getDefaultValue();
        // The default with its fraction dropped, as a 32-bit integer; a value
        // out of that range matches no tag.
        const bool representable = std::isfinite(stored) && std::trunc(stored) >= -2147483648.0 &&
                                   std::trunc(stored) <= 2147483647.0;
        // The range test comes first because converting NaN or an out-of-range double to a 32-bit
        // integer is undefined. With tags 10, 20 and 30, a default of 20.6 matches 20 and stays
        // 20.6, whereas 5 matches nothing and is replaced by 10.
        const bool matched = representable && std::find(tagList.begin(), tagList.end(),
                                                         static_cast<std::int32_t>(std::trunc(stored))) !=
                                                  tagList.end();
        if (!matched)
            setDefaultValue(static_cast<double>(tagList.front()));
    }
    return QVChannel::parseEnd(stream);
}
