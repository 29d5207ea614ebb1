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

/// Answers of a modal question of three buttons.
inline constexpr int kQuestionCancel = 0;
inline constexpr int kQuestionSecondChoice = 1;
inline constexpr int kQuestionThirdChoice = 2;

/// One modal question: a question, an explanation and three buttons (cancel
/// and two choices), run as a sheet on a document window.
struct RT_EXPORT Question {
    std::string question;
    std::string message;
    /// Titles of cancel, the second and the third choice; empty ones take
    /// the interface's own titles.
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
    /// Runs the question modally and answers kQuestionCancel,
    /// kQuestionSecondChoice or kQuestionThirdChoice. Here: cancel, nothing
    /// shown (an interaction without questions never changes anything).
    virtual int runModalQuestion(const Question& question);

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

/// For tests: records every alert and question and answers each from its
/// queue (the first button, or cancel for a question, once it is empty).
class RT_EXPORT ScriptedInteraction : public Interaction {
public:
    int runAlert(const Alert& alert) override;
    int runModalQuestion(const Question& question) override;
    void queueAnswer(int answer) { _answers.push_back(answer); }
    void queueQuestionAnswer(int answer) { _questionAnswers.push_back(answer); }
    const std::vector<Alert>& alerts() const { return _alerts; }
    const std::vector<Question>& questions() const { return _questions; }

private:
    std::deque<int> _answers;
    std::vector<Alert> _alerts;
    std::deque<int> _questionAnswers;
    std::vector<Question> _questions;
};

} // namespace rt
