#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel2D.h>

#include <kernwell/KWString.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A pair of values that varies over a range of positions rather than over time (see
/// QVChannelPercentOverRange).
class PL_EXPORT QVChannel2DOverRange : public QVChannel2D {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannel2DOverRange(double x, double y, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                         std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannel2DOverRange(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannel2DOverRange(const QVChannel2DOverRange& other, QVChannelFolder* parent);
    ~QVChannel2DOverRange() override;

    QVChannelBase* clone() const override;

    /// The label of the range the values run over (not saved; owners set it).
    void setRangeName(const KWString& name) override { _rangeName = name; }
    const KWString& getRangeName() const { return _rangeName; }

private:
    KWString _rangeName;
};

/// The factory of QVChannel2DOverRange (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannel2DOverRange_FactoryBase();
