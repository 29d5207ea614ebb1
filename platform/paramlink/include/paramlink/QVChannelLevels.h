#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// Levels of one tonal range: black point (default 0), white point
/// (default 1) and gamma (default 1), each an animated number.
/// Sub-channels: 1 black, 2 white, 3 gamma.
class PL_EXPORT QVChannelLevels : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    static constexpr std::uint32_t kBlackID = 1;
    static constexpr std::uint32_t kWhiteID = 2;
    static constexpr std::uint32_t kGammaID = 3;

    QVChannelLevels(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChannelLevels(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelLevels(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelLevels(const QVChannelLevels& other, QVChannelFolder* parent);
    ~QVChannelLevels() override;

    QVChannelBase* clone() const override;

    double getBlackValue(const CMTime& t) const { return _black.getValueAsDouble(t); }
    double getWhiteValue(const CMTime& t) const { return _white.getValueAsDouble(t); }
    double getGammaValue(const CMTime& t) const { return _gamma.getValueAsDouble(t); }
    void setBlackValue(const CMTime& t, double value, bool userEdit = false) { _black.setValue(t, value, userEdit); }
    void setWhiteValue(const CMTime& t, double value, bool userEdit = false) { _white.setValue(t, value, userEdit); }
    void setGammaValue(const CMTime& t, double value, bool userEdit = false) { _gamma.setValue(t, value, userEdit); }

    QVChannelDouble& getBlackChannel() { return _black; }
    QVChannelDouble& getWhiteChannel() { return _white; }
    QVChannelDouble& getGammaChannel() { return _gamma; }

private:
    QVChannelDouble _black;
    QVChannelDouble _white;
    QVChannelDouble _gamma;
};

/// The factory of QVChannelLevels (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelLevels_FactoryBase();
