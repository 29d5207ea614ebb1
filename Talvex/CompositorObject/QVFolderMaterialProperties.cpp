/*
 * Wraps a single shininess channel, running from 0 to 100 and starting at 50, in a channel folder
 * that begins disabled. The other non-copy constructors delegate to the first one, which sets the
 * limits before initChannels() saves the default. A copied folder instead exchanges the clone from
 * the base copy for its own member. There are two ways to transfer state afterwards: operator=
 * assigns the whole folder, and copy() takes the enabled state and the shininess at one time.
 */
#include <Talvex/CompositorObject/QVFolderMaterialProperties.h>

#include <Talvex/Application/Factories/QVFolderMaterialProperties_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>

namespace {

// Shared by every old folder, made once and kept for the process.
const QVChannelImpl* oldShininessImpl()
{
    // The curve's 50 and the 50 after it agree with the 50.0 passed by the constructor, and 0 and
    // 100 with its limits; change them together.
    static const QVChannelImpl* impl = new QVChannelImpl(new QVCurveDouble(50), 50, 1, true, 0, 100);
    return impl;
}

const QVChannelInfo* oldShininessInfo()
{
    // The factor is 1 because shininess is stored as a percentage already: 50 shows as 50%.
    static const QVChannelInfo* info = new QVChannelInfo(0, 100, 1, 0.01, 1, "%");
    return info;
}

/// Puts `own` in the place of the copied folder's clone with the same ID
/// (the copy of a folder clones every child); appends it when there is none.
void mpTakeClonePlace(QVChannelFolder& folder, QVChannelBase& own)
{
    for (QVChannelBase* child : folder.getChildren()) {
        if (child != &own && child->getID() == own.getID()) {
            // The old child is needed as the anchor for the insertion, so it is deleted
            // afterwards. The return keeps the loop from going on over changed children.
            folder.insertDescendantBefore(&own, child);
            folder.deleteDescendant(child);
            return;
        }
    }
    folder.push_back(&own);
}

} // namespace

QVFolderMaterialProperties::QVFolderMaterialProperties(QVFactory* factory, const KWString& name,
                                                       QVChannelFolder* parent, std::uint32_t id,
                                                       std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags),
      _shininess(50.0, QVLocalizedString("Channel Material Shininess Index"), this, kShininessID, 0,
                 oldShininessImpl(), oldShininessInfo())
{
    _shininess.setMin(0);
    _shininess.setMax(100);
    initChannels();
}

QVFolderMaterialProperties::QVFolderMaterialProperties(const KWString& name, QVChannelFolder* parent,
                                                       std::uint32_t id, std::uint64_t flags)
    : QVFolderMaterialProperties(QVFolderMaterialProperties_Factory::getInstance(), name, parent, id, flags)
{
}

QVFolderMaterialProperties::QVFolderMaterialProperties(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVFolderMaterialProperties(factory, name, nullptr, id, 0)
{
}

QVFolderMaterialProperties::QVFolderMaterialProperties(const QVFolderMaterialProperties& other,
                                                       QVChannelFolder* parent)
    : QVChannelFolder(other, parent), _shininess(other._shininess, nullptr)
{
    // _shininess was copied with no parent; this call makes it the folder's child in place of the
    // clone, so edits through the folder and through the member reach the same channel.
    mpTakeClonePlace(*this, _shininess);
}

QVFolderMaterialProperties::~QVFolderMaterialProperties() = default;

QVChannelBase* QVFolderMaterialProperties::clone() const { return new QVFolderMaterialProperties(*this, nullptr); }

void QVFolderMaterialProperties::initChannels()
{
    // Disabling has to come before the save, or the default would record the folder as enabled.
    disable(false);
    saveStateAsDefault();
}

QVFolderMaterialProperties& QVFolderMaterialProperties::copy(const QVFolderMaterialProperties& other, const CMTime& t)
{
    if (&other == this)
        return *this;
    // The enabled state has no time and is copied as it stands. The shininess is sampled: if the
    // other folder gives 30 at t, this one is set to 30 at t, and the other folder's values at
    // further times are not read.
    enable(other.isEnabled(false, false), false);
    _shininess.setValue(t, other._shininess.getValueAsDouble(t));
    return *this;
}

QVFolderMaterialProperties& QVFolderMaterialProperties::operator=(const QVFolderMaterialProperties& other)
{
    // Self-assignment skips assign() and leaves the folder as it is.
    if (&other != this)
        assign(&other);
    return *this;
}
