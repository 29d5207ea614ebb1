#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel2D.h>

/// A shear: a QVChannel2D whose X and Y components are angles (radians
/// stored, degrees shown: the records of QVChannelAngle). The trailing
/// number of the constructors is the number of components (2).
class PL_EXPORT QVChannelShear : public QVChannel2D {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelShear(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                   std::uint32_t components = 2, const QVChannelImpl* impl = nullptr,
                   const QVChannelInfo* info = nullptr);
    QVChannelShear(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                   std::uint64_t flags, std::uint32_t components = 2, const QVChannelImpl* impl = nullptr,
                   const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelShear(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelShear(const QVChannelShear& other, QVChannelFolder* parent);
    ~QVChannelShear() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;
};

/// The factory of QVChannelShear (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelShear_FactoryBase();
