#pragma once

// plexa open --events: a JSON list of input events played into the real
// canvas of the project window, each through the toolkit's own event path
// and handled (renders and posts finished) before the next.

#include <runtime/Json.h>

#include <functional>
#include <string>
#include <vector>

class QVProjectWindowController;
namespace ui {
class Window;
}

namespace plexaapp {

/// One entry of a script, checked.
struct ScriptEvent {
    enum class Kind { tool, select, down, drag, up, click, doubleClick, key, type, undo, menu, answer };
    Kind kind = Kind::tool;
    std::string text;        ///< tool identifier or name, node name, key name, typed text, menu path, button title
    bool selection = false;  ///< the point is the centre of the selection's outline
    bool relative = false;   ///< the point is an offset from the previous one
    double x = 0.0, y = 0.0; ///< the point, or the offset
    bool filmSpace = true;   ///< film units (y up); else view points (y down)
    unsigned modifiers = 0;  ///< ui modifier flags
    int count = 1;           ///< undo steps
};

/// Reads the script at path: false with "entry N: what" (or the reader's
/// error) in error.
bool readEventScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error);

/// Plays the events into the window's active canvas; settle runs the render
/// queue and the main loop until all that the last event started is done.
/// A modal question or dialog an entry raises is answered by the answer
/// entries right after it (each presses the button of that title, as the
/// pointer would); one raised with none left is cancelled and the run
/// fails naming it.
/// False with a message when an entry cannot be played (an unknown tool,
/// layer name or menu item, any entry after one closed the window, a
/// question left unanswered, or an answer with no question shown).
bool playEventScript(const std::vector<ScriptEvent>& events, QVProjectWindowController& controller,
                     ui::Window& window, const std::function<void()>& settle, std::string& error);

} // namespace plexaapp
