#pragma once

// What a command that opens or makes a project sets up first: log lines go
// nowhere (but for refused plug-in bundles and the PDF reader's messages,
// reported on stderr), alerts get
// scripted answers, preferences live in a scratch store, the built-in
// factories are registered and, where the command needs one, a headless
// application stands in as theApp, with the plug-in bundles scanned once and
// told that launching has finished.

#include "ScratchPreferences.h"

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <memory>
#include <string>

class QVApplication;

namespace plexa {

/// The log sink of a session: silent, but for a refused plug-in bundle
/// ("plexa: plug-in bundle refused: PATH: reason") and the PDF reader's
/// messages ("plexa: PATH: message"), on standard error; every line below a
/// warning too ("plexa: message") when verbose.
void reportSessionLog(rt::LogLevel level, const std::string& message);
/// Whether the session's log also passes the engine's informational (and,
/// with PLEXA_LOG_DEBUG set, debug) lines to standard error: `--verbose`
/// on any command, or PLEXA_LOG_DEBUG set.
void setVerboseSessionLog(bool verbose);
bool verboseSessionLog();

class HeadlessSession {
public:
    enum class Application { none, headless };

    explicit HeadlessSession(Application application = Application::none);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    /// Takes the scripted interaction down before the session ends (the
    /// commands that only read do so right after opening).
    void endInteraction();

    /// The headless application, or null for Application::none.
    QVApplication* application() const { return _application.get(); }

private:
    rt::ScriptedInteraction _interaction;
    ScratchPreferenceDomain _preferences;
    std::unique_ptr<QVApplication> _application;
};

} // namespace plexa
