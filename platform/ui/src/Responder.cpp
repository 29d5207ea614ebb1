/*
 * Links responders into a chain along _next, which both named commands and input events climb. A
 * command is looked up in each responder's own table, and the first one that has it becomes the
 * target. Events go through dispatch() to the method for their type, whose base version hands them
 * to the next responder.
 */
#include <ui/Menu.h>
#include <ui/Responder.h>

namespace ui {

Responder::Responder() = default;
Responder::~Responder() = default;

void Responder::addCommand(const std::string& name, CommandHandler handler, CommandValidator validator)
{
    // Registering a name again replaces both its handler and its validator.
    _commands[name] = Command{std::move(handler), std::move(validator)};
}

void Responder::removeCommand(const std::string& name) { _commands.erase(name); }

bool Responder::respondsToCommand(const std::string& name) const { return _commands.count(name) != 0; }

// Looks only in this responder's table; tryToPerform() is the call that searches the chain. False
// means no handler ran.
bool Responder::perform(const std::string& name, void* sender)
{
    auto it = _commands.find(name);
    if (it == _commands.end() || !it->second.handler)
        return false;
    // A copy: the handler may replace or remove its own registration.
    CommandHandler handler = it->second.handler;
    handler(sender);
    return true;
}

bool Responder::validate(const std::string& name, MenuItem* item)
{
    auto it = _commands.find(name);
    if (it == _commands.end())
        return false;
    // A command without a validator is always valid, while an unknown one is not.
    return !it->second.validator || it->second.validator(item);
}

// The search starts with this responder itself and stops at the first registration, even one
// without a handler. In that case tryToPerform() returns false and does not look further up.
Responder* Responder::targetForCommand(const std::string& name)
{
    for (Responder* r = this; r; r = r->_next)
        if (r->respondsToCommand(name))
            return r;
    return nullptr;
}

bool Responder::tryToPerform(const std::string& name, void* sender)
{
    Responder* target = targetForCommand(name);
    return target && target->perform(name, sender);
}

// Defines one forwarding method per event kind. An event climbs until a responder handles it
// without passing it on, and at the end of the chain it is dropped silently. A new kind needs a
// line here and a case in dispatch().
#define UI_FORWARD(method)                                                                                             \
    void Responder::method(const Event& e)                                                                             \
    {                                                                                                                  \
        if (_next)                                                                                                     \
            _next->method(e);                                                                                          \
    }
UI_FORWARD(mouseDown)
UI_FORWARD(mouseDragged)
UI_FORWARD(mouseUp)
UI_FORWARD(mouseMoved)
UI_FORWARD(mouseEntered)
UI_FORWARD(mouseExited)
UI_FORWARD(rightMouseDown)
UI_FORWARD(rightMouseDragged)
UI_FORWARD(rightMouseUp)
UI_FORWARD(otherMouseDown)
UI_FORWARD(otherMouseDragged)
UI_FORWARD(otherMouseUp)
UI_FORWARD(scrollWheel)
UI_FORWARD(keyDown)
UI_FORWARD(keyUp)
UI_FORWARD(flagsChanged)
#undef UI_FORWARD

void Responder::dispatch(const Event& e)
{
    // Types not listed do nothing here; gestures, for example, travel through sendGestureEvent().
    switch (e.type) {
    case EventType::leftMouseDown: mouseDown(e); break;
    case EventType::leftMouseUp: mouseUp(e); break;
    case EventType::leftMouseDragged: mouseDragged(e); break;
    case EventType::rightMouseDown: rightMouseDown(e); break;
    case EventType::rightMouseUp: rightMouseUp(e); break;
    case EventType::rightMouseDragged: rightMouseDragged(e); break;
    case EventType::otherMouseDown: otherMouseDown(e); break;
    case EventType::otherMouseUp: otherMouseUp(e); break;
    case EventType::otherMouseDragged: otherMouseDragged(e); break;
    case EventType::mouseMoved: mouseMoved(e); break;
    case EventType::mouseEntered: mouseEntered(e); break;
    case EventType::mouseExited: mouseExited(e); break;
    case EventType::scrollWheel: scrollWheel(e); break;
    case EventType::keyDown: keyDown(e); break;
    case EventType::keyUp: keyUp(e); break;
    case EventType::flagsChanged: flagsChanged(e); break;
    }
}

} // namespace ui
