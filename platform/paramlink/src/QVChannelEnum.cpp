/*
 * Implements a channel whose value selects one of a list of named items, given as a single text
 * separated by semicolons. The text is split once and the resulting list is interned in a
 * process-wide table, so channels with equal texts point at the same list. Readers load that
 * pointer atomically and need no lock; the table itself is touched only under its mutex. Optional
 * tags map items to arbitrary integers, and optional images are matched to items by position.
 */
#include <paramlink/QVChannelEnum.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVFactoryIDs.h>

#include <cmath>

const KWUUID QVChannelEnum::kFactoryID = QVFactoryIDs::kChannelEnum;
const KWUUID QVChannelEnum::kFactoryParentID = QVFactoryIDs::kChannel;

// Maps an item text to its split list for all channels of this class. Entries are only ever added,
// so the table grows with each distinct text that is used.
std::map<KWString, std::vector<KWString>> QVChannelEnum::_stringTablesMap;
KWMutex QVChannelEnum::_stringTablesMapLock;

QVChannelFactory* getQVChannelEnum_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelEnum>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed.
const QVChannelImpl* QVChannelEnum::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveEnum(0), 0, 0, true);
    return impl;
}

const QVChannelInfo* QVChannelEnum::getSharedInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 0, 1, 1, 1, "");
    return info;
}

void QVChannelEnum::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelEnum::QVChannelEnum(const KWString& items, QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                             std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl,
                             const QVChannelInfo* info)
    : QVChannel(factory, name, parent, id, flags, impl, info)
{
    setUpRecords();
    initStrings(items);
}

QVChannelEnum::QVChannelEnum(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelEnum(items, getQVChannelEnum_FactoryBase(), name, parent, id, flags, impl, info)
{
}

// The delegated constructor has already installed the items when the default value is set.
QVChannelEnum::QVChannelEnum(int defaultValue, const KWString& items, const KWString& name, QVChannelFolder* parent,
                             std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl,
                             const QVChannelInfo* info)
    : QVChannelEnum(items, getQVChannelEnum_FactoryBase(), name, parent, id, flags, impl, info)
{
    // Every int is exactly representable as a double.
    const double value = static_cast<double>(defaultValue);
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelEnum::QVChannelEnum(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel(factory, name, id, nullptr, nullptr)
{
    setUpRecords();
}

// The atomic pointer cannot be copied as a member, so it is loaded explicitly. The copy shares the
// interned list with its source but gets its own tags and images.
QVChannelEnum::QVChannelEnum(const QVChannelEnum& other, QVChannelFolder* parent)
    : QVChannel(other, parent),
      _strings(other._strings),
      _stringList(other._stringList.load(std::memory_order_acquire)),
      _tags(other._tags),
      _images(other._images),
      _imageList(other._imageList),
      _changeCount(other._changeCount)
{
}

QVChannelEnum::~QVChannelEnum() = default;

QVChannelBase* QVChannelEnum::clone() const
{
    return new QVChannelEnum(*this, nullptr);
}

const char* QVChannelEnum::getObjCWrapperName() const
{
    return "CHChannelEnum";
}

// ---- Items -----------------------------------------------------------------------

std::vector<KWString> QVChannelEnum::splitStrings(const KWString& items)
{
    // Empty pieces are kept, because positions matter to tags and images: "A;;B" gives "A", "",
    // "B", and "A;" gives "A", "". Only a wholly empty text yields no items.
    std::vector<KWString> names;
    if (items.empty())
        return names;
    const std::u16string& text = items.utf16();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(u';', start);
        if (end == std::u16string::npos) {
            names.push_back(KWString::fromUTF16(std::u16string_view(text).substr(start)));
            break;
        }
        names.push_back(KWString::fromUTF16(std::u16string_view(text).substr(start, end - start)));
        // After a trailing separator, start equals the text length; substr accepts that position
        // and returns an empty last item.
        start = end + 1;
    }
    return names;
}

std::size_t QVChannelEnum::getNumberOfInternedTables()
{
    KWLockGuard<KWMutex> guard(_stringTablesMapLock);
    return _stringTablesMap.size();
}

// Expects _strings to hold the text that names was split from, since that text is the table key. A
// mismatch would give every later channel with the same text the wrong list.
void QVChannelEnum::internStrings(const std::vector<KWString>& names)
{
    if (_strings.empty() && names.empty()) {
        _stringList.store(nullptr, std::memory_order_release);
        return;
    }
    const std::vector<KWString>* list = nullptr;
    {
        KWLockGuard<KWMutex> guard(_stringTablesMapLock);
        // emplace keeps an existing entry untouched: equal texts share the
        // list that was interned first.
        list = &_stringTablesMap.emplace(_strings.text(), names).first->second;
    }
    // Map nodes never move and entries are never erased, so the pointer
    // stays valid after the lock is released.
    _stringList.store(list, std::memory_order_release);
}

// Takes the table lock itself and returns null when the text has never been interned.
const std::vector<KWString>* QVChannelEnum::internedList(const KWString& items)
{
    KWLockGuard<KWMutex> guard(_stringTablesMapLock);
    const auto it = _stringTablesMap.find(items);
    return it != _stringTablesMap.end() ? &it->second : nullptr;
}

void QVChannelEnum::initStrings(const KWString& items)
{
    _strings = items;
    const std::vector<KWString> names = splitStrings(items);
    internStrings(names);
    // An empty list must be skipped, as size() - 1 would wrap around to a huge unsigned number.
    // Three items give a maximum of 2.
    if (!names.empty())
        setSliderMax(static_cast<double>(names.size() - 1));
}

void QVChannelEnum::setStrings(const KWString& items, bool announce)
{
    if (announce)
        willBeModified(0);
    // The items the channel holds already, with the list the table keeps for
    // them (a copied object setting its class's list again): nothing is split.
    const std::vector<KWString>* list = _stringList.load(std::memory_order_acquire);
    std::size_t count = 0;
    // Comparing against the table's own pointer confirms that the held list really belongs to this
    // text. An empty text has a null list, so it takes the other branch and ends with a count of
    // 0.
    if (list != nullptr && _strings == items && list == internedList(items)) {
        count = list->size();
    } else {
        _strings = items;
        const std::vector<KWString> names = splitStrings(items);
        internStrings(names);
        count = names.size();
    }
    setSliderMax(count == 0 ? 0.0 : static_cast<double>(count - 1));
    raiseChangeCount();
}

// Drops only this channel's reference; the interned list stays in the table for other channels.
void QVChannelEnum::clearStrings()
{
    _strings = KWString();
    _stringList.store(nullptr, std::memory_order_release);
}

void QVChannelEnum::addString(const KWString& item)
{
    // The list is always the split of the text, so that every channel that
    // reaches this text through any path finds the same list in the table.
    // (An empty text has no items: an empty item added to an empty channel
    // therefore adds nothing, and an item holding ";" adds several.)
    if (!_strings.empty())
        _strings.append(";");
    _strings.append(item);
    // Splits the whole text again rather than extending the list in place, since other channels
    // may share that list. Adding "C" to "A;B" interns "A;B;C" and sets the slider maximum to 2.
    const std::vector<KWString> names = splitStrings(_strings);
    internStrings(names);
    setSliderMax(names.empty() ? 0.0 : static_cast<double>(names.size() - 1));
    raiseChangeCount();
}

std::uint32_t QVChannelEnum::getNumberOfStrings() const
{
    const std::vector<KWString>* list = _stringList.load(std::memory_order_acquire);
    return list ? static_cast<std::uint32_t>(list->size()) : 0;
}

KWString QVChannelEnum::getString(std::uint32_t index) const
{
    // The pointer is loaded once, so the null check, the range check and the access all see the
    // same list even if another thread stores a new one.
    const std::vector<KWString>* list = _stringList.load(std::memory_order_acquire);
    if (list == nullptr || index >= list->size())
        return KWString();
    return (*list)[index];
}

std::vector<KWString> QVChannelEnum::getStringList() const
{
    const std::vector<KWString>* list = _stringList.load(std::memory_order_acquire);
    return list ? *list : std::vector<KWString>();
}

// ---- Tags ----------------------------------------------------------------------------

void QVChannelEnum::setTags(const std::vector<std::int32_t>& tags)
{
    _tags = tags;
}

void QVChannelEnum::setTags(const std::int32_t* tags, std::size_t count)
{
    // A null pointer is treated as an empty array whatever the count, which clears the tags.
    if (tags == nullptr)
        count = 0;
    _tags.assign(tags, tags + count);
}

void QVChannelEnum::addTag(std::int32_t tag)
{
    _tags.push_back(tag);
}

void QVChannelEnum::clearTags()
{
    _tags.clear();
}

// An index without a tag stands for itself, so on an untagged channel item 2 has the tag 2.
std::int32_t QVChannelEnum::getTag(std::uint32_t index) const
{
    if (index < _tags.size())
        return _tags[index];
    return static_cast<std::int32_t>(index);
}

// Turns a channel value into an item index, or -1 if no item matches. NaN and infinities are
// rejected first. With three items tagged 10, 20, 30, the value 19.7 rounds to 20 and gives index
// 1; without tags, 1.8 gives index 2 and 2.6 rounds to 3, which is out of range.
std::int32_t QVChannelEnum::getIndexForValue(double value) const
{
    if (!std::isfinite(value))
        return -1;
    const double rounded = std::nearbyint(value);
    const std::uint32_t count = getNumberOfStrings();
    if (!_tags.empty()) {
        // Tags beyond the number of items are ignored, and the first of several equal tags wins.
        for (std::size_t i = 0; i < _tags.size() && i < count; ++i)
            if (static_cast<double>(_tags[i]) == rounded)
                return static_cast<std::int32_t>(i);
        return -1;
    }
    if (rounded < 0 || rounded >= static_cast<double>(count))
        return -1;
    return static_cast<std::int32_t>(rounded);
}

// ---- Images --------------------------------------------------------------------------

void QVChannelEnum::setImages(const KWString& images)
{
    _images = images;
    // Uses the same splitter as the items, so image positions line up with item positions.
    _imageList = splitStrings(images);
}

KWString QVChannelEnum::getImage(std::uint32_t index) const
{
    // A "-" holds the place of an item without an image: with "a;-;b", index 1 returns an empty
    // string and index 2 returns "b".
    if (index >= _imageList.size() || _imageList[index] == KWString("-"))
        return KWString();
    return _imageList[index];
}
