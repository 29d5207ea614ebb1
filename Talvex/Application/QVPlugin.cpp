/*
 * Gives the plug-in base class do-nothing defaults, so a bundle's principal object overrides just
 * the hooks it needs.
 */
#include <Talvex/Application/QVPlugin.h>

QVPlugin::~QVPlugin() = default;

void QVPlugin::applicationDidFinishLaunching()
{
}

bool QVPlugin::respondsToAction(const std::string&) const { return false; }

void QVPlugin::performAction(const std::string&) {}

bool QVPlugin::respondsToValidateAction() const { return false; }

bool QVPlugin::validateAction(const std::string&) { return false; }
