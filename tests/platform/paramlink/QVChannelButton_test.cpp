/*
 * Follows a button press to its receiver: a callback function if one is set, otherwise a target
 * object that is handed the selector and the button. A recording target turns each call into a
 * string, so the test can compare what was sent, by which button and in which order.
 */
#include <paramlink/QVChannelButton.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactoryIDs.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct RecordingTarget : QVChannelButtonTarget {
    void performButtonAction(const KWString& selector, QVChannelButton& button) override
    {
        // Button 21 with the selector "pushed:" is logged as "pushed:@21".
        actions.push_back(selector.toUTF8() + "@" + std::to_string(button.getID()));
    }
    std::vector<std::string> actions;
};

// Global because countCallback ignores its context; the test sets it to 0 before counting.
int gCallbacks = 0;
void countCallback(void*) { ++gCallbacks; }

TEST(QVChannelButton, APressSendsTheSelectorToTheTargetUnlessACallbackIsSet)
{
    QVChannelFolder folder(nullptr, KWString("Root"), 1);
    RecordingTarget target, other;
    auto* push = new QVChannelButton(KWString("Push"), &folder, 21, 0);
    push->setCallbackSelectorAsString(KWString("pushed:"), &target);
    auto* help = new QVChannelHelpButton(KWString("Help"), &folder, 22, 0);
    help->setCallbackSelectorAsString(KWString("showHelp:"), &target);
    push->press();
    help->press();
    EXPECT_EQ(target.actions, (std::vector<std::string>{"pushed:@21", "showHelp:@22"}));
    EXPECT_NE(help->getFlags() & kQVChannelFlagButton, 0u) << "a help button is a button";
    EXPECT_EQ(help->getFactory(), getQVChannelHelpButton_FactoryBase());
    EXPECT_NE(QVFactoryIDs::findEntry("QVChannelHelpButton"), nullptr);

    // A copy keeps the selector and the target; its owner may point it elsewhere.
    std::unique_ptr<QVChannelBase> copy(help->clone());
    auto* copied = dynamic_cast<QVChannelHelpButton*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getCallbackSelectorAsString().toUTF8(), "showHelp:");
    EXPECT_EQ(copied->getCallbackTarget(), &target);
    copied->setCallbackTarget(&other);
    copied->press();
    // The 22 shows that the copy has the identifier of its source.
    EXPECT_EQ(other.actions, (std::vector<std::string>{"showHelp:@22"}));

    // A callback goes first; no selector, or no target, sends nothing.
    gCallbacks = 0;
    push->setCallback(&countCallback, nullptr);
    push->press();
    EXPECT_EQ(gCallbacks, 1);
    // Still the two presses from the start: neither the redirected copy nor the press taken by the
    // callback reached this target.
    EXPECT_EQ(target.actions.size(), 2u);
    QVChannelButton bare(KWString("Bare"), &folder, 23, 0);
    bare.setCallbackSelectorAsString(KWString("x:"), nullptr);
    // This press has a selector but no target; the next has a target but an empty selector.
    bare.press();
    bare.setCallbackSelectorAsString(KWString(), &target);
    bare.press();
    EXPECT_EQ(target.actions.size(), 2u);
}

} // namespace
