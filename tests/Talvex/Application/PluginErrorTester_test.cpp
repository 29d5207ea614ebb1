/*
 * Exercises a plug-in manager delegate that lets bundles and plug-ins load and takes failure and
 * success notices without logging.
 */
#include <Talvex/Application/PluginErrorTester.h>

#include <runtime/Log.h>

#include <gtest/gtest.h>

namespace {

TEST(PluginErrorTester, LetsEverythingLoadAndIgnoresWhatItIsTold)
{
    ADNPlugIn plugIn;
    plugIn.uuid = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
    plugIn.bundlePath = "/plug-ins/Filters.bundle";
    PluginErrorTester tester;
    ADNPlugInManagerDelegate& delegate = tester;
    // Capturing starts before the calls, so the final check covers what the answers and notices
    // might log.
    rt::LogCapture log;

    EXPECT_TRUE(delegate.shouldLoadBundle(plugIn.bundlePath));
    EXPECT_TRUE(delegate.shouldLoadBundle(""));
    EXPECT_TRUE(delegate.shouldLoadPlugIn(plugIn));
    delegate.plugInManagerDidFail("the manager failed");
    delegate.plugInDidFail(plugIn, "the plug-in failed");
    delegate.plugInWasLoaded(plugIn);

    EXPECT_TRUE(log.messages().empty());
}

} // namespace
