#pragma once

#include <Talvex/Behaviors/QVChannelBehavior.h>

/// Moves its object along a path over the behaviour's duration.
class QV_EXPORT QVMotionPathBehavior : public QVChannelBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVMotionPathBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVMotionPathBehavior(const QVMotionPathBehavior& source, std::uint32_t copyFlags);
    ~QVMotionPathBehavior() override;
};
