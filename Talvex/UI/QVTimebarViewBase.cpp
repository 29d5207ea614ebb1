#include <Talvex/UI/QVTimebarViewBase.h>

QVTimebarViewBase::QVTimebarViewBase(const ui::Rect& frame) : ui::View(frame) {}
QVTimebarViewBase::~QVTimebarViewBase() = default;
const CMTime* QVTimebarViewBase::getDraggingTime() const { return nullptr; }
void QVTimebarViewBase::setFrameChangedDelta(std::uint32_t delta, std::uint32_t done)
{
    _frameChangedDelta = delta;
    _frameChangedDone = done;
}
void QVTimebarViewBase::setUseViewRectCache(bool on) { _useViewRectCache = on; }
KWTimeRange QVTimebarViewBase::getDisplayRange() { return {}; }
KWTimeRange QVTimebarViewBase::getActiveRange() { return {}; }
CMTime QVTimebarViewBase::getCurrentTime() { return kCMTimeZero; }
void QVTimebarViewBase::setCurrentTime(const CMTime&) {}
void QVTimebarViewBase::setPlayRange(const KWTimeRange&) {}
KWTimeRange QVTimebarViewBase::getPlayRange() { return {}; }
void QVTimebarViewBase::addPlayRangeToUndo(const KWString&) {}
bool QVTimebarViewBase::movePlayHeadWithPlayRange() { return false; }
CMTime QVTimebarViewBase::getSecondsPerPixel() { return kCMTimeZero; }
double QVTimebarViewBase::getPixelsPerSecond() { return 0.0; }
QVDocument* QVTimebarViewBase::currentQVDocument() { return nullptr; }
void QVTimebarViewBase::draw(ui::Painter&, const ui::Rect&) {}
void QVTimebarViewBase::drawBackground(ui::Painter&, const ui::Rect&) {}
void QVTimebarViewBase::drawMidground(ui::Painter&, const ui::Rect&) {}
void QVTimebarViewBase::drawForeground(ui::Painter&, const ui::Rect&) {}
void QVTimebarViewBase::drawPlayhead(ui::Painter&, const ui::Rect&) {}
void QVTimebarViewBase::drawPlayRangeHandles(ui::Painter&) {}
void QVTimebarViewBase::drawCachedRange(ui::Painter&, const ui::Rect&) {}
ui::Rect QVTimebarViewBase::controlBounds() const
{
    return bounds().insetBy(0, 5);
}
ui::Rect QVTimebarViewBase::playRangeBeginRect() { return {}; }
ui::Rect QVTimebarViewBase::playRangeEndRect() { return {}; }
ui::Rect QVTimebarViewBase::playHeadRect() { return {}; }
void QVTimebarViewBase::mouseDown(const ui::Event&) {}
void QVTimebarViewBase::mouseDragged(const ui::Event&) {}
void QVTimebarViewBase::mouseUp(const ui::Event&) {}
void QVTimebarViewBase::notify(std::uint32_t) {}
void QVTimebarViewBase::postFrameChanged(bool) {}
void QVTimebarViewBase::findSnaps() {}
CMTime QVTimebarViewBase::timeAtX(double) { return kCMTimeZero; }
CMTime QVTimebarViewBase::frameDuration() { return CMTimeMake(1, 30); }
void QVTimebarViewBase::dragStep(ui::Point, bool) {}
