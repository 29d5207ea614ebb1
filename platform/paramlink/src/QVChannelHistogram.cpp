/*
 * Keeps five level settings for each sample, plus an enum channel that chooses between RGB, Red,
 * Green, Blue and Alpha. makeValues fills one flat vector, sample by sample, and both channel
 * overloads find a setting in it by the same arithmetic. Every constructor runs makeValues exactly
 * once, directly or by delegating, either to make fresh channels or to copy those of another
 * histogram.
 */
#include <paramlink/QVChannelHistogram.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

#include <string>

const KWUUID QVChannelHistogram::kFactoryID = QVFactoryIDs::kChannelHistogram;
const KWUUID QVChannelHistogram::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelHistogram_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelHistogram>::getInstance();
}

QVChannelHistogram::QVChannelHistogram(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                       std::uint64_t flags)
    : QVChannelHistogram(getQVChannelHistogram_FactoryBase(), name, parent, id, flags)
{
}

QVChannelHistogram::QVChannelHistogram(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags)
    : QVCompoundChannel(factory, name, parent, id, flags)
{
    makeValues(nullptr);
}

QVChannelHistogram::QVChannelHistogram(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id)
{
    makeValues(nullptr);
}

QVChannelHistogram::QVChannelHistogram(const QVChannelHistogram& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent)
{
    makeValues(&other);
}

QVChannelHistogram::~QVChannelHistogram() = default;

QVChannelBase* QVChannelHistogram::clone() const
{
    return new QVChannelHistogram(*this, nullptr);
}

// Needs an empty _values, since it appends. A null other means fresh channels with names and
// defaults; otherwise each channel is copied from the same index, so other must be fully built.
void QVChannelHistogram::makeValues(const QVChannelHistogram* other)
{
    static const char* const kSampleNames[kSampleCount] = {"", "Red ", "Green ", "Blue ", "Alpha "};
    static const char* const kValueNames[5] = {"Black In", "Black Out", "White In", "White Out", "Gamma"};
    static const double kDefaults[5] = {0.0, 0.0, 1.0, 1.0, 1.0};
    _values.reserve(kSampleCount * 5);
    for (int s = 0; s < kSampleCount; ++s)
        for (int v = 0; v < 5; ++v) {
            // Five slots per sample: Green is sample 2 and Gamma is value 4, which gives index 14,
            // id 15 and the name "Green Gamma".
            const std::size_t index = static_cast<std::size_t>(s * 5 + v);
            if (other)
                _values.push_back(std::make_unique<QVChannelDouble>(*other->_values[index], this));
            else
                _values.push_back(std::make_unique<QVChannelDouble>(
                    kDefaults[v], KWString(std::string(kSampleNames[s]) + kValueNames[v]), this,
                    static_cast<std::uint32_t>(index + 1), kQVChannelFlagSubChannel));
        }
    if (other) {
        _colorChannel = std::make_unique<QVChannelEnum>(*other->_colorChannel, this);
    } else {
        _colorChannel = std::make_unique<QVChannelEnum>(0, KWString("RGB;Red;Green;Blue;Alpha"), KWString("Channel"),
                                                        this, kColorChannelID, kQVChannelFlagSubChannel);
        _colorChannel->setKeyframable(false);
    }
}

QVChannelDouble& QVChannelHistogram::channel(int sample, Value which)
{
    // A sample out of range falls back to the first set instead of failing.
    if (sample < 0 || sample >= kSampleCount)
        sample = 0;
    // The numbers of Value must follow the order of kValueNames: sample 3 with value 2 is index
    // 17, "Blue White In".
    return *_values[static_cast<std::size_t>(sample * 5 + which)];
}

const QVChannelDouble& QVChannelHistogram::channel(int sample, Value which) const
{
    // Shares the lookup and its fallback; the other overload changes no member, so nothing is
    // written through the cast.
    return const_cast<QVChannelHistogram*>(this)->channel(sample, which);
}
