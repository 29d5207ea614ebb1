/*
 * Checks how values set over ranges of an attributed string split, join, move into a substring and
 * vanish, by asking for the value at an index and for the effective range around it. Ranges are
 * {location, length}: {2, 2} covers indexes 2 and 3.
 */
#include <typeset/TSAttributedString.h>

#include <gtest/gtest.h>

#include <any>

namespace {

// Drops the value and keeps the range written through the pointer. The default limit has no
// practical end, yet a gap is expected to stop at the end of the text.
TSRange effectiveAt(const TSAttributedString& s, const char* name, std::int64_t i, TSRange limit = {0, INT64_MAX})
{
    TSRange r;
    s.attributeAt(name, i, &r, limit);
    return r;
}

} // namespace

TEST(TSAttributedStringAttributes, ValuesReplaceSplitAndMergeOverRanges)
{
    TSAttributedString s(u"abcdefghij");
    s.setAttribute(kTSBaselineOffsetAttribute, {0, 6}, 2.0);
    s.setAttribute(kTSBaselineOffsetAttribute, {2, 2}, 5.0); // splits the first span
    ASSERT_NE(s.attributeAt(kTSBaselineOffsetAttribute, 1), nullptr);
    EXPECT_EQ(std::get<double>(*s.attributeAt(kTSBaselineOffsetAttribute, 1)), 2.0);
    EXPECT_EQ(std::get<double>(*s.attributeAt(kTSBaselineOffsetAttribute, 3)), 5.0);
    EXPECT_EQ(std::get<double>(*s.attributeAt(kTSBaselineOffsetAttribute, 5)), 2.0);
    EXPECT_EQ(s.attributeAt(kTSBaselineOffsetAttribute, 6), nullptr);
    EXPECT_EQ(effectiveAt(s, kTSBaselineOffsetAttribute, 0), (TSRange{0, 2}));
    EXPECT_EQ(effectiveAt(s, kTSBaselineOffsetAttribute, 3), (TSRange{2, 2}));
    EXPECT_EQ(effectiveAt(s, kTSBaselineOffsetAttribute, 8), (TSRange{6, 4})); // the gap to the end
    // The limit cuts the gap: from 6 up to 9 leaves length 3, not 4.
    EXPECT_EQ(effectiveAt(s, kTSBaselineOffsetAttribute, 8, {0, 9}), (TSRange{6, 3}));
    // Equal neighbours read as one range.
    s.setAttribute(kTSBaselineOffsetAttribute, {2, 2}, 2.0);
    EXPECT_EQ(effectiveAt(s, kTSBaselineOffsetAttribute, 3), (TSRange{0, 6}));
    // A name never set covers the whole limit.
    EXPECT_EQ(effectiveAt(s, kTSShadowAttribute, 4, {1, 5}), (TSRange{1, 5}));
    // Takes indexes 1 to 4 out of the span over 0 to 5, leaving one character on each side and a
    // gap that reads as a range itself.
    s.removeAttribute(kTSBaselineOffsetAttribute, {1, 4});
    EXPECT_EQ(effectiveAt(s, kTSBaselineOffsetAttribute, 0), (TSRange{0, 1}));
    EXPECT_EQ(effectiveAt(s, kTSBaselineOffsetAttribute, 5), (TSRange{5, 1}));
    EXPECT_EQ(effectiveAt(s, kTSBaselineOffsetAttribute, 3), (TSRange{1, 4}));
}

TEST(TSAttributedStringAttributes, SubstringsKeepNamedAttributesAndHostValuesStaySeparate)
{
    TSAttributedString s(u"abcdef");
    s.setAttribute(kTSForegroundColorAttribute, {1, 4}, TSColor{1.0, 0.0, 0.0, 0.5});
    s.setAttribute("host", {0, 3}, std::any(1));
    s.setAttribute("host", {3, 3}, std::any(1));
    // Covers indexes 2 to 4, all inside the colour's 1 to 4, so the range in the substring counts
    // from 0 and is full length.
    const TSAttributedString sub = s.substring({2, 3});
    ASSERT_NE(sub.attributeAt(kTSForegroundColorAttribute, 0), nullptr);
    EXPECT_EQ(std::get<TSColor>(*sub.attributeAt(kTSForegroundColorAttribute, 0)), (TSColor{1.0, 0.0, 0.0, 0.5}));
    EXPECT_EQ(effectiveAt(sub, kTSForegroundColorAttribute, 0), (TSRange{0, 3}));
    // Both host spans hold the int 1 but do not join as equal doubles do: std::any has no equality
    // to compare them with.
    EXPECT_EQ(effectiveAt(s, "host", 1), (TSRange{0, 3}));
    EXPECT_EQ(sub.attributeNames(), (std::vector<std::string>{kTSForegroundColorAttribute, "host"}));
    s.setText(u"x");
    EXPECT_TRUE(s.attributeNames().empty());
}
