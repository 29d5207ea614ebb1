#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVStyle.h>

#include <cstdint>

/// The style of a shape.
class QV_EXPORT QVRotoshapeStyle : public QVStyle {
public:
    QVRotoshapeStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRotoshapeStyle(const QVRotoshapeStyle& source, std::uint32_t copyFlags);
    ~QVRotoshapeStyle() override;
};
