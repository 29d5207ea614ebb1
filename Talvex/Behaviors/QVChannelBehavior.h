#pragma once

#include <Talvex/Behaviors/QVBehavior.h>

/// The base of behaviours that drive channels of the object they are applied
/// to (parameter behaviours).
class QV_EXPORT QVChannelBehavior : public QVBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVChannelBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVChannelBehavior(const QVChannelBehavior& source, std::uint32_t copyFlags);
    ~QVChannelBehavior() override;
};
