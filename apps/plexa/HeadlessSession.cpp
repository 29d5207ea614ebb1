/*
 * Sets up the engine for command-line use and turns its log and diagnostic messages into "plexa:"
 * lines on standard error. Constructing a session installs the message handlers and the
 * interaction object first, then registers the factories. In headless mode it also creates the
 * application beforehand and scans plug-ins afterwards. Destruction withdraws the exporter, the
 * application pointer and the interaction, each only if it is still the session's own.
 */
#include "HeadlessSession.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Transcode/QVShareMovieExporter.h>
#include <Letterloom/TXTextFramework.h>

#include <footloom/FLPDFClip.h>
#include <kernwell/KWDiagnostics.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace plexa {

namespace {

std::mutex gProjectLock;
std::string gProject;

/// The engine's messages ("frame 3: not rendered: memory ran out") as
/// "plexa: FILE: message".
void reportEngineMessage(const std::string& message)
{
    std::string project;
    {
        // The name is copied under the lock and printed after its release, so slow output does not
        // hold up other threads.
        std::lock_guard<std::mutex> hold(gProjectLock);
        project = gProject;
    }
    if (project.empty())
        std::fprintf(stderr, "plexa: %s\n", message.c_str());
    else
        std::fprintf(stderr, "plexa: %s: %s\n", project.c_str(), message.c_str());
}

} // namespace

void nameDiagnosticsProject(const char* file)
{
    std::lock_guard<std::mutex> hold(gProjectLock);
    // The first name given stays for the life of the process; later calls and null change nothing.
    if (gProject.empty() && file)
        gProject = file;
}

namespace {
std::atomic<bool> gVerbose{false};
}

void setVerboseSessionLog(bool verbose) { gVerbose = verbose; }

bool verboseSessionLog()
{
    // Read at each call, and any non-empty value counts, even "0".
    const char* debug = std::getenv("PLEXA_LOG_DEBUG");
    return gVerbose || (debug != nullptr && *debug != '\0');
}

void reportSessionLog(rt::LogLevel level, const std::string& message)
{
    if (level < rt::LogLevel::Warning) {
        // The engine's informational lines (what a plug-in's process is
        // confined to, what it prints) for whoever asked for them.
        if (verboseSessionLog())
            std::fprintf(stderr, "plexa: %s\n", message.c_str());
        return;
    }
    // The marker prefix is replaced by the program's own, leaving only the message text.
    if (message.rfind(FLPDFClip::kLogPrefix, 0) == 0) {
        std::fprintf(stderr, "plexa: %s\n", message.substr(std::strlen(FLPDFClip::kLogPrefix)).c_str());
        return;
    }
    // Of the remaining warnings and errors, only refused plug-in bundles are shown, under one
    // common wording; others print nothing.
    for (std::string_view prefix : {"Refusing the plug-in bundle ", "Cannot open the plug-in bundle "}) {
        if (message.rfind(prefix, 0) == 0) {
            std::fprintf(stderr, "plexa: plug-in bundle refused: %s\n", message.substr(prefix.size()).c_str());
            return;
        }
    }
}

HeadlessSession::HeadlessSession(Application application)
{
    // Installed before the registrations and the scan below, so that their messages are already
    // routed.
    rt::Log::setSink(&reportSessionLog);
    KWDiagnostics::setHandler(&reportEngineMessage);
    rt::Interaction::install(&_interaction);
    if (application == Application::headless) {
        _application = std::make_unique<QVApplication>(nullptr);
        _application->noUI = true;
        _application->factories = &QVFactories::getInstance();
        // Must be set before the scan; the pointer is borrowed from the session, which clears it
        // on destruction.
        theApp = _application.get();
    }
    registerBuiltInFactories(QVFactories::getInstance());
    TXRegisterTextFramework(QVFactories::getInstance());
    if (_application) {
        // One scan: the behaviours and the other built-in bundles register
        // their factories before any project is read.
        QVPluginScan::scanPlugins(*_application);
        _application->FinishInitializingPlugins();
        // Movie shares export in process, as `plexa render` exports movies.
        QVShareMovieExporter::installShared();
    }
}

HeadlessSession::~HeadlessSession()
{
    if (_application && RBQTMovieExporter::shared() == &QVShareMovieExporter::instance()) {
        RBQTMovieExporter::setShared(nullptr);
    }
    if (_application && theApp == _application.get())
        theApp = nullptr;
    endInteraction();
}

void HeadlessSession::endInteraction()
{
    // Leaves an interaction that someone else has installed since in place; a second call does
    // nothing.
    if (&rt::Interaction::current() == &_interaction)
        rt::Interaction::install(nullptr);
}

} // namespace plexa
