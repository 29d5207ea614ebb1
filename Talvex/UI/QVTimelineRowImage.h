#pragma once

#include <Talvex/UI/QVTimelineRow.h>

#include <cstdint>
#include <vector>

class QVChannelObjectRootBase;

/// A row of the image timeline: its bars show pictures of their objects
/// (one at the start of the bar, or a filmstrip along it) and the name, as
/// the view's thumbnail switches say. Bars lower than 24 points or narrower
/// than 48 show only the name.
class QV_EXPORT QVTimelineRowImage : public QVTimelineRow {
public:
    /// Below either, a bar shows its name only.
    static constexpr double kMinImageBarHeight = 24;
    static constexpr double kMinImageBarWidth = 48;

    using QVTimelineRow::QVTimelineRow;
    ~QVTimelineRowImage() override;

    void drawMidground(ui::Painter& painter, const QVTimelineBar& bar, const ui::Rect& clipRect,
                       const ui::Rect& barRect, double pixelsPerSecond, CMTime secondsPerPixel) override;
    /// The pictures of one object and its name in one bar rectangle.
    void drawImage(ui::Painter& painter, QVChannelObjectRootBase* root, const std::optional<KWString>& name,
                   int colorIndex, bool selected, const ui::Rect& clipRect, const ui::Rect& barRect,
                   CMTime secondsPerPixel, bool isGroup);
    /// Redraws the bars and bar segments of this row that show the object.
    void imageReady(std::uint32_t objectID);

    /// Where the cells of a bar start: at B.x + 5, stepping by H − 1 (H =
    /// B.height − 6); in filmstrip mode every cell that starts before
    /// B.x + B.width − 5, else the first only.
    static std::vector<double> cellPositions(const ui::Rect& barRect, bool filmstrip);
    /// A picture of W × Ht fitted in an H × H square; zero for a picture
    /// without a size.
    static ui::Size fitInSquare(double W, double Ht, double H);
    /// Whether a bar of that size shows pictures at all.
    static bool showsPictures(const ui::Rect& barRect)
    {
        return barRect.height() >= kMinImageBarHeight && barRect.width() >= kMinImageBarWidth;
    }
};
