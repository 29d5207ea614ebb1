#pragma once

// The vertical gutter beside the Audio behaviour's graph: the value window
// between Floor and Ceiling (fractions of the height, y up), with a handle
// at each end. Dragging a handle sets its value (one undo step from press
// to release), within 0 to 1.

#include <Behaviors/UI/QVAudioBHGraphGutter.h>

class BH_EXPORT QVAudioBHGraphGutterV : public QVAudioBHGraphGutter {
public:
    using QVAudioBHGraphGutter::QVAudioBHGraphGutter;
    ~QVAudioBHGraphGutterV() override;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;

    ui::Rect floorHandleBox() const;
    ui::Rect ceilingHandleBox() const;

private:
    /// The box of the floor or the ceiling handle (empty without the behaviour).
    ui::Rect handleBox(bool upper) const;
};
