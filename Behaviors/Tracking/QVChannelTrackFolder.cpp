/*
 * Gives track channels a folder class of their own, whose reset also informs the owning object.
 * The owner is found at run time through getObjectManipulator and needs to implement
 * QVTrackFolderRoles only if it assigns roles to tracks.
 */
#include "QVChannelTrackFolder.h"

#include "QVChannelTrackFolder_Factory.h"

#include <Talvex/Application/QVObjectManipulator.h>

QVTrackFolderRoles::~QVTrackFolderRoles() = default;

QVChannelTrackFolder::QVChannelTrackFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                           std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags)
{
}

QVChannelTrackFolder::QVChannelTrackFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                           std::uint64_t flags)
    : QVChannelFolder(QVChannelTrackFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelTrackFolder::QVChannelTrackFolder(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVChannelTrackFolder::QVChannelTrackFolder(const QVChannelTrackFolder& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVChannelTrackFolder::~QVChannelTrackFolder() = default;

QVChannelBase* QVChannelTrackFolder::clone() const { return new QVChannelTrackFolder(*this, nullptr); }

void QVChannelTrackFolder::reset()
{
    // The plain reset comes first, so values the owner places in its callback are not wiped by it.
    // A missing owner, or one without roles, ends here. A folder holding both roles would get only
    // the anchor-point callback.
    QVChannelFolder::reset();
    auto* roles = dynamic_cast<QVTrackFolderRoles*>(getObjectManipulator());
    if (!roles)
        return;
    if (roles->getAnchorPointTrack() == this)
        roles->didResetAnchorPointTrack();
    else if (roles->getRotationScaleTrack() == this)
        roles->didResetRotationScaleTrack();
}
