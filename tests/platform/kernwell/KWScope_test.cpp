/*
 * Checks lookups in vocabulary tables that mix elements and attributes, where an entry with
 * attribute code 0 is an element. Elements are found by tag or by name, attributes by the tag of
 * their element together with a code or a name. Tags and names have meaning only within one table,
 * so the cases ask several tables the same question.
 */
#include <kernwell/KWScope.h>

#include "KWSerialTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kwserialtest;

namespace {

std::string nameOf(const KWScope* entry)
{
    // A failed lookup becomes a text of its own, so hits and misses fit in one column of the case
    // tables.
    return entry ? entry->name : "(none)";
}

} // namespace

TEST(KWScope, findsElementsByTagAndByName)
{
    struct Case {
        const KWScope* table;
        std::uint32_t tag;
        const char* name;
    };
    const Case cases[] = {
        {kDocumentScope, 93, "description"},
        {kRootScope, 20, "description"},
        {kRootScope, 93, "(none)"},
        {kNodeReadScope, 200, "flags"},
        // The catch-all names no element that could be written.
        {kRootScope, 200, "(none)"},
        // Attribute entries are not elements, even where the numbers meet.
        {kDocumentScope, 116, "(none)"},
        {nullptr, 93, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(KWScope::findElement(c.table, c.tag)), c.name) << c.tag;

    EXPECT_EQ(KWScope::findElement(kDocumentScope, "description")->tag, 93u);
    EXPECT_EQ(KWScope::findElement(kRootScope, "description")->tag, 20u);
    // The catch-all can be found by its name although a search by its tag 200 finds nothing.
    EXPECT_EQ(KWScope::findElement(kRootScope, "*")->tag, 200u);
    // "version" is only an attribute in these tables.
    EXPECT_EQ(KWScope::findElement(kDocumentScope, "version"), nullptr);
    EXPECT_EQ(KWScope::findElement(kDocumentScope, "nothing"), nullptr);
}

TEST(KWScope, findsAttributesOfTheElementWithTheSameTag)
{
    struct Case {
        const KWScope* table;
        std::uint32_t tag;
        std::uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {kDocumentScope, 92, 111, "id"},
        {kDocumentScope, 92, 117, "uuid"},
        {kDocumentScope, 83, 9, "subview"},
        {kRootScope, 200, 113, "factoryID"},
        {kRootScope, 61, 113, "(none)"}, // "layer" has no factoryID
        {kDocumentScope, 92, 0, "(none)"},
        {nullptr, 92, 111, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(KWScope::findAttribute(c.table, c.tag, c.code)), c.name) << c.tag << "/" << c.code;

    EXPECT_EQ(KWScope::findAttribute(kRootScope, 61, "id")->attribute, 111u);
    // "name" exists under tags 61 and 200 but not under 92, so matching the name alone is not
    // enough.
    EXPECT_EQ(KWScope::findAttribute(kRootScope, 92, "name"), nullptr);
    // "qvml" does have tag 91, but as an element with code 0.
    EXPECT_EQ(KWScope::findAttribute(kRootScope, 91, "qvml"), nullptr);
}
