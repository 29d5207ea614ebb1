#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGOutlineView.h>

/// The empty strip above the timeline's layer list that lines the list up
/// with the time ruler over the timeline: 22 points tall, filled with the
/// rulers' background, without column titles, cursors or column dragging.
class QV_EXPORT QVTableHeaderView : public WGTableHeaderView {
public:
    /// The strip's height.
    static constexpr double kHeight = 22;

    /// Made with the frame (0, 0, 0, 22).
    QVTableHeaderView();
    ~QVTableHeaderView() override;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void resetCursorRects() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    bool isOpaque() const override { return true; }
};
