#include <Talvex/UI/QVCanvasTimingContainerView.h>

#include <Talvex/UI/KWImageForResource.h>

#include <ui/Image.h>
#include <ui/Painter.h>

void QVCanvasTimingContainerView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    static const ui::Image background = KWImageForResource("M_MiniTimeline_Background");
    if (background.isNull())
        return;
    // Flipped or not, the image is drawn the right way up.
    painter.drawImage(background, bounds(), ui::Rect(), 1.0, false);
}
