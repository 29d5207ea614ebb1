#include <Talvex/CompositorObject/QVFootageViewerWindow.h>

#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <algorithm>
#include <cmath>

namespace footageViewer {

std::vector<std::unique_ptr<QVFootageViewerWindow>>& viewers()
{
    static auto* active = new std::vector<std::unique_ptr<QVFootageViewerWindow>>();
    return *active;
}

std::function<double(double, double)>& lookup()
{
    static std::function<double(double, double)> function;
    return function;
}

} // namespace footageViewer

QVFootageViewerWindow::QVFootageViewerWindow() = default;
QVFootageViewerWindow::~QVFootageViewerWindow() = default;

QVFootageViewerWindow& QVFootageViewerWindow::showViewer(const KWURL& url)
{
    for (const auto& viewer : footageViewer::viewers())
        if (viewer->getURL() == url) {
            ++viewer->_broughtToFront;
            return *viewer;
        }
    footageViewer::viewers().push_back(std::make_unique<QVFootageViewerWindow>());
    QVFootageViewerWindow& viewer = *footageViewer::viewers().back();
    viewer.setURL(url);
    return viewer;
}

std::vector<QVFootageViewerWindow*> QVFootageViewerWindow::activeViewers()
{
    std::vector<QVFootageViewerWindow*> list;
    for (const auto& viewer : footageViewer::viewers())
        list.push_back(viewer.get());
    return list;
}

void QVFootageViewerWindow::windowWillClose()
{
    auto& list = footageViewer::viewers();
    const auto found = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
    if (found != list.end())
        list.erase(found); // frees this viewer
}

void QVFootageViewerWindow::setPresetAspectLookup(std::function<double(double, double)> lookup)
{
    footageViewer::lookup() = std::move(lookup);
}

double QVFootageViewerWindow::presetAspectFor(double width, double height)
{
    if (footageViewer::lookup())
        return footageViewer::lookup()(width, height);
    const auto preset = QVProjectPresetManager::sharedInstance().presetMatchingSize(width, height);
    const double ratio = preset ? preset->pixelAspectRatio() : 1.0;
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

QVFootageViewerWindow::Size QVFootageViewerWindow::updateWindowSizeForMediaSize(Size media)
{
    auto whole = [](double v) { return std::isfinite(v) && v > 0 ? static_cast<std::uint32_t>(std::fmin(v, 4294967295.0)) : 0u; };
    _movieWidth = whole(media.width);
    _movieHeight = whole(media.height);
    _pixelAspectRatio = 1.0;
    if (_movieWidth && _movieHeight)
        _pixelAspectRatio = presetAspectFor(_movieWidth, _movieHeight);
    const double c = controllerHeight();
    if (_movieWidth == 0 || _movieHeight == 0) {
        _contentSize = {kNoMediaWidth, c > 0 ? c : kNoControllerHeight};
        return _contentSize;
    }
    double w = _movieWidth, h = _movieHeight;
    if (_movieWidth < kMinimumWidth || _movieHeight < kMinimumHeight) {
        double s = std::max(kMinimumHeight / h, kMinimumWidth / (_pixelAspectRatio * w));
        if (s == 0)
            s = 1;
        w *= s;
        h *= s;
    }
    _contentSize = {w * _pixelAspectRatio, c + h};
    return _contentSize;
}

QVFootageViewerWindow::Size QVFootageViewerWindow::windowWillResize(Size proposed) const
{
    const double c = controllerHeight();
    if (_movieWidth && _movieHeight) {
        double s = std::min((proposed.height - c) / _movieHeight, proposed.width / (_pixelAspectRatio * _movieWidth));
        if (s == 0 || !std::isfinite(s))
            s = 1;
        return {_movieWidth * s * _pixelAspectRatio, s * _movieHeight + c};
    }
    return {proposed.width, c > 0 ? c : kNoControllerHeight};
}
