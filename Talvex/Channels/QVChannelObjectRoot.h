#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <cstdint>

/// The root channel folder of an object: the top of its channel tree.
class QV_EXPORT QVChannelObjectRoot : public QVChannelObjectRootBase {
public:
    /// No parent folder, flags 0.
    QVChannelObjectRoot(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelObjectRoot(const QVChannelObjectRoot& other, QVChannelFolder* parent);
    ~QVChannelObjectRoot() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
