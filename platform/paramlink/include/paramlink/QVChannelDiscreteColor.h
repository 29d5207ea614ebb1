#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWString.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A colour chosen from a fixed list, kept as its index (0 is the first colour).
class PL_EXPORT QVChannelDiscreteColor : public QVChannelUint32 {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelDiscreteColor(std::uint32_t defaultValue, const KWString& name, QVChannelFolder* parent,
                           std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelDiscreteColor(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelDiscreteColor(const QVChannelDiscreteColor& other, QVChannelFolder* parent);
    ~QVChannelDiscreteColor() override;

    QVChannelBase* clone() const override;
};

/// The factory of QVChannelDiscreteColor (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelDiscreteColor_FactoryBase();
