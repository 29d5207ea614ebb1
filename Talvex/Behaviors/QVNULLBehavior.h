#pragma once

#include <Talvex/Behaviors/QVBehavior.h>

/// Stands in for a behaviour whose type is not available (its factory is not
/// registered), so that a project naming it still opens and keeps the node's
/// other behaviours.
class QV_EXPORT QVNULLBehavior : public QVBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVNULLBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVNULLBehavior(const QVNULLBehavior& source, std::uint32_t copyFlags);
    ~QVNULLBehavior() override;
};
