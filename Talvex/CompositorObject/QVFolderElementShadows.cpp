/*
 * Keeps three boolean channels as members of a channel folder and as that folder's children under
 * IDs 1 to 3. The shorter constructors delegate to the one that takes a factory and flags, which
 * builds the channels with the folder as their parent. Copying goes another way: the base copy
 * brings in clones of the children, and the constructor body then swaps the members in for them.
 * Whole-folder assignment goes through assign(), while copy() carries over the switch values at
 * one time.
 */
#include <Talvex/CompositorObject/QVFolderElementShadows.h>

#include <Talvex/Application/Factories/QVFolderElementShadows_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <initializer_list>

namespace {

/// Puts `own` in the place of the copied folder's clone with the same ID.
void esTakeClonePlace(QVChannelFolder& folder, QVChannelBase& own)
{
    // The address test stops own from matching itself, since it carries the ID being looked for.
    for (QVChannelBase* child : folder.getChildren()) {
        if (child != &own && child->getID() == own.getID()) {
            // The clone marks the slot, so own must go in before the clone is deleted. With
            // children 1, 2, 3, replacing 2 gives 1, own, 3. Returning at once matters because the
            // children have just changed under the loop.
            folder.insertDescendantBefore(&own, child);
            folder.deleteDescendant(child);
            return;
        }
    }
    folder.push_back(&own);
}

} // namespace

QVFolderElementShadows::QVFolderElementShadows(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                               std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags),
      _cast(true, QVLocalizedString("Channel Shadows Cast"), this, kCastID, 0),
      _receive(true, QVLocalizedString("Channel Shadows Receive"), this, kReceiveID, 0),
      _only(false, QVLocalizedString("Channel Shadows Only"), this, kOnlyID, 0)
{
}

QVFolderElementShadows::QVFolderElementShadows(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVFolderElementShadows(factory, name, nullptr, id, 0)
{
}

QVFolderElementShadows::QVFolderElementShadows(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                               std::uint64_t flags)
    : QVFolderElementShadows(QVFolderElementShadows_Factory::getInstance(), name, parent, id, flags)
{
}

QVFolderElementShadows::QVFolderElementShadows(const QVFolderElementShadows& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent), _cast(other._cast, nullptr), _receive(other._receive, nullptr),
      _only(other._only, nullptr)
{
    // The members were built with no parent, so until this loop has run the accessors reach
    // channels that are not in the folder.
    for (QVChannelBase* own : std::initializer_list<QVChannelBase*>{&_cast, &_receive, &_only})
        esTakeClonePlace(*this, *own);
}

QVFolderElementShadows::~QVFolderElementShadows() = default;

QVChannelBase* QVFolderElementShadows::clone() const { return new QVFolderElementShadows(*this, nullptr); }

void QVFolderElementShadows::reset() { QVChannelFolder::reset(); }

void QVFolderElementShadows::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    QVChannelFolder::writeBody(stream, a, b, c);
}

QVFolderElementShadows& QVFolderElementShadows::operator=(const QVFolderElementShadows& other)
{
    if (&other != this)
        assign(&other);
    return *this;
}

QVFolderElementShadows& QVFolderElementShadows::copy(const QVFolderElementShadows& other, const CMTime& t)
{
    if (&other == this)
        return *this;
    // The folder's enabled state is not touched here; the three switch values are all that is
    // carried over, read and written at the same time t.
    _cast.setValueAndIgnoreRecordOption(t, other._cast.getValueAsInt(t));
    _receive.setValueAndIgnoreRecordOption(t, other._receive.getValueAsInt(t));
    _only.setValueAndIgnoreRecordOption(t, other._only.getValueAsInt(t));
    return *this;
}
