#pragma once

// The horizontal gutter under the Audio behaviour's graph: the band between
// Low and High Frequency on a base-2 logarithmic axis, with a handle at each
// end. Dragging a handle sets its frequency (one undo step from press to
// release), within the channel's slider range.

#include <Behaviors/UI/QVAudioBHGraphGutter.h>

class BH_EXPORT QVAudioBHGraphGutterH : public QVAudioBHGraphGutter {
public:
    using QVAudioBHGraphGutter::QVAudioBHGraphGutter;
    ~QVAudioBHGraphGutterH() override;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;

    /// The hit boxes of the two handles in view coordinates (empty without
    /// the behaviour).
    ui::Rect lowHandleBox() const;
    ui::Rect highHandleBox() const;

private:
    /// The box of the low or the high handle (empty without the behaviour).
    ui::Rect handleBox(bool upper) const;
};
