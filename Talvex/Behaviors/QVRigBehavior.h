#pragma once

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

/// Drives one channel from a widget of a rig.
class QV_EXPORT QVRigBehavior : public QVSingleChannelBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVRigBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVRigBehavior(const QVRigBehavior& source, std::uint32_t copyFlags);
    ~QVRigBehavior() override;
};
