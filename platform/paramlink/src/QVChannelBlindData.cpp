/*
 * Implements a channel whose value is an opaque run of bytes instead of a number. The current
 * bytes sit in an immutable shared block: readers copy the pointer under a spin lock and then work
 * on the block without it, while writers build a new block and swap it in. The default bytes are a
 * plain member outside that lock and serve reset and the modified test. Saving and hashing turn
 * bytes into hexadecimal text, and loading turns such text back into bytes.
 */
#include <paramlink/QVChannelBlindData.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWHexDigits.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <mutex>
#include <string>

const KWUUID QVChannelBlindData::kFactoryID = QVFactoryIDs::kChannelBlindData;
const KWUUID QVChannelBlindData::kFactoryParentID = QVFactoryIDs::kChannelBase;

QVChannelFactory* getQVChannelBlindData_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelBlindData>::getInstance();
}

namespace {

// A null pointer gives an empty block whatever the size says, because first + size is formed only
// for non-null data.
std::shared_ptr<const QVChannelBlindData::Data> bytes(const void* data, std::size_t size)
{
    const auto* first = static_cast<const std::uint8_t*>(data);
    return std::make_shared<const QVChannelBlindData::Data>(first, data ? first + size : first);
}

KWString toHex(const QVChannelBlindData::Data& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (std::uint8_t byte : data) {
        // The high half goes first, so byte 63 becomes "3f"; fromHex reads pairs in the same
        // order.
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return KWString(text);
}

// Hexadecimal pairs; anything else gives no bytes.
QVChannelBlindData::Data fromHex(const KWString& text)
{
    const std::string s = text.toUTF8();
    QVChannelBlindData::Data data;
    if (s.size() % 2)
        return data;
    data.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const int high = KWHex::decode_hex_digit(s[i]), low = KWHex::decode_hex_digit(s[i + 1]);
        // One bad digit throws away the pairs already decoded, so "3fzz" gives an empty result and
        // not the single byte 63.
        if (high < 0 || low < 0)
            return {};
        data.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return data;
}

} // namespace

QVChannelBlindData::QVChannelBlindData(const KWString& name, const void* data, std::size_t size,
                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelBlindData(getQVChannelBlindData_FactoryBase(), name, data, size, parent, id, flags)
{
}

// The default is copied out of the block just built, so a new channel starts equal to its default.
// This relies on _data being declared before _defaultData in the class, since members are
// initialised in declaration order.
QVChannelBlindData::QVChannelBlindData(QVFactory* factory, const KWString& name, const void* data, std::size_t size,
                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelBase(factory, name, parent, id, flags), _data(bytes(data, size)), _defaultData(*_data)
{
}

QVChannelBlindData::QVChannelBlindData(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelBlindData(factory, name, nullptr, 0, nullptr, id, 0)
{
}

// The copy shares the other channel's block, which works because blocks are const: a later store
// on either channel replaces only its own pointer. The default bytes are duplicated.
QVChannelBlindData::QVChannelBlindData(const QVChannelBlindData& other, QVChannelFolder* parent)
    : QVChannelBase(other, parent), _data(other.getPluginDataPtr()), _defaultData(other._defaultData)
{
}

QVChannelBlindData::~QVChannelBlindData() = default;

QVChannelBase* QVChannelBlindData::clone() const
{
    return new QVChannelBlindData(*this, nullptr);
}

// The returned pointer keeps its block alive and unchanged even if another thread stores a new one
// straight afterwards.
std::shared_ptr<const QVChannelBlindData::Data> QVChannelBlindData::getPluginDataPtr() const
{
    std::lock_guard<KWSpinLock> guard(_dataLock);
    return _data;
}

void QVChannelBlindData::store(std::shared_ptr<const Data> data)
{
    {
        std::lock_guard<KWSpinLock> guard(_dataLock);
        // The swap leaves the old block in the parameter, which outlives the guard, so freeing a
        // large block does not keep other threads spinning.
        _data.swap(data);
    }
    // The previous block is let go outside the lock.
}

void QVChannelBlindData::setPluginDataPtr(const void* data, std::size_t size, bool userEdit, bool evenIfLocked)
{
    // A locked channel drops the write silently unless the caller overrides the lock.
    if (!evenIfLocked && isLocked())
        return;
    // Announced before the store, while the old bytes are still in place.
    willBeModified(userEdit ? 1 : 0);
    store(bytes(data, size));
}

// Changes only the default, so a channel that was unmodified can count as modified afterwards.
void QVChannelBlindData::setDefaultData(const void* data, std::size_t size)
{
    _defaultData = *bytes(data, size);
}

void QVChannelBlindData::reset()
{
    // A true result means the callback has dealt with the reset, and the stored default is not
    // applied.
    if (runResetCallback())
        return;
    store(std::make_shared<const Data>(_defaultData));
}

bool QVChannelBlindData::isModified(bool includeState) const
{
    // Compares the bytes themselves, not the pointers, so two separate blocks with equal content
    // count as unmodified here.
    return *getPluginDataPtr() != _defaultData || QVChannelBase::isModified(includeState);
}

bool QVChannelBlindData::assign(const QVChannelBase* other)
{
    const auto* blind = dynamic_cast<const QVChannelBlindData*>(other);
    // The type test comes first, so a null or a channel of another type is refused before the base
    // part is assigned.
    if (blind == nullptr || !QVChannelBase::assign(other))
        return false;
    // Takes over the other channel's block without copying it; this channel's _defaultData is left
    // alone.
    if (blind != this)
        store(blind->getPluginDataPtr());
    return true;
}

bool QVChannelBlindData::compare(const QVChannelBase* other) const
{
    if (!QVChannelBase::compare(other))
        return false;
    const auto* blind = dynamic_cast<const QVChannelBlindData*>(other);
    return blind != nullptr && *blind->getPluginDataPtr() == *getPluginDataPtr();
}

const char* QVChannelBlindData::getObjCWrapperName() const
{
    return "CHChannelBlindData";
}

void QVChannelBlindData::calcHashForState(KWSerializerWriteStream& stream, const CMTime& /*t*/)
{
    if (testFlag(kQVChannelFlagNotHashed))
        return;
    stream.writeValue(toHex(*getPluginDataPtr()));
}

void QVChannelBlindData::writeAttributes(KWSerializerWriteStream& stream)
{
    stream.writeAttribute(kQVParameterValue, toHex(*getPluginDataPtr()));
    // An empty default is left out, whereas the value is written even when empty.
    if (!_defaultData.empty())
        stream.writeAttribute(kQVParameterDefault, toHex(_defaultData));
}

void QVChannelBlindData::readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    QVChannelBase::readAttributes(stream, element);
    KWString text;
    if (stream.getAttributeAsString(element, kQVParameterDefault, text))
        _defaultData = fromHex(text);
    // A missing attribute keeps the current bytes, but one that is present and malformed replaces
    // them with an empty block.
    if (stream.getAttributeAsString(element, kQVParameterValue, text))
        store(std::make_shared<const Data>(fromHex(text)));
}
