#include <splinery/QVTimingMoveController.h>

#include <widgetry/WGTextField.h>

#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/View.h>
#include <ui/Window.h>

namespace {

/// The field of the pop-up: Return confirms, Escape cancels, other keys type.
class TimingMoveField : public WGTextField {
public:
    TimingMoveField(QVTimingMoveController& owner, const ui::Rect& frame) : WGTextField(frame), _owner(owner) {}
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::Event& e) override
    {
        const std::string& chars = e.characters;
        if (chars == "\r" || chars == "\n" || chars == "\x03")
            _owner.confirm();
        else if (chars == "\x1b")
            _owner.cancel();
        else if (!chars.empty())
            _owner.insertText(chars);
    }

private:
    QVTimingMoveController& _owner;
};

} // namespace

QVTimingMoveController::QVTimingMoveController() = default;

QVTimingMoveController::~QVTimingMoveController() = default;

bool QVTimingMoveController::init(ui::Application* app)
{
    if (_pPanel)
        return true;
    if (!app)
        return false;
    const ui::Rect frame(0, 0, kPanelWidth, kPanelHeight);
    _pPanel = std::make_unique<ui::Panel>(*app, frame, ui::kBorderlessWindowMask);
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kPanelWidth, kPanelHeight));
    _pValueField = std::make_shared<TimingMoveField>(*this, ui::Rect(4, 4, kPanelWidth - 8, 22));
    content->addSubview(_pValueField);
    _pPanel->setContentView(content);
    return true;
}

void QVTimingMoveController::releasePanel()
{
    if (_pPanel && _pPanel->isVisible())
        _pPanel->close();
    _pPanel.reset();
    _pValueField.reset();
}

void QVTimingMoveController::setText(std::string text)
{
    _text = std::move(text);
    _caret = _text.size();
    if (_pValueField)
        _pValueField->setStringValue(_text);
}

void QVTimingMoveController::insertText(const std::string& characters)
{
    _text.insert(_caret, characters);
    _caret += characters.size();
    if (_pValueField)
        _pValueField->setStringValue(_text);
}

bool QVTimingMoveController::confirm()
{
    if (!_pValueField || !_pValueField->typeText(_text))
        return false;
    if (_running)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(1);
    return true;
}

void QVTimingMoveController::cancel()
{
    if (_running)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(0);
}

std::function<void(QVTimingMoveController&)>& QVTimingMoveController::modalHook()
{
    static std::function<void(QVTimingMoveController&)> hook;
    return hook;
}

int QVTimingMoveController::runModal()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!_pPanel || !loop || _running)
        return 0;
    _pPanel->makeKeyAndOrderFront();
    _pPanel->makeFirstResponder(_pValueField.get());
    _running = true;
    loop->post(
        [this] {
            if (modalHook())
                modalHook()(*this);
        },
        rt::kModalPanelMode);
    const int code = loop->runModal(rt::kModalPanelMode);
    _running = false;
    _pPanel->close();
    return code == 1 ? 1 : 0;
}
