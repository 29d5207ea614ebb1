#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>

/// Zooms the canvas: a click zooms in centred at the point, an Option-click
/// zooms out. In space-bar mode the direction is the one set with
/// setSpacebarMode; Option flips it.
class QV_EXPORT QVMagnifyTool : public QVTool {
public:
    using QVTool::QVTool;
    ~QVMagnifyTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    bool handlesMousingInOnScreenControls() override { return false; }
    bool displayDefaultOnScreenControls() override { return false; }
    std::string getDefaultCursor() override { return _zoomOut ? "zoomOut" : "zoomIn"; }
    void mouseDown(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event& e) override;

    void setSpacebarMode(bool spacebarMode, bool zoomOut);
    bool spacebarMode() const { return _spacebarMode; }
    bool zoomsOut() const { return _zoomOut; }

private:
    bool _spacebarMode = false;
    bool _spacebarZoomOut = false;
    bool _zoomOut = false;
};
