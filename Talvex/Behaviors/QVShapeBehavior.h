#pragma once

#include <Talvex/Behaviors/QVBehavior.h>

/// The base of behaviours that act on a shape's outline.
class QV_EXPORT QVShapeBehavior : public QVBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVShapeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVShapeBehavior(QVShapeBehavior& source, std::uint32_t copyFlags);
    ~QVShapeBehavior() override;
};
