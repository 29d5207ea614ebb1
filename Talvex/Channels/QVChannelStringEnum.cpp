/*
 * Keeps a second list of item names beside the enumeration's own, so that a selection survives
 * changes to the item list between writing and reading. Writing stores the selected item's saved
 * name next to the curve. Reading collects that name in parseElement, and parseEnd uses it, once
 * the base has finished, to move the value if it now points at a different name. The saved names
 * are filled by appending, so whoever refills them must clear them first.
 */
#include <Talvex/Channels/QVChannelStringEnum.h>

#include <Talvex/Application/Factories/QVChannelStringEnum_Factory.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <algorithm>

namespace {

// The element and attribute of the selected item's saved name: frozen.
constexpr std::uint32_t kSavedNameElement = 170;
constexpr std::uint32_t kSavedNameAttribute = 1;

// Compared against the parsed name when the value selects no saved name.
const KWString& savedNameNotFound()
{
    static const KWString text("@@@ not found");
    return text;
}

} // namespace

QVChannelStringEnum::QVChannelStringEnum(const KWString& items, QVFactory* factory, const KWString& name,
                                         QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(items, factory, name, parent, id, flags)
{
    // Replaces the factory passed in, which serves only the base constructor.
    setFactory(QVChannelStringEnum_Factory::getInstance());
    initSaveStringsFromChannelStrings();
}

QVChannelStringEnum::QVChannelStringEnum(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
    setFactory(QVChannelStringEnum_Factory::getInstance());
    initSaveStringsFromChannelStrings();
}

QVChannelStringEnum::QVChannelStringEnum(const KWString& items, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(items, name, parent, id, flags)
{
    setFactory(QVChannelStringEnum_Factory::getInstance());
    initSaveStringsFromChannelStrings();
}

QVChannelStringEnum::QVChannelStringEnum(int defaultIndex, const KWString& items, const KWString& name,
                                         QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(defaultIndex, items, name, parent, id, flags)
{
    setFactory(QVChannelStringEnum_Factory::getInstance());
    initSaveStringsFromChannelStrings();
}

// The names are copied, not rebuilt from the items, because they may differ from them. Calling
// initSaveStringsFromChannelStrings here as well would append: three items would leave six names.
QVChannelStringEnum::QVChannelStringEnum(const QVChannelStringEnum& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent), _savedNames(other._savedNames)
{
}

QVChannelStringEnum::~QVChannelStringEnum() = default;

const char* QVChannelStringEnum::getObjCWrapperName() const
{
    return "CHChannelEnum";
}

QVChannelBase* QVChannelStringEnum::clone() const
{
    return new QVChannelStringEnum(*this, nullptr);
}

// ---- Saved names -----------------------------------------------------------------------

void QVChannelStringEnum::setStrings(const KWString& items, bool announce)
{
    QVChannelEnum::setStrings(items, announce);
    // Needed because the next call appends: going from two items to three without it would give
    // five names, the old two still holding indices 0 and 1.
    _savedNames.clear();
    initSaveStringsFromChannelStrings();
}

void QVChannelStringEnum::initSaveStringsFromChannelStrings()
{
    const std::vector<KWString> items = getStringList();
    _savedNames.insert(_savedNames.end(), items.begin(), items.end());
}

void QVChannelStringEnum::copySaveStrings(const QVChannelStringEnum& source)
{
    if (&source != this)
        _savedNames = source._savedNames;
}

void QVChannelStringEnum::setStringsFromSourceChannel(const QVChannelEnum& source)
{
    // The enumeration's own setStrings: the saved names stay.
    QVChannelEnum::setStrings(source.getStrings(), true);
}

std::string QVChannelStringEnum::getSelectedSaveString() const
{
    const std::uint32_t index = getValueAsUint(kCMTimeZero);
    if (index >= _savedNames.size())
        return std::string();
    return _savedNames[index].toUTF8();
}

std::int32_t QVChannelStringEnum::indexOfSaveString(const KWString& name) const
{
    // The two lists can differ in length after edits that leave the saved names alone. With five
    // items and three names only indices 0 to 2 are searched, so the result is valid in both
    // lists.
    const std::size_t count = std::min<std::size_t>(getNumberOfStrings(), _savedNames.size());
    for (std::size_t i = 0; i < count; ++i)
        if (_savedNames[i] == name)
            return static_cast<std::int32_t>(i);
    return -1;
}

void QVChannelStringEnum::setValueFromParsedSaveString()
{
    // Empty when no name was read, or when the value selected none at the time of writing; the
    // value read then stands.
    if (_parsedSavedName.empty())
        return;
    const std::uint32_t current = getValueAsUint(kCMTimeZero);
    const KWString& selected = current < _savedNames.size() ? _savedNames[current] : savedNameNotFound();
    // Checked before searching so that duplicate names keep their selection: with names A, B, A,
    // value 2 and parsed name A, the value stays 2, where a search would return 0.
    if (selected == _parsedSavedName)
        return;
    // Example without tags: B was saved at index 1 of A, B, C, and the items are now A, X, B, C.
    // Value 1 gives X, which is not B, so the search finds 2 and the value becomes 2. A name no
    // longer present leaves the value as read.
    const std::int32_t index = indexOfSaveString(_parsedSavedName);
    if (index < 0)
        return;
    const double value = hasTags() ? static_cast<double>(getTag(static_cast<std::uint32_t>(index)))
                                   : static_cast<double>(index);
    setValue(kCMTimeZero, value, false);
}

// ---- File ------------------------------------------------------------------------------

void QVChannelStringEnum::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    // Both conditions are required: a flagged channel is still written in full to ordinary
    // streams, and unflagged ones do contribute to hashes.
    if (testFlag(kQVChannelFlagNotHashed) && stream.isHashStream())
        return;
    // Calls QVChannelBase directly, so the curve is written below, inside this class's own scope.
    // The push and pop must stay paired, with the curve and the saved name between them.
    QVChannelBase::writeBody(stream, flag1, flag2, flag3);
    stream.pushScope(QVChannelStringEnumScope);
    if (QVCurve* curve = getCurve()) {
        curve->writeHeader(stream, false);
        curve->writeBody(stream, false, true, true);
    }
    stream.startElement(kSavedNameElement);
    stream.writeAttribute(kSavedNameAttribute, getSelectedSaveString().c_str());
    stream.endElement();
    stream.popScope();
}

void QVChannelStringEnum::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVChannelBase::markFactoriesForSerialization(stream, flag);
    // The registry lookup may find nothing, in which case only the base's marking applies.
    if (flag)
        if (QVFactory* factory = QVFactories::getInstance().findFactory(QVChannelStringEnum_Factory::kClassID))
            factory->setNeedsSaving(true);
}

bool QVChannelStringEnum::parseBegin(KWSerializerReadStream& stream)
{
    QVChannel::parseBegin(stream);
    stream.pushScope(QVChannelStringEnumScope);
    return true;
}

bool QVChannelStringEnum::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVChannel::parseElement(stream, element);
    // The scope is tested along with the number, since the number identifies the element only
    // within its scope table.
    if (element.getScopeTable() == QVChannelStringEnumScope && element.getTag() == kSavedNameElement) {
        KWString name;
        // The name is only stored here, because the channel's value may not be complete yet. If
        // the element is repeated, the last one read wins.
        if (stream.getAttributeAsString(element, kSavedNameAttribute, name))
            _parsedSavedName = name;
    }
    return true;
}

bool QVChannelStringEnum::parseEnd(KWSerializerReadStream& stream)
{
    // The base must finish first: the restore compares against the value at time zero and may
    // overwrite it. The restore does not affect the returned result.
    const bool result = QVChannel::parseEnd(stream);
    setValueFromParsedSaveString();
    return result;
}
