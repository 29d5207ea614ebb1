/*
 * Pins down how KWException and its subclasses describe themselves, which bases catch them, how
 * copies share a call stack, and what the throwing helpers record. The description joins the class
 * name, the message and the source position, leaving out parts that are not set. Small templates
 * throw a copy of a given exception to probe its bases, while the macro tests compare recorded
 * line numbers with __LINE__.
 */
#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Base is named by the caller and Thrown is deduced. The throw copies the static type of its
// operand, so the argument must be passed as its own class: through a KWException reference a
// subclass would be sliced and its nearer bases missed.
template <class Base, class Thrown>
bool caughtAs(const Thrown& exception)
{
    try {
        throw exception;
    } catch (const Base&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Checks the class name, the bare description and which bases catch it.
template <class E>
void expectFamily(const E& exception, const char* name, bool isIllegalArgument)
{
    // Adds the class name to failure messages, since the same checks run for many classes.
    SCOPED_TRACE(name);
    EXPECT_EQ(exception.className(), KWString(name));
    EXPECT_STREQ(exception.what(), name);
    EXPECT_TRUE(caughtAs<KWException>(exception));
    EXPECT_TRUE(caughtAs<std::exception>(exception));
    EXPECT_EQ(caughtAs<KWIllegalArgumentException>(exception), isIllegalArgument);
}

} // namespace

TEST(KWException, DescriptionRules)
{
    struct Case {
        const char* expected;
        // The result is a KWException by value, which would slice a subclass, so this table can
        // hold base class cases alone.
        std::function<KWException()> make;
    };
    const std::vector<Case> cases = {
        {"KWException", [] { return KWException(); }},
        {"KWException", [] { return KWException(""); }},
        {"KWException: msg", [] { return KWException("msg"); }},
        {"KWException", [] { return KWException("", "file.cpp", 0); }},
        {"KWException: msg", [] { return KWException("msg", "file.cpp", 0); }},
        {"KWException (:12)", [] { return KWException("", "", 12); }},
        {"KWException: msg (:12)", [] { return KWException("msg", "", 12); }},
        {"KWException: msg (src/a.cpp:42)", [] { return KWException("msg", "src/a.cpp", 42); }},
        {"KWException (f.cpp:-3)", [] { return KWException("", "f.cpp", -3); }},
        {"KWException: \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", [] { return KWException("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"); }},
    };
    // A line of 0 means no position, and the file is then left out even if given. Any other line
    // in the table is printed, with an empty file giving "(:12)" and a negative line "(f.cpp:-3)".
    for (const Case& c : cases) {
        const KWException e = c.make();
        EXPECT_STREQ(e.what(), c.expected);
        EXPECT_EQ(e.getInfo(), KWString(c.expected));
    }
}

TEST(KWException, SubclassDescriptionsUseTheDynamicClassName)
{
    EXPECT_STREQ(KWIllegalArgumentException("KWArray::resize").what(), "KWIllegalArgumentException: KWArray::resize");
    EXPECT_STREQ(KWNullPointerException(false).what(), "KWNullPointerException");
    EXPECT_STREQ(KWIOException("gone", "io.cpp", 7).what(), "KWIOException: gone (io.cpp:7)");

    try {
        // Caught through the base class, the object must still report the name of the class that
        // was thrown.
        throw KWBadIndexException("index 4");
    } catch (const KWException& e) {
        EXPECT_STREQ(e.what(), "KWBadIndexException: index 4");
        EXPECT_EQ(e.className(), KWString("KWBadIndexException"));
    }
}

TEST(KWException, ClassNamesAndBases)
{
    EXPECT_EQ(KWException().className(), KWString("KWException"));
    expectFamily(KWIllegalArgumentException(), "KWIllegalArgumentException", true);
    // This class and KWNotFoundException are expected to be caught as KWIllegalArgumentException
    // too, so a handler for that class also receives them.
    expectFamily(KWBadIndexException(), "KWBadIndexException", true);
    expectFamily(KWNotFoundException(), "KWNotFoundException", true);
    expectFamily(KWAssertionException(), "KWAssertionException", false);
    expectFamily(KWUnsupportedOperationException(), "KWUnsupportedOperationException", false);
    expectFamily(KWSystemException(), "KWSystemException", false);
    expectFamily(KWNullPointerException(false), "KWNullPointerException", false);
    expectFamily(KWDivideByZeroException(), "KWDivideByZeroException", false);
    expectFamily(KWOutOfMemoryException(), "KWOutOfMemoryException", false);
    expectFamily(KWIOException(), "KWIOException", false);
    expectFamily(KWRenderAbortedException(), "KWRenderAbortedException", false);
}

TEST(KWException, WhatIsBuiltOnceAndStaysTheSame)
{
    const KWException e("message", "file.cpp", 3);
    const char* first = e.what();
    const char* second = e.what();
    // Compares addresses, not text: the second call must return the same buffer, so a pointer from
    // an earlier what() is not replaced by a later call.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "KWException: message (file.cpp:3)");
}

TEST(KWException, CopyDescribesItselfLikeTheOriginalAndSharesTheCallStack)
{
    KWException original("message", "file.cpp", 9);
    original.addCallStackSymbols();
    ASSERT_NE(original.callStackSymbols(), nullptr);
    EXPECT_FALSE(original.callStackSymbols()->empty());

    // Copied before what() has been called on the original, so the copy has to build the
    // description from its own message, file and line.
    const KWException copy(original);
    EXPECT_STREQ(copy.what(), original.what());
    // Equal pointers show that the copy refers to the same captured stack instead of holding a
    // duplicate.
    EXPECT_EQ(copy.callStackSymbols().get(), original.callStackSymbols().get());

    // A copy taken after the description was cached carries it along.
    const KWException later(original);
    EXPECT_STREQ(later.what(), "KWException: message (file.cpp:9)");

    KWException assigned;
    // Assignment must replace both the description and the missing call stack of an object that
    // was default constructed.
    assigned = original;
    EXPECT_STREQ(assigned.what(), original.what());
    EXPECT_EQ(assigned.callStackSymbols().get(), original.callStackSymbols().get());
}

TEST(KWException, NullPointerCapturesTheStackOnlyWhenAsked)
{
    // Without a request the pointer is null, not an empty list, so callers must test it before
    // reading symbols.
    EXPECT_EQ(KWNullPointerException(false).callStackSymbols(), nullptr);
    EXPECT_EQ(KWException().callStackSymbols(), nullptr);
    const KWNullPointerException captured(true);
    ASSERT_NE(captured.callStackSymbols(), nullptr);
    EXPECT_FALSE(captured.callStackSymbols()->empty());
    EXPECT_STREQ(captured.what(), "KWNullPointerException");
}

TEST(KWException, ThrowNullPointerThrows)
{
    struct Case {
        bool capture;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        try {
            throw_KWNullPointerException(c.capture);
            // Reached if the helper returns instead of throwing; without it the test would pass
            // silently in that case.
            ADD_FAILURE() << "returned";
        } catch (const KWNullPointerException& e) {
            EXPECT_EQ(e.callStackSymbols() != nullptr, c.capture);
        }
    }
}

TEST(KWException, ThrowMacroCarriesFileAndLine)
{
    int line = 0;
    try {
        // Holds the number of the line directly below, so the throwing macro must stay there. A
        // line or comment put between the two would make the comparison fail. The variable lives
        // outside the try block so that the handler can read it.
        line = __LINE__ + 1;
        KW_THROW(KWIOException, "cannot read");
    } catch (const KWIOException& e) {
        EXPECT_EQ(e.message(), KWString("cannot read"));
        // KW_THROW records __FILE__ as the compiler gives it, directories included, unlike
        // KW_ASSERT in the next test.
        EXPECT_EQ(e.file(), KWString(__FILE__));
        EXPECT_EQ(e.line(), line);
        EXPECT_EQ(e.getInfo(), KWString::ssprintf("KWIOException: cannot read (%s:%d)", __FILE__, line));
    }
}

TEST(KWException, AssertThrowsWithTheBareFileName)
{
    // A condition that holds must let execution go on without an exception.
    EXPECT_NO_THROW(KW_ASSERT(1 + 1 == 2, "arithmetic"));
    int line = 0;
    try {
        // As above, the assertion has to remain on the very next line.
        line = __LINE__ + 1;
        KW_ASSERT(1 + 1 == 3, "arithmetic");
        ADD_FAILURE() << "no throw";
    } catch (const KWAssertionException& e) {
        EXPECT_EQ(e.message(), KWString("arithmetic"));
        // The directories are stripped here, so the expected name is a literal. Renaming this
        // source file means changing it here and in the description below.
        EXPECT_EQ(e.file(), KWString("KWException_test.cpp"));
        EXPECT_EQ(e.line(), line);
        EXPECT_EQ(e.getInfo(), KWString::ssprintf("KWAssertionException: arithmetic (KWException_test.cpp:%d)", line));
    }
}
