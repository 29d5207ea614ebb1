#pragma once

#include <ui/Color.h>
#include <ui/Painter.h>
#include <ui/View.h>

/// The footage viewer's backdrop: black behind the player, wherever the
/// picture does not reach.
class QVFootageViewerFilledView : public ui::View {
public:
    using ui::View::View;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override
    {
        painter.setFillColor(ui::Color::rgb(0, 0, 0));
        painter.fillRect(dirty);
        ui::View::draw(painter, dirty);
    }
};
