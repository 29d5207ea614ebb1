#include <Talvex/UI/QVTimelineBar.h>

const char* const kQVTimelineBarColorStrings[kQVTimelineBarColorCount] = {"Purple", "Blue",   "Cyan",
                                                                           "Green",  "Yellow", "Grey"};

QVTimelineBar::QVTimelineBar(const QVTimelineBar& other)
    : objectID(other.objectID),
      overlays(other.overlays ? std::make_unique<std::vector<QVTimelineBarOverlay>>(*other.overlays) : nullptr),
      name(other.name),
      keyframes(other.keyframes ? std::make_unique<QVTimelineKeyframeMap>(*other.keyframes) : nullptr),
      timeRange(other.timeRange), mediaRange(other.mediaRange), lockedRanges(other.lockedRanges),
      colorIndex(other.colorIndex), alpha(other.alpha), kind(other.kind), selected(other.selected),
      fullWidth(other.fullWidth), slipable(other.slipable), effectOrBehavior(other.effectOrBehavior)
{
}

QVTimelineBar& QVTimelineBar::operator=(const QVTimelineBar& other)
{
    if (this != &other) {
        QVTimelineBar copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::optional<ui::Color> QVTimelineBar::solidBarColor(int) { return std::nullopt; }
std::optional<ui::Color> QVTimelineBar::snapBarColor(int) { return std::nullopt; }
std::optional<ui::Color> QVTimelineBar::textBarColor(int) { return std::nullopt; }

void mergeBars(std::vector<QVTimelineBar>&, std::vector<QVTimelineOverlap>*, std::vector<QVTimelineBar>&, QVScene*,
               CMTime)
{
}

void mergeTheseBars(QVTimelineBar&, QVTimelineBar&, std::vector<QVTimelineOverlap>*, QVScene*, CMTime) {}

void makeAHoleIn(std::vector<QVTimelineBarOverlay>&, const KWTimeRange&, CMTime) {}

void insertOverlap(std::vector<QVTimelineOverlap>&, const QVTimelineOverlap&, CMTime) {}

void checkBarsForOverlaps(const std::vector<QVTimelineBar>&, const std::vector<QVTimelineBar>&,
                          std::vector<QVTimelineOverlap>&, CMTime)
{
}
