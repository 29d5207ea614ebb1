#pragma once

// The bar beside the Audio behaviour's graph that shows the behaviour's
// output (its Value channel at the current time) as a fill from the left.

#include <Behaviors/UI/QVAudioBHAccessoryView.h>

class BH_EXPORT QVAudioBHGraphValueBar : public QVAudioBHAccessoryView {
public:
    using QVAudioBHAccessoryView::QVAudioBHAccessoryView;
    ~QVAudioBHGraphValueBar() override;

    void setIsHUD(bool on) { _isHUD = on; }
    bool isHUD() const { return _isHUD; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// The fill over the left part of `bar`, as wide as the value says.
    void drawValue(ui::Painter& painter, const ui::Rect& bar);

private:
    bool _isHUD = false;
};
