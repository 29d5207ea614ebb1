#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/View.h>

#include <functional>

/// The navigator's root view: the strip, the dimmed view, the play-range
/// band and the snap button are its subviews. Presses, drags and releases
/// on it go to its controller (they stand for the touches of a strip).
class QV_EXPORT QVKBSProjectNavigatorView : public ui::View {
public:
    using ui::View::View;
    std::function<void(const ui::Event&)> onMouseDown, onMouseDragged, onMouseUp;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
};
