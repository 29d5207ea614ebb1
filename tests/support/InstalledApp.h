#pragma once

// The application object of a test that drives the interface without the
// program's start-up: no interface of its own, the built-in factories, and
// made the current application.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>

#include <paramlink/QVFactories.h>

namespace plexatest {

/// Makes `app` the current application; `previous` keeps the one it
/// replaces (the test puts it back with `theApp = previous`).
inline void installApp(QVApplication& app, QVApplication*& previous)
{
    app.noUI = true;
    app.factories = &QVFactories::getInstance();
    registerBuiltInFactories(*app.factories);
    previous = theApp;
    theApp = &app;
}

} // namespace plexatest
