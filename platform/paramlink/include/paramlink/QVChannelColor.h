#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelColorNoAlpha.h>

/// A colour with alpha: QVChannelColorNoAlpha with a sixth sub-channel, alpha
/// (QVChannelDouble, channel ID 6, flag 0x10000, default 1, slider 0 to 1).
/// Alpha is never converted between colour spaces and is not multiplied by
/// the intensity.
///
/// Constructors take the number of sub-channels the callers pass (6). Records
/// given replace those of red, green and blue (alpha keeps its own).
class PL_EXPORT QVChannelColor : public QVChannelColorNoAlpha {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;
    static constexpr std::uint32_t kAlphaID = 6;

    QVChannelColor(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                   std::uint32_t components = 6, const QVChannelImpl* impl = nullptr,
                   const QVChannelInfo* info = nullptr);
    QVChannelColor(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                   std::uint64_t flags, std::uint32_t components = 6, const QVChannelImpl* impl = nullptr,
                   const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelColor(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelColor(const QVChannelColor& other, QVChannelFolder* parent);
    ~QVChannelColor() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    QVChannelDouble& getAlpha() { return _alpha; }
    const QVChannelDouble& getAlpha() const { return _alpha; }

    /// The records of alpha: default 1, slider 0 to 1.
    static const QVChannelInfo* getSharedAlphaInfo();

protected:
    double getAlphaValue(const CMTime& t, double evalArg) const override;
    void setAlphaValue(const CMTime& t, double alpha, bool userEdit) override;
    void setDefaultAlpha(double alpha) override;

private:
    QVChannelDouble _alpha;
};

/// The factory of QVChannelColor (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelColor_FactoryBase();
