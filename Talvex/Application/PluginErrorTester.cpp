/*
 * Answers the plug-in manager's callbacks without looking at their arguments: reports are dropped,
 * and no bundle or plug-in is vetoed.
 */
#include <Talvex/Application/PluginErrorTester.h>

void PluginErrorTester::plugInManagerDidFail(const std::string&) {}

void PluginErrorTester::plugInDidFail(const ADNPlugIn&, const std::string&) {}

void PluginErrorTester::plugInWasLoaded(const ADNPlugIn&) {}

bool PluginErrorTester::shouldLoadBundle(const std::string&)
{
    return true;
}

bool PluginErrorTester::shouldLoadPlugIn(const ADNPlugIn&)
{
    return true;
}
