// The kit's smaller controls: the combo box's items, the text view's change
// veto, the scrubbed number formatter's bounds and suffix, and the
// backing-scale observer that hears a window change scale until removed.

#include <widgetry/WGControls.h>

#include <ui/Application.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>

#include "../../FakeBackend.h"

#include <gtest/gtest.h>

#include <string>

namespace wgcontrols_test {

TEST(WGControls, TheComboBoxTheTextViewAndTheFormatter)
{
    WGComboBox combo;
    combo.addItemWithObjectValue("Low");
    combo.addItemWithObjectValue("High");
    int actions = 0;
    combo.setAction([&](WGTextField&) { ++actions; });
    combo.selectItemAtIndex(1);
    EXPECT_EQ(combo.stringValue(), "High");
    EXPECT_EQ(combo.indexOfSelectedItem(), 1);
    EXPECT_EQ(actions, 1);
    combo.selectItemAtIndex(5);
    EXPECT_EQ(combo.stringValue(), "High") << "outside the list: nothing";

    WGTextView text;
    text.setString("ab");
    int changes = 0;
    text.shouldChangeText = [](const std::string& replacement) { return replacement != "!"; };
    text.didChangeText = [&] { ++changes; };
    EXPECT_TRUE(text.insertText("c"));
    EXPECT_FALSE(text.insertText("!")) << "refused";
    text.setSelectedRange(0, 1);
    EXPECT_TRUE(text.insertText("X"));
    EXPECT_EQ(text.string(), "Xbc");
    EXPECT_EQ(changes, 2);
    text.setEditable(false);
    EXPECT_FALSE(text.insertText("y"));

    WGScrubbableNumberFormatter mm(1, " mm");
    mm.setMinimum(0);
    mm.setMaximum(100);
    EXPECT_EQ(mm.stringForValue(49.96), "50.0 mm");
    double value = 0;
    EXPECT_TRUE(mm.valueForString("12.5 mm", value));
    EXPECT_DOUBLE_EQ(value, 12.5);
    EXPECT_TRUE(mm.valueForString("250", value));
    EXPECT_DOUBLE_EQ(value, 100) << "bounded";
    EXPECT_FALSE(mm.valueForString("twelve", value));
    EXPECT_FALSE(mm.valueForString("nan", value));
    EXPECT_DOUBLE_EQ(mm.scrubbed(99, 20, 0.5), 100);
}

TEST(WGControls, TheBackingObserverHearsAScaleChangeUntilRemoved)
{
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application app(backend, loop);
    ui::Window window(app, ui::Rect(0, 0, 100, 100));
    int heard = 0;
    const std::uint64_t token = WGAddWindowDidChangeBackingPropertiesObserver(&window, [&](ui::Window&) { ++heard; });
    WGWindowBackingPropertiesMayHaveChanged(window);
    EXPECT_EQ(heard, 0) << "the same scale";
    static_cast<uitest::FakePeer*>(window.peer())->scale = 2;
    WGWindowBackingPropertiesMayHaveChanged(window);
    EXPECT_EQ(heard, 1);
    EXPECT_DOUBLE_EQ(WGWindowBackingScaleFactor(&window), 2);
    WGRemoveWindowDidChangeBackingPropertiesObserver(token);
    static_cast<uitest::FakePeer*>(window.peer())->scale = 1;
    WGWindowBackingPropertiesMayHaveChanged(window);
    EXPECT_EQ(heard, 1) << "removed";
}

} // namespace wgcontrols_test
