#include <Talvex/UI/QVAudioEditorWindow.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineViewForAudioEditor.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

/// The editor's content: it lays its ruler and timeline out again whenever
/// the window gives it a new size.
class AudioEditorContentView : public ui::View {
public:
    explicit AudioEditorContentView(const ui::Rect& frame) : ui::View(frame) {}
    std::function<void()> didResize;
    void frameDidChange(const ui::Rect&) override
    {
        if (didResize)
            didResize();
    }
};

/// The flags after which the row is built again: objects, selection,
/// keyframes, markers and timing.
constexpr unsigned kAudioEditorReloadFlags = 0x4u | 0x8u | 0x10u | 0x20u | 0x200u | 0x400u | 0x800u | 0x1000u;
/// The current time moving or moved.
constexpr unsigned kAudioEditorTimeFlags = 0x1u | 0x2u;

} // namespace

QVAudioEditorWindow::QVAudioEditorWindow(QVObjCDocument* document, ui::Responder* next) : _document(document)
{
    const double height = kRulerHeight + kTimelineHeight;
    _coordinator = std::make_unique<QVTimingCoordinator>(core());
    _coordinator->setHasPlayRangeGutter(false);
    auto content = std::make_shared<AudioEditorContentView>(ui::Rect(0, 0, kWidth, height));
    content->didResize = [this] { layout(); };
    _content = content;
    _ruler = std::make_shared<QVTimeAxis>(ui::Rect(0, 0, kWidth, kRulerHeight));
    _ruler->setDrawMarkers(true);
    _timeline = std::make_shared<QVTimelineViewForAudioEditor>(ui::Rect(0, kRulerHeight, kWidth, kTimelineHeight));
    _timeline->setWindowDocument(_document);
    _timeline->setTimeAxis(_ruler.get());
    _content->addSubview(_ruler);
    _content->addSubview(_timeline);
    // The timeline comes first: its width sets the scale.
    _coordinator->addView(_timeline.get());
    _coordinator->addView(_ruler.get());
    _coordinator->setMasterView(_timeline.get());
    _coordinator->resetDisplayRangeToProjectDuration();
    if (QVDocument* doc = core())
        doc->addCPPObserver(this, 0);
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(120, 520, kWidth, height),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask |
                                                   ui::kMiniaturizableWindowMask | ui::kResizableWindowMask);
        _window->setTitle(QVLocalizedString("Audio Editor Title").toUTF8());
        _window->setContentView(_content);
        _window->setNextResponder(next);
    }
    layout();
}

QVAudioEditorWindow::~QVAudioEditorWindow()
{
    if (QVDocument* doc = core())
        doc->removeCPPObserver(this);
    if (_window) {
        _window->orderOut();
        _window->setNextResponder(nullptr);
    }
    _timeline->stopTimers();
    _coordinator->removeView(_ruler.get());
    _coordinator->removeView(_timeline.get());
    _window.reset();
}

QVDocument* QVAudioEditorWindow::core() const { return _document ? _document->getDocument() : nullptr; }

void QVAudioEditorWindow::layout()
{
    const ui::Rect b = _content->bounds();
    const double w = std::max(0.0, b.width());
    _ruler->setFrame(ui::Rect(0, 0, w, kRulerHeight));
    _timeline->setFrame(ui::Rect(0, kRulerHeight, w, std::max(0.0, b.height() - kRulerHeight)));
    _coordinator->masterViewNotify(_timeline.get());
    _timeline->reloadData();
    _timeline->setNeedsDisplay();
    _ruler->setNeedsDisplay();
}

void QVAudioEditorWindow::show()
{
    _coordinator->update();
    _coordinator->updateState();
    _timeline->reloadData();
    _timeline->setNeedsDisplay();
    _ruler->setNeedsDisplay();
    if (_window)
        _window->makeKeyAndOrderFront();
}

bool QVAudioEditorWindow::isVisible() const { return _window && _window->isVisible(); }

void QVAudioEditorWindow::notify(unsigned int flags)
{
    // The editor's display follows the track's offset, which a slip of the
    // track changes at every step: the coordinator hears of timing changes
    // once they are done, so that a drag measures from where it was pressed
    // rather than from the place its own last step scrolled to.
    _coordinator->notify(flags & ~0x800u);
    // Another track shown brings its own offset: the views read the shifted
    // range again.
    if (flags & 0x20u)
        _coordinator->updateState();
    _ruler->notify(flags);
    if (flags & kAudioEditorReloadFlags)
        _timeline->reloadData();
    if (flags & (kAudioEditorReloadFlags | kAudioEditorTimeFlags)) {
        _timeline->setNeedsDisplay();
        _ruler->setNeedsDisplay();
    }
}
