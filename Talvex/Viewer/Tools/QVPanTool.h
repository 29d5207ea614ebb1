#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWVector2.h>

/// Moves the canvas: a drag pans by the pointer's movement in view pixels.
class QV_EXPORT QVPanTool : public QVTool {
public:
    using QVTool::QVTool;
    ~QVPanTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    bool handlesMousingInOnScreenControls() override { return false; }
    bool displayDefaultOnScreenControls() override { return false; }
    std::string getDefaultCursor() override { return "openHand"; }
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

private:
    KWVector2<float> _last;
    bool _dragging = false;
};
