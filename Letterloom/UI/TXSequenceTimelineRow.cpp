#include <Letterloom/UI/TXSequenceTimelineRow.h>

#include <cmath>

std::optional<ui::Rect> TXSequenceTimelineRow::sequenceRegion(std::int64_t start, std::int64_t count, double duration,
                                                              const ui::Rect& barRect)
{
    if (!(duration > 0) || !std::isfinite(duration))
        return std::nullopt;
    const double w = barRect.width();
    const double x = barRect.minX();
    const double x0 = std::floor(static_cast<double>(start) / duration * w + x + 0.5 + 1e-7);
    const double x1 = std::floor(static_cast<double>(start + count) / duration * w + x + 0.5 + 1e-7);
    if (!std::isfinite(x0) || !std::isfinite(x1))
        return std::nullopt;
    return ui::Rect(x0, barRect.minY(), x1 - x0, barRect.height());
}
