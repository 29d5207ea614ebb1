#pragma once

#include <runtime/RuntimeExport.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace rt {

/// Answers of an alert: the first, second and third button.
inline constexpr int kAlertFirstButton = 1000;
inline constexpr int kAlertSecondButton = 1001;
inline constexpr int kAlertThirdButton = 1002;

/// One alert to show.
struct RT_EXPORT Alert {
    enum class Style { warning, informational, critical };
    Style style = Style::warning;
    std::string title;
    std::string message;
    std::string informativeText;
    /// Button titles, first (default) first; none means one "OK".
    std::vector<std::string> buttons;
};

/// How the program asks the user something. The interface layer installs
/// its own; tests script the answers; a program without interface answers
/// with the default button. Main thread only.
class RT_EXPORT Interaction {
public:
    virtual ~Interaction();
    /// Shows the alert and answers kAlertFirstButton, kAlertSecondButton, ...
    virtual int runAlert(const Alert& alert) = 0;

    /// The process's interaction; a LogInteraction until one is installed.
    static Interaction& current();
    /// Installs interaction (not owned; null goes back to the default).
    static void install(Interaction* interaction);

    /// Shows the alert through the current interaction on the main thread
    /// and answers its button: at once on the main thread (or when no main
    /// loop is installed), else posted to the main loop and waited for.
    static int runAlertOnMainThread(const Alert& alert);
    /// Shows the alert through the interaction current when it runs, in a
    /// coming pass of the main loop, without waiting; the answer is dropped
    /// (a sheet whose choice nobody reads). Without a main loop it is shown
    /// at once. Safe from any thread.
    static void postAlert(Alert alert);
};

/// Logs each alert and answers its first button.
class RT_EXPORT LogInteraction : public Interaction {
public:
    int runAlert(const Alert& alert) override;
};

/// For tests: records every alert and answers from a queue (the first button
/// once the queue is empty).
class RT_EXPORT ScriptedInteraction : public Interaction {
public:
    int runAlert(const Alert& alert) override;
    void queueAnswer(int answer) { _answers.push_back(answer); }
    const std::vector<Alert>& alerts() const { return _alerts; }

private:
    std::deque<int> _answers;
    std::vector<Alert> _alerts;
};

} // namespace rt
