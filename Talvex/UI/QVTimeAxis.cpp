#include <Talvex/UI/QVTimeAxis.h>

#include <Talvex/UI/QVTimecodeFormatter.h>

#include <ui/Menu.h>

QVTimeAxis::QVTimeAxis(const ui::Rect& frame) : QVTimebarViewBase(frame) {}
QVTimeAxis::~QVTimeAxis() = default;
void QVTimeAxis::timeDisplayRangeModified() {}
void QVTimeAxis::setFormatter(std::shared_ptr<QVTimecodeFormatter> formatter) { _formatter = std::move(formatter); }
void QVTimeAxis::setRangeSelection(const KWTimeRange*) {}
CMTime QVTimeAxis::getSecondsPerPixel() { return kCMTimeZero; }
double QVTimeAxis::getPixelsPerSecond() { return 0.0; }
KWTimeRange QVTimeAxis::getDisplayRange() { return {}; }
KWTimeRange QVTimeAxis::getActiveRange() { return {}; }
KWTimeRange QVTimeAxis::getTotalRange() { return {}; }
CMTime QVTimeAxis::getCurrentTime() { return kCMTimeZero; }
void QVTimeAxis::setCurrentTime(const CMTime&) {}
KWTimeRange QVTimeAxis::getPlayRange() { return {}; }
void QVTimeAxis::setPlayRange(const KWTimeRange&) {}
void QVTimeAxis::addPlayRangeToUndo(const KWString&) {}
bool QVTimeAxis::isPlaying() { return false; }
void QVTimeAxis::play() {}
void QVTimeAxis::pause() {}
QVDocument* QVTimeAxis::currentQVDocument() { return nullptr; }
const ui::Image* QVTimeAxis::inPointImage() const { return nullptr; }
const ui::Image* QVTimeAxis::outPointImage() const { return nullptr; }
void QVTimeAxis::draw(ui::Painter&, const ui::Rect&) {}
void QVTimeAxis::drawBackground(ui::Painter&, const ui::Rect&) {}
void QVTimeAxis::drawMidground(ui::Painter&, const ui::Rect&) {}
void QVTimeAxis::drawForeground(ui::Painter&, const ui::Rect&) {}
void QVTimeAxis::drawPlayhead(ui::Painter&, const ui::Rect&) {}
void QVTimeAxis::drawPlayRangeHandles(ui::Painter&) {}
void QVTimeAxis::mouseMoved(const ui::Event&) {}
void QVTimeAxis::mouseDown(const ui::Event&) {}
bool QVTimeAxis::qv_mouseDragged(const ui::Event&) { return false; }
void QVTimeAxis::mouseDragged(const ui::Event&) {}
void QVTimeAxis::mouseUp(const ui::Event&) {}
ui::Menu* QVTimeAxis::menuForEvent(const ui::Event&) { return _menu.get(); }
void QVTimeAxis::notify(std::uint32_t) {}
void QVTimeAxis::postFrameChanged(bool) {}
void QVTimeAxis::frameDidChange(const ui::Rect&) {}
CMTime QVTimeAxis::rangeTimeForEvent(const ui::Event&) { return kCMTimeZero; }
KWTimeRange QVTimeAxis::rangeFromStartTo(const CMTime&) { return {}; }
