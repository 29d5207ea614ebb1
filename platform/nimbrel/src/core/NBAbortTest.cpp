/*
 * Keeps one abort callback per thread; nested scopes save the previous callback and restore it, so
 * they must end in reverse order.
 */
#include <nimbrel/core/NBAbortTest.h>

namespace {
thread_local int (*tAbortTest)() = nullptr;
} // namespace

NBAbortTestScope::NBAbortTestScope(int (*test)()) : _previous(tAbortTest)
{
    tAbortTest = test;
}

NBAbortTestScope::~NBAbortTestScope()
{
    tAbortTest = _previous;
}

int (*NBAbortTestScope::current())()
{
    return tAbortTest;
}

bool NBAbortTestScope::requested()
{
    int (*test)() = tAbortTest;
    return test && test() != 0;
}
