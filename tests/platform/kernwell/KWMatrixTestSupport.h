/*
 * Walks two 4x4 matrices row by row and returns a gtest assertion result, meant to be wrapped in
 * EXPECT_TRUE or ASSERT_TRUE so that the message reaches the test output.
 */
#pragma once

// Element-wise matrix comparisons for the geometry tests; a failure names the
// first differing element.

#include <kernwell/KWMatrix44Tmpl.h>

#include <gtest/gtest.h>

#include <cmath>

namespace kwtest {

template <class T>
::testing::AssertionResult elementsEqual(const KWMatrix44Tmpl<T>& a, const KWMatrix44Tmpl<T>& b)
{
    // The negated == makes a NaN element fail, even against another NaN.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(a(r, c) == b(r, c)))
                return ::testing::AssertionFailure()
                       << "element (" << r << ", " << c << "): " << a(r, c) << " vs " << b(r, c);
    return ::testing::AssertionSuccess();
}

template <class T>
::testing::AssertionResult elementsNear(const KWMatrix44Tmpl<T>& a, const KWMatrix44Tmpl<T>& b, double tol)
{
    // Elements become double before the subtraction, and the negated <= makes a NaN difference
    // fail; a difference of exactly tol passes.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::abs(double(a(r, c)) - double(b(r, c))) <= tol))
                return ::testing::AssertionFailure() << "element (" << r << ", " << c << "): " << a(r, c)
                                                     << " vs " << b(r, c) << " (tolerance " << tol << ")";
    return ::testing::AssertionSuccess();
}

} // namespace kwtest
