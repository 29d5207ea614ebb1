#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>
#include <widgetry/WGCursor.h>

/// Moves the canvas: each drag step pans by the pointer's movement times
/// the view's backing scale (pan offsets are in backing pixels).
class QV_EXPORT QVPanTool : public QVTool {
public:
    using QVTool::QVTool;
    ~QVPanTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    bool displayDefaultOnScreenControls() override { return true; }
    std::string getDefaultCursor() override { return WGCursor::openHandCursor(); }
    /// Centres the view.
    void iconDoubleClick() override;
    bool performMouseDragAction(const ui::Event& e) override;
    /// A release away from the last drag point pans the rest of the way
    /// first (a window may deliver the release without a final move).
    void mouseUp(const ui::Event& e) override;
};
