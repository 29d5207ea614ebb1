/*
 * Builds the settings channels of the retime behaviours under a given folder and reads them back
 * at time zero. The makers turn keyframing off, so that single reading time is enough, and they
 * save the channel's state as its default as their last step, once value and flags are in place.
 */
#include "BHRetimeSupport.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelSeed.h>

namespace BHRetime {

namespace {
constexpr std::uint64_t kShownInHUD = 16;
} // namespace

QVChannelDouble* makeDouble(QVChannelFolder* root, const char* key, std::uint32_t id, double value, double min,
                            double max, double sliderMin, double sliderMax, bool hud)
{
    auto* channel = new QVChannelDouble(value, QVLocalizedString(key), root, id, 0);
    channel->setKeyframable(false);
    channel->setMin(min);
    channel->setMax(max);
    channel->setSliderMin(sliderMin);
    channel->setSliderMax(sliderMax);
    // Every channel is made offered in the HUD; a setting the HUD has no row
    // for takes the offer back.
    channel->setFlag(kShownInHUD, hud);
    channel->saveStateAsDefault();
    return channel;
}

QVChannelEnum* makeEnum(QVChannelFolder* root, const char* key, const char* itemsKey, std::uint32_t id)
{
    auto* channel = new QVChannelEnum(0, QVLocalizedString(itemsKey), QVLocalizedString(key), root, id, 0);
    channel->setKeyframable(false);
    channel->setFlag(kShownInHUD);
    channel->saveStateAsDefault();
    return channel;
}

QVChannelSeed* makeSeed(QVChannelFolder* root, const char* key, std::uint32_t id, std::uint32_t seed)
{
    auto* channel = new QVChannelSeed(QVLocalizedString(key), root, id, 0);
    channel->setKeyframable(false);
    // The default has to be set before reset(), which then brings the value to it. A double holds
    // every 32-bit seed exactly, so the conversion loses nothing.
    channel->setDefaultValue(double(seed));
    channel->reset();
    channel->setFlag(kShownInHUD);
    channel->saveStateAsDefault();
    return channel;
}

double atZero(const QVChannel* channel) { return channel ? channel->getValueAsDouble(kCMTimeZero) : 0.0; }

// A null channel and every reading other than 1 give mode 0; a reading of 2, for example, is not
// passed on.
std::uint32_t modeOf(const QVChannel* channel) { return channel && channel->getValueAsInt(kCMTimeZero) == 1 ? 1u : 0u; }

} // namespace BHRetime
