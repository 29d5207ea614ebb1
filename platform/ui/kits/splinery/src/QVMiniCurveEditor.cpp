#include <splinery/QVMiniCurveEditor.h>

#include <splinery/QVCurveEditorAppDelegate.h>
#include <splinery/QVCurveEditorViewBase.h>
#include <splinery/QVCurveSet.h>

namespace {

QVMiniCurveEditor::ControllerAllocator& miniControllerAllocator()
{
    static QVMiniCurveEditor::ControllerAllocator allocator;
    return allocator;
}

} // namespace

QVMiniCurveEditorCtrl::QVMiniCurveEditorCtrl(QVCurveEditorViewBase* view, QVChannel* channel)
    : QVCurveEditorCtrlBase(nullptr), _channel(channel)
{
    _oglView = view;
}

QVMiniCurveEditorCtrl::~QVMiniCurveEditorCtrl()
{
    // The view outlives the controller; it must not reach the delegate that goes now.
    if (_oglView)
        _oglView->setController(nullptr);
    _oglView = nullptr;
}

std::unique_ptr<QVCurveEditorAppDelegate> QVMiniCurveEditorCtrl::allocAppDelegate()
{
    return std::make_unique<QVCurveEditorAppDelegate>();
}

void QVMiniCurveEditorCtrl::start()
{
    _ownDelegate = allocAppDelegate();
    _pAppDelegate = _ownDelegate.get();
    QVCurveEditorViewBase* view = _oglView;
    setView(view);
    if (_sets.empty()) {
        auto set = std::make_shared<QVCurveSetMutable>(nextCurveSetId(), KWString());
        if (_channel)
            set->addChannel(_channel);
        _sets.push_back(set);
        _selected = set;
    }
    if (_oglView && _pAppDelegate)
        _oglView->setDisplayRange(_pAppDelegate->displayRange());
    updateUI();
}

QVMiniCurveEditor::QVMiniCurveEditor(const ui::Rect& frame)
    : ui::View(frame), _curveEditorView(std::make_shared<QVCurveEditorViewBase>(ui::Rect(0, 0, frame.width(), frame.height())))
{
    addSubview(_curveEditorView);
}

QVMiniCurveEditor::~QVMiniCurveEditor() { _controller.reset(); }

void QVMiniCurveEditor::setControllerAllocator(ControllerAllocator allocator)
{
    miniControllerAllocator() = std::move(allocator);
}

std::unique_ptr<QVMiniCurveEditorCtrl> QVMiniCurveEditor::allocCurveEditorController(QVChannel* channel)
{
    if (const ControllerAllocator& allocator = miniControllerAllocator())
        return allocator(_curveEditorView.get(), channel);
    return std::make_unique<QVMiniCurveEditorCtrl>(_curveEditorView.get(), channel);
}

void QVMiniCurveEditor::setChannel(QVChannel* channel)
{
    _controller.reset();
    _curveEditorView->setChannels({});
    if (!channel)
        return;
    _controller = allocCurveEditorController(channel);
    if (_controller)
        _controller->start();
}

void QVMiniCurveEditor::frameDidChange(const ui::Rect& /*old*/)
{
    _curveEditorView->setFrame(ui::Rect(0, 0, frame().width(), frame().height()));
}
