#pragma once

#include <ui/Event.h>
#include <ui/UiExport.h>

#include <functional>
#include <map>
#include <string>

namespace ui {

class MenuItem;

/// A link of the responder chain. Commands are performed and validated by
/// name ("copy:", "togglePlayerMode:"): a responder answers the commands it
/// registered; events it does not handle go to the next responder.
class UI_EXPORT Responder {
public:
    using CommandHandler = std::function<void(void* sender)>;
    /// Answers whether the command may run now; may set the item's state or title.
    using CommandValidator = std::function<bool(MenuItem* item)>;

    Responder();
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    Responder* nextResponder() const { return _next; }
    void setNextResponder(Responder* next) { _next = next; }

    /// Registers a command; a second registration under the name replaces it.
    void addCommand(const std::string& name, CommandHandler handler, CommandValidator validator = {});
    void removeCommand(const std::string& name);
    /// Whether this responder itself answers the command.
    virtual bool respondsToCommand(const std::string& name) const;
    /// Performs the command when this responder answers it; false otherwise.
    virtual bool perform(const std::string& name, void* sender);
    /// Whether this responder enables the command (true when it answers it
    /// and has no validator).
    virtual bool validate(const std::string& name, MenuItem* item);
    /// The first responder from this one along the chain that answers the
    /// command, or null.
    Responder* targetForCommand(const std::string& name);
    /// Performs the command on the first responder along the chain that
    /// answers it; false when none does.
    bool tryToPerform(const std::string& name, void* sender);

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Events: each default passes the event to the next responder.
    virtual void mouseDown(const Event& e);
    virtual void mouseDragged(const Event& e);
    virtual void mouseUp(const Event& e);
    virtual void mouseMoved(const Event& e);
    virtual void mouseEntered(const Event& e);
    virtual void mouseExited(const Event& e);
    virtual void rightMouseDown(const Event& e);
    virtual void rightMouseDragged(const Event& e);
    virtual void rightMouseUp(const Event& e);
    virtual void otherMouseDown(const Event& e);
    virtual void otherMouseDragged(const Event& e);
    virtual void otherMouseUp(const Event& e);
    virtual void scrollWheel(const Event& e);
    virtual void keyDown(const Event& e);
    virtual void keyUp(const Event& e);
    virtual void flagsChanged(const Event& e);

    /// Hands the event to the handler of its type.
    void dispatch(const Event& e);

private:
    struct Command {
        CommandHandler handler;
        CommandValidator validator;
    };
    Responder* _next = nullptr;
    std::map<std::string, Command> _commands;
};

} // namespace ui
