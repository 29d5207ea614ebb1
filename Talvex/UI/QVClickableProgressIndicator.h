#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGProgressIndicator.h>

namespace ui {
class Responder;
}

/// The canvas's progress spinner: visible only while it animates, and a
/// click on it then tells its target ("progressClicked:", with the
/// indicator as sender), which shows or hides the analysis progress.
class QV_EXPORT QVClickableProgressIndicator : public WGProgressIndicator {
public:
    static constexpr const char* kProgressClickedCommand = "progressClicked:";

    using WGProgressIndicator::WGProgressIndicator;

    /// As a layout loads it: one point smaller in width and height (the
    /// origin stays), hidden and not clickable.
    static std::shared_ptr<QVClickableProgressIndicator> fromLayout(const ui::Rect& frame);

    bool isClickable() const { return _clickable; }
    /// The object told of clicks (not owned); set by the layout.
    ui::Responder* target() const { return _target; }
    void setTarget(ui::Responder* target) { _target = target; }

    void startAnimation(void* sender) override;
    void stopAnimation(void* sender) override;
    void mouseDown(const ui::Event& e) override;

private:
    bool _clickable = false;
    ui::Responder* _target = nullptr;
};
