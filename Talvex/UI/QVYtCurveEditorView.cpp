#include <Talvex/UI/QVYtCurveEditorView.h>

#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVCurveEditorValueController.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtTimingMoveController.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/UserDefaults.h>
#include <splinery/QVCurveSet.h>

#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <cmath>

QVYtCurveEditorView::QVYtCurveEditorView(const ui::Rect& frame) : QVCurveEditorViewBase(frame) {}

QVYtCurveEditorView::~QVYtCurveEditorView() = default;

double QVYtCurveEditorView::scrollWheelMultiplier()
{
    const double m = rt::UserDefaults::standard().doubleForKey("NSScrollWheelMultiplier");
    return (m == 0 || !std::isfinite(m)) ? 1.0 : m;
}

bool QVYtCurveEditorView::openValueEditor(ui::Point locationInWindow, double& value)
{
    ui::Point screen = locationInWindow;
    if (ui::Window* w = window()) {
        screen.x += w->frame().minX();
        screen.y += w->frame().minY();
    }
    return QVCurveEditorValueController::openWithLocation(screen, value);
}

void QVYtCurveEditorView::scrollWheel(const ui::Event& e)
{
    ui::Event scaled = e;
    const double m = scrollWheelMultiplier();
    scaled.deltaX = e.deltaX * m;
    scaled.deltaY = e.deltaY * m;
    // A vertical-only scroll pans vertically; otherwise both ways.
    if (scaled.deltaX == 0 && scaled.deltaY == 0)
        return;
    QVCurveEditorViewBase::scrollWheel(scaled);
}

void QVYtCurveEditorView::keyDown(const ui::Event& e)
{
    if (auto* ctrl = dynamic_cast<QVYtCurveEditorCtrl*>(controller()))
        if (ctrl->handleKey(e.charactersIgnoringModifiers, e.modifierFlags))
            return;
    QVCurveEditorViewBase::keyDown(e);
}

void QVYtCurveEditorView::drawMarkers(ui::Painter& painter)
{
    auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    QVDocument* document = delegate ? delegate->document() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    const QVTimeMarkerSet* markers = scene ? scene->getRootChannel()->getTimeMarkers() : nullptr;
    if (!markers)
        return;
    const ui::Rect b = bounds();
    painter.setLineWidth(1);
    for (const QVTimeMarker& marker : *markers) {
        const double x = std::floor(worldToView(CMTimeGetSeconds(marker.range.start), 0).x) + 0.5;
        if (x < b.minX() || x > b.maxX())
            continue;
        if (std::optional<ui::Color> c = QVTimingMarkerColors::color(((marker.color % 9) + 9) % 9)) {
            painter.setStrokeColor(ui::Color::rgb(c->red, c->green, c->blue, 0.6));
            painter.strokeLine({x, b.minY()}, {x, b.maxY()});
        }
    }
}

std::pair<double, double> QVYtCurveEditorView::snapCursorTo(ui::Point p)
{
    double x = p.x;
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const CMTime fd = delegate ? delegate->getFrameDuration() : kCMTimeZero;
    const auto screenX = [&](const CMTime& t) { return worldToView(CMTimeGetSeconds(KW_CMTimeSaferAdd(t, fd)), 0).x; };
    const auto reach = [&](double place) {
        if (std::fabs(x - place) < kCursorSnapDistance) {
            x = place;
            return true;
        }
        return false;
    };
    auto* yt = dynamic_cast<QVYtCurveEditorAppDelegate*>(delegate);
    QVDocument* document = yt ? yt->document() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (const QVTimeMarkerSet* markers = scene ? scene->getRootChannel()->getTimeMarkers() : nullptr)
        for (const QVTimeMarker& marker : *markers)
            if (reach(screenX(marker.range.start)))
                break;
    if (QVCurveEditorCtrlBase* editor = controller())
        if (const std::shared_ptr<QVCurveSet>& set = editor->selectedCurveSet())
            for (QVChannel* channel : set->channels())
                if (const QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr) {
                    const KWTimeRange extent = root->getTimeExtent();
                    reach(screenX(extent.start));
                    reach(screenX(KW_CMTimeSaferSubtract(extent.getEnd(), fd)));
                }
    reach(screenX(getCurrentTime()));
    return viewToWorld({x, p.y});
}

bool QVYtCurveEditorView::openTimingMoveWithEvent(const ui::Event& event, const ui::Rect& parentRect,
                                                  double* timeValue, bool* timeIsDelta)
{
    auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    return QVYtTimingMoveController::openWithEvent(event, parentRect, delegate ? delegate->document() : nullptr,
                                                   timeValue, timeIsDelta);
}
