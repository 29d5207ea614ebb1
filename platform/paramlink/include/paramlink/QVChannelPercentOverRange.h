#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelPercent.h>

#include <kernwell/KWString.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A fraction that varies over a range of positions (along a stroke, for example) rather than over time: the
/// keyframes' times are positions 0 to 1 as seconds. Shown as a percentage like QVChannelPercent.
class PL_EXPORT QVChannelPercentOverRange : public QVChannelPercent {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelPercentOverRange(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelPercentOverRange(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelPercentOverRange(const QVChannelPercentOverRange& other, QVChannelFolder* parent);
    ~QVChannelPercentOverRange() override;

    QVChannelBase* clone() const override;

    /// The label of the range the values run over (not saved; owners set it).
    void setRangeName(const KWString& name) override { _rangeName = name; }
    const KWString& getRangeName() const { return _rangeName; }

private:
    KWString _rangeName;
};

/// The factory of QVChannelPercentOverRange (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelPercentOverRange_FactoryBase();
