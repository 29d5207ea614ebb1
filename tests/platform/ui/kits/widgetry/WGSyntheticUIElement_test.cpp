/*
 * Checks which accessibility questions a synthetic element answers itself and which it passes on.
 * Role, parent, children and hit test come from the element, while description and size go to the
 * parent through the delegate interface. The parent counts the questions it receives, so the test
 * can prove that a call did not reach it. Equality is then checked against elements differing in
 * one constructor argument.
 */
#include <widgetry/WGSyntheticUIElement.h>

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using ui::AccessibilityAttribute;
using ui::AccessibilityValue;

/// A parent that answers its synthetic elements' attributes.
struct Parent : ui::AccessibilityElement, WGSyntheticUIElementDelegate {
    int asked = 0;
    AccessibilityValue accessibilityAttributeValue(AccessibilityAttribute) override { return {}; }
    AccessibilityValue syntheticUIElementAttributeValue(WGSyntheticUIElement&, AccessibilityAttribute a) override
    {
        ++asked;
        if (a == AccessibilityAttribute::description)
            return std::string("picture");
        // A wrong answer on purpose: if the element passed its role on, this text would show up in
        // place of the image role.
        if (a == AccessibilityAttribute::role)
            return std::string("not asked");
        return {};
    }
};

// Answers each attribute with text, so an empty result from its element shows that the parent's
// own attributes are not used as a fallback.
struct PlainParent : ui::AccessibilityElement {
    AccessibilityValue accessibilityAttributeValue(AccessibilityAttribute) override { return std::string("parent"); }
};

TEST(WGSyntheticUIElementTest, RoleParentAndChildrenAreItsOwnAndTheRestItsParentsToAnswer)
{
    Parent parent;
    WGSyntheticUIElement e(ui::kAccessibilityRoleImage, &parent);
    EXPECT_EQ(e.accessibilityRole(), ui::kAccessibilityRoleImage);
    EXPECT_EQ(e.accessibilityParent(), &parent);
    EXPECT_TRUE(e.accessibilityChildren().empty());
    EXPECT_EQ(parent.asked, 0);
    EXPECT_EQ(e.accessibilityDescriptionValue(), "picture");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(e.accessibilityAttributeValue(AccessibilityAttribute::size)));
    // Description and size make two; size counts although its answer was empty.
    EXPECT_EQ(parent.asked, 2);
    EXPECT_EQ(e.accessibilityHitTest({5, 5}), &e);
    EXPECT_EQ(e.context(), nullptr);

    // A parent that is no delegate: nothing but the element's own three.
    PlainParent plain;
    WGSyntheticUIElement orphan(ui::kAccessibilityRoleImage, &plain);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        orphan.accessibilityAttributeValue(AccessibilityAttribute::description)));
    EXPECT_EQ(orphan.accessibilityRole(), ui::kAccessibilityRoleImage);

    // The same element: role, parent and context agree.
    const int context = 0;
    EXPECT_TRUE(e.isEqual(WGSyntheticUIElement(ui::kAccessibilityRoleImage, &parent)));
    EXPECT_FALSE(e.isEqual(WGSyntheticUIElement(ui::kAccessibilityRoleImage, &parent, &context)));
    EXPECT_FALSE(e.isEqual(WGSyntheticUIElement(ui::kAccessibilityRoleImage, &plain)));
}

} // namespace
