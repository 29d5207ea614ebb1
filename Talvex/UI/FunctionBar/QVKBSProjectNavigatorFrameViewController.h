#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Image.h>

#include <memory>

class QVKBSProjectNavigatorFrame;
namespace ui {
class View;
}

/// Shows one navigator thumbnail and receives its frame's renders (the
/// navigator swaps the images in itself, all at once).
class QV_EXPORT QVKBSProjectNavigatorFrameViewController {
public:
    QVKBSProjectNavigatorFrameViewController();
    ~QVKBSProjectNavigatorFrameViewController();
    QVKBSProjectNavigatorFrameViewController(const QVKBSProjectNavigatorFrameViewController&) = delete;
    QVKBSProjectNavigatorFrameViewController& operator=(const QVKBSProjectNavigatorFrameViewController&) = delete;

    const std::shared_ptr<QVKBSProjectNavigatorFrame>& frame() const { return _frame; }
    void setFrame(std::shared_ptr<QVKBSProjectNavigatorFrame> frame);
    /// The view showing the image (a plain image view).
    ui::View& view() const { return *_view; }
    const std::shared_ptr<ui::View>& sharedView() const { return _view; }
    const ui::Image& displayedImage() const;
    void setDisplayedImage(const ui::Image& image);
    void setBackgroundColor(double r, double g, double b, double a);
    double renderRequestedAtAbsTime = 0;
    void imagePreviewRenderComplete(QVKBSProjectNavigatorFrame&) {}
    void imagePreviewRenderCancelled(QVKBSProjectNavigatorFrame&) {}

private:
    std::shared_ptr<QVKBSProjectNavigatorFrame> _frame;
    std::shared_ptr<ui::View> _view;
};
