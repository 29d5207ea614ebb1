#pragma once

// The vertical gutter beside the Audio behaviour's graph: the value window
// between Floor and Ceiling (fractions of the height, y up), with a handle
// at each end. Dragging a handle sets its value (one undo step from press
// to release), within 0 to 1.

#include <Behaviors/UI/QVAudioBHAccessoryView.h>

#include <ui/Geometry.h>

class QVChannel;

class BH_EXPORT QVAudioBHGraphGutterV : public QVAudioBHAccessoryView {
public:
    static constexpr double kHandleSize = 8;

    using QVAudioBHAccessoryView::QVAudioBHAccessoryView;
    ~QVAudioBHGraphGutterV() override;

    void setIsHUD(bool on) { _isHUD = on; }
    bool isHUD() const { return _isHUD; }
    bool acceptsFirstMouse() const { return true; }
    bool mouseDownCanMoveWindow() const { return false; }
    void flagsChanged(const ui::Event&) override {}

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    ui::Rect floorHandleBox() const;
    ui::Rect ceilingHandleBox() const;
    QVChannel* selectedChannel() const { return _selectedChannel; }

private:
    ui::Point location(const ui::Event& e) const;

    bool _isHUD = false;
    QVChannel* _selectedChannel = nullptr;
    ui::Point _startingLocation;
    double _startingValue = 0;
};
