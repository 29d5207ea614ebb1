#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel3D.h>

/// A three-dimensional scale: a QVChannel3D (X, Y, Z) whose components are
/// factors shown as percentages, with the component records of
/// QVChannelScale (default 1, slider 0 to 4, display scale 100, "%").
class PL_EXPORT QVChannelScale3D : public QVChannel3D {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    /// Default and initial value (x, y, z).
    QVChannelScale3D(double x, double y, double z, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                     std::uint64_t flags);
    QVChannelScale3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                     std::uint32_t components = 3, const QVChannelImpl* impl = nullptr,
                     const QVChannelInfo* info = nullptr);
    QVChannelScale3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                     std::uint64_t flags, std::uint32_t components = 3, const QVChannelImpl* impl = nullptr,
                     const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelScale3D(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelScale3D(const QVChannelScale3D& other, QVChannelFolder* parent);
    ~QVChannelScale3D() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;
};

/// The factory of QVChannelScale3D (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelScale3D_FactoryBase();
