#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel2D.h>

/// A two-dimensional scale: a QVChannel2D (X, Y) whose components are
/// factors shown as percentages. Its components' shared records: curve
/// QVCurveDouble with default 1 (100 %), implementation values 1, 1, true;
/// slider 0 to 4 (0 % to 400 %), steps 0.01 and 0.0001, display scale 100,
/// unit "%". Records given to a constructor replace them, as for any value
/// channel.
class PL_EXPORT QVChannelScale : public QVChannel2D {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelScale(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                   std::uint32_t components = 2, const QVChannelImpl* impl = nullptr,
                   const QVChannelInfo* info = nullptr);
    QVChannelScale(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                   std::uint64_t flags, std::uint32_t components = 2, const QVChannelImpl* impl = nullptr,
                   const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelScale(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelScale(const QVChannelScale& other, QVChannelFolder* parent);
    ~QVChannelScale() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// The components' shared records.
    static const QVChannelImpl* getSharedComponentImpl();
    static const QVChannelInfo* getSharedComponentInfo();
};

/// The factory of QVChannelScale (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelScale_FactoryBase();
