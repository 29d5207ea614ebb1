#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVElement.h>

/// An element holding other elements (the base of layers).
class QV_EXPORT QVGroup : public QVElement {
public:
    QVGroup(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGroup(const QVGroup& source, std::uint32_t copyFlags);
    ~QVGroup() override;
};
