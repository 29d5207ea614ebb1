// The kit's smaller controls: the combo box's items, the text view's change
// veto, the scrubbed number formatter's bounds and suffix, and the
// backing-scale observer that hears a window change scale until removed.

#include <widgetry/WGBox.h>
#include <widgetry/WGControls.h>

#include <ui/Application.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>

#include "../../FakeBackend.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // A view's sizes in backing pixels follow its window's scale, and back.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    EXPECT_EQ(WGViewConvertSizeToBacking(view.get(), ui::Size{3, 1.5}), (ui::Size{3, 1.5})) << "in no window";
    window.contentView()->addSubview(view);
    EXPECT_EQ(WGViewConvertSizeToBacking(view.get(), ui::Size{3, 1.5}), (ui::Size{6, 3}));
    EXPECT_EQ(WGViewConvertSizeFromBacking(view.get(), WGViewConvertSizeToBacking(view.get(), ui::Size{7, 1})),
              (ui::Size{7, 1}));
    EXPECT_EQ(WGViewConvertSizeToBacking(nullptr, ui::Size{1, 1}), (ui::Size{1, 1}));
    WGRemoveWindowDidChangeBackingPropertiesObserver(token);
    static_cast<uitest::FakePeer*>(window.peer())->scale = 1;
    WGWindowBackingPropertiesMayHaveChanged(window);
    EXPECT_EQ(heard, 1) << "removed";
}

} // namespace wgcontrols_test

TEST(WGControls, ABoxFillsItsBorderInsideItsBoundsSoAOnePointBoxIsALine)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    const ui::Color red = ui::Color::rgb(1, 0, 0);
    const ui::Color blue = ui::Color::rgb(0, 0, 1);
    struct Case {
        const char* what;
        int boxType, borderType;
        ui::Size size;
        bool filled;
        std::vector<ui::Rect> lines; // the border colour's fills
    };
    const Case cases[] = {
        {"a custom line box one point wide: one line", WGBox::kBoxCustom, WGBox::kLineBorder, {1, 20}, false,
         {ui::Rect(0, 0, 1, 20)}},
        {"a custom line box: four edges inside", WGBox::kBoxCustom, WGBox::kLineBorder, {10, 6}, true,
         {ui::Rect(0, 0, 1, 6), ui::Rect(9, 0, 1, 6), ui::Rect(1, 0, 8, 1), ui::Rect(1, 5, 8, 1)}},
        {"one point high: the top edge and nothing below", WGBox::kBoxCustom, WGBox::kLineBorder, {10, 1}, false,
         {ui::Rect(0, 0, 1, 1), ui::Rect(9, 0, 1, 1), ui::Rect(1, 0, 8, 1)}},
        {"no border: only the fill", WGBox::kBoxCustom, WGBox::kNoBorder, {10, 6}, true, {}},
        {"a separator: a line along its longer side", WGBox::kBoxSeparator, WGBox::kLineBorder, {30, 5}, false,
         {ui::Rect(0, 2, 30, 1)}},
        {"an upright separator", WGBox::kBoxSeparator, WGBox::kLineBorder, {3, 30}, false, {ui::Rect(1, 0, 1, 30)}},
        {"a primary box: its border, no fill", WGBox::kBoxPrimary, WGBox::kLineBorder, {4, 4}, false,
         {ui::Rect(0, 0, 1, 4), ui::Rect(3, 0, 1, 4), ui::Rect(1, 0, 2, 1), ui::Rect(1, 3, 2, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WGBox box(ui::Rect(5, 5, c.size.width, c.size.height));
        box.setBoxType(c.boxType);
        box.setBorderType(c.borderType);
        box.setBorderColor(red);
        box.setFillColor(c.filled ? blue : ui::Color::white(0, 0));
        plexa::test::RecordingPainter painter;
        box.draw(painter, box.bounds());
        std::vector<ui::Rect> lines;
        int fills = 0;
        for (const Mark& m : painter.marks) {
            ASSERT_EQ(m.kind, Mark::fill);
            if (m.color == red)
                lines.push_back(m.bounds);
            else if (m.color == blue && m.bounds == box.bounds())
                ++fills;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(fills, c.filled ? 1 : 0);
    }
    // A box without area draws nothing.
    WGBox empty(ui::Rect(0, 0, 0, 10));
    plexa::test::RecordingPainter painter;
    empty.draw(painter, empty.bounds());
    EXPECT_TRUE(painter.marks.empty());
}
