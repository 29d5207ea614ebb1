#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>
#include <memory>
#include <vector>

class KWUUID;
class QVChannelFactory;

/// Histogram levels: for each of five samples (0 all channels, 1 red,
/// 2 green, 3 blue, 4 alpha) an input black and white point, an output
/// black and white point and a gamma, each an animated number (black 0,
/// white 1, gamma 1 by default). Sub-channel of sample s, value v (0 black
/// in, 1 black out, 2 white in, 3 white out, 4 gamma): ID 5·s + v + 1.
/// A sample index outside 0..4 means sample 0. The colour channel the
/// levels editor shows is the enumeration ID 26 ("RGB", "Red", "Green",
/// "Blue", "Alpha": the sample numbers), saved with the levels; a file
/// written before it existed reads with "RGB".
class PL_EXPORT QVChannelHistogram : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    static constexpr int kSampleCount = 5;
    enum Value : int { kBlackIn = 0, kBlackOut = 1, kWhiteIn = 2, kWhiteOut = 3, kGamma = 4 };
    static constexpr std::uint32_t kColorChannelID = 26;

    QVChannelHistogram(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChannelHistogram(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                       std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelHistogram(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelHistogram(const QVChannelHistogram& other, QVChannelFolder* parent);
    ~QVChannelHistogram() override;

    QVChannelBase* clone() const override;

    double getBlackInValue(int sample, const CMTime& t) const { return value(sample, kBlackIn, t); }
    double getBlackOutValue(int sample, const CMTime& t) const { return value(sample, kBlackOut, t); }
    double getWhiteInValue(int sample, const CMTime& t) const { return value(sample, kWhiteIn, t); }
    double getWhiteOutValue(int sample, const CMTime& t) const { return value(sample, kWhiteOut, t); }
    double getGammaValue(int sample, const CMTime& t) const { return value(sample, kGamma, t); }
    /// The sub-channel of one value of one sample.
    QVChannelDouble& channel(int sample, Value which);
    const QVChannelDouble& channel(int sample, Value which) const;
    /// The colour channel shown (an enumeration of the five samples).
    QVChannelEnum& colorChannel() { return *_colorChannel; }
    const QVChannelEnum& colorChannel() const { return *_colorChannel; }

private:
    double value(int sample, Value which, const CMTime& t) const { return channel(sample, which).getValueAsDouble(t); }
    void makeValues(const QVChannelHistogram* other);

    std::vector<std::unique_ptr<QVChannelDouble>> _values;
    std::unique_ptr<QVChannelEnum> _colorChannel;
};

/// The factory of QVChannelHistogram (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelHistogram_FactoryBase();
