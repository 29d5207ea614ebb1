#pragma once

#include <Talvex/Behaviors/QVChannelBehavior.h>

/// The base of the retiming behaviours, which change the speed at which an
/// object's media plays.
class QV_EXPORT QVRetimingBehavior : public QVChannelBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVRetimingBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVRetimingBehavior(const QVRetimingBehavior& source, std::uint32_t copyFlags);
    ~QVRetimingBehavior() override;
};
