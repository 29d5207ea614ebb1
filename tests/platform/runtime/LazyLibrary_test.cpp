#include <runtime/LazyLibrary.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

rt::LazyLibrary& mathLibrary()
{
    static rt::LazyLibrary library("libm.so.6");
    return library;
}

// The call site's function keeps the declared type: a wrong argument would
// not compile, and the answer is the linked function's.
double lazyHypot(double x, double y)
{
    return RT_LAZY_FUNCTION(mathLibrary(), hypot)(x, y);
}

} // namespace

TEST(LazyLibrary, OpensOnFirstUseAndCallsThroughTheDeclaredType)
{
    EXPECT_TRUE(mathLibrary().load());
    EXPECT_EQ(mathLibrary().error(), "");
    EXPECT_DOUBLE_EQ(lazyHypot(3.0, 4.0), 5.0);
    EXPECT_DOUBLE_EQ(lazyHypot(5.0, 12.0), 13.0);
    EXPECT_EQ(mathLibrary().symbol("hypot"), mathLibrary().symbol("hypot"));
}

TEST(LazyLibrary, AMissingLibraryIsReportedByNameAndStaysMissing)
{
    rt::LazyLibrary missing("libplexa-no-such-library.so.7");
    EXPECT_FALSE(missing.load());
    EXPECT_NE(missing.error().find("cannot load libplexa-no-such-library.so.7"), std::string::npos)
        << missing.error();
    EXPECT_FALSE(missing.load());
}

TEST(LazyLibrary, AModuleIsLookedForBesideTheLibraryHoldingTheAddress)
{
    // The runtime library's own folder, found from one of its functions.
    rt::LazyLibrary beside("libplexa-absent-module.so", reinterpret_cast<const void*>(&rt::Log::write));
    EXPECT_FALSE(beside.load());
    EXPECT_EQ(beside.name().front(), '/') << beside.name();
    EXPECT_NE(beside.name().find("/libplexa-absent-module.so"), std::string::npos);
}

TEST(LazyLibraryDeathTest, AMissingSymbolStopsTheProcessNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(mathLibrary().symbol("plexa_no_such_symbol"), "libm.so.6 has no plexa_no_such_symbol");
}
