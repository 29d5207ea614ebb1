#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

/// The overlay of the out-of-gamut option: it draws nothing itself; the
/// marks come from the render graph's view-mode stage (view mode 10), which
/// the option switches on. First in the overlay list.
class QV_EXPORT QVOutOfGamutOverlay : public QVOverlay {
public:
    QVOutOfGamutOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVOutOfGamutOverlay() override;

    int getDrawingOrder() override { return -600; }
    void setDisplayOffsetX(double x, double y) override;
    int xOffset() const { return _xOffset; }
    int yOffset() const { return _yOffset; }

private:
    int _xOffset = 0;
    int _yOffset = 0;
};
