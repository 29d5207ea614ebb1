#pragma once

#include <Talvex/Behaviors/QVChannelBehavior.h>

/// Draws a shape's outline on (or off) over the behaviour's duration.
class QV_EXPORT QVWriteOnBehavior : public QVChannelBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVWriteOnBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVWriteOnBehavior(const QVWriteOnBehavior& source, std::uint32_t copyFlags);
    ~QVWriteOnBehavior() override;
};
