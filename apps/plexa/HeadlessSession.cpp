#include "HeadlessSession.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Letterloom/TXTextFramework.h>

#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

namespace plexa {

HeadlessSession::HeadlessSession(Application application)
{
    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    rt::Interaction::install(&_interaction);
    if (application == Application::headless) {
        _application = std::make_unique<QVApplication>(nullptr);
        _application->noUI = true;
        _application->factories = &QVFactories::getInstance();
        theApp = _application.get();
    }
    registerBuiltInFactories(QVFactories::getInstance());
    TXRegisterTextFramework(QVFactories::getInstance());
}

HeadlessSession::~HeadlessSession()
{
    if (_application && theApp == _application.get())
        theApp = nullptr;
    endInteraction();
}

void HeadlessSession::endInteraction()
{
    if (&rt::Interaction::current() == &_interaction)
        rt::Interaction::install(nullptr);
}

} // namespace plexa
