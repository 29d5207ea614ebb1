#pragma once

// The horizontal gutter under the Audio behaviour's graph: the band between
// Low and High Frequency on a base-2 logarithmic axis, with a handle at each
// end. Dragging a handle sets its frequency (one undo step from press to
// release), within the channel's slider range.

#include <Behaviors/UI/QVAudioBHAccessoryView.h>

#include <ui/Geometry.h>

class QVChannel;

class BH_EXPORT QVAudioBHGraphGutterH : public QVAudioBHAccessoryView {
public:
    static constexpr double kHandleSize = 8;

    using QVAudioBHAccessoryView::QVAudioBHAccessoryView;
    ~QVAudioBHGraphGutterH() override;

    void setIsHUD(bool on) { _isHUD = on; }
    bool isHUD() const { return _isHUD; }
    bool acceptsFirstMouse() const { return true; }
    bool mouseDownCanMoveWindow() const { return false; }
    void flagsChanged(const ui::Event&) override {}

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    /// The hit boxes of the two handles in view coordinates (empty without
    /// the behaviour).
    ui::Rect lowHandleBox() const;
    ui::Rect highHandleBox() const;
    QVChannel* selectedChannel() const { return _selectedChannel; }

private:
    /// Draws and handles events in these bounds' coordinates.
    ui::Point location(const ui::Event& e) const;

    bool _isHUD = false;
    QVChannel* _selectedChannel = nullptr;
    ui::Point _startingLocation;
    double _startingValue = 0;
};
