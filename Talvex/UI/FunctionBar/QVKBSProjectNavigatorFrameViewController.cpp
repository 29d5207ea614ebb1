/*
 * Pairs a navigator frame with the view that shows its picture. The frame's image and the
 * displayed image are separate: a finished render changes nothing on screen until
 * setDisplayedImage is called. The view is created in the constructor and kept for the
 * controller's life.
 */
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrameViewController.h>

#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorFrame.h>

#include <ui/Color.h>
#include <ui/Painter.h>
#include <ui/View.h>

namespace {

/// A thumbnail on the scene's background colour.
class KBSNavigatorThumbnailView : public ui::View {
public:
    ui::Image image;
    ui::Color background = ui::Color::rgb(0, 0, 0);
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        const ui::Rect b = bounds();
        painter.setFillColor(background);
        painter.fillRect(b);
        // Without an image only the background shows.
        if (!image.isNull())
            painter.drawImage(image, b);
    }
};

} // namespace

QVKBSProjectNavigatorFrameViewController::QVKBSProjectNavigatorFrameViewController()
    : _view(std::make_shared<KBSNavigatorThumbnailView>())
{
}

QVKBSProjectNavigatorFrameViewController::~QVKBSProjectNavigatorFrameViewController()
{
    // The frame is shared and may outlive this controller, so its raw back-pointer must not be
    // left behind. The comparison spares a delegate that has been set to another controller since.
    if (_frame && _frame->renderDelegate == this)
        _frame->renderDelegate = nullptr;
    _frame.reset();
}

void QVKBSProjectNavigatorFrameViewController::setFrame(std::shared_ptr<QVKBSProjectNavigatorFrame> frame)
{
    // Touches neither frame's renderDelegate: the caller detaches the old frame and attaches the
    // new one.
    _frame = std::move(frame);
}

const ui::Image& QVKBSProjectNavigatorFrameViewController::displayedImage() const
{
    // The cast holds because the constructor makes _view a KBSNavigatorThumbnailView; a different
    // view type there would break all three accessors.
    return static_cast<KBSNavigatorThumbnailView&>(*_view).image;
}

void QVKBSProjectNavigatorFrameViewController::setDisplayedImage(const ui::Image& image)
{
    static_cast<KBSNavigatorThumbnailView&>(*_view).image = image;
    _view->setNeedsDisplay();
}

void QVKBSProjectNavigatorFrameViewController::setBackgroundColor(double r, double g, double b, double a)
{
    static_cast<KBSNavigatorThumbnailView&>(*_view).background = ui::Color::rgb(r, g, b, a);
    _view->setNeedsDisplay();
}
