#pragma once

// The frames of a chooser's labelled row at a narrow inspector width: the
// label in the label column and the chooser beside it in the value column,
// the chooser's controls inside its bounds, and the path its field draws
// shortened to fit the field, never cut.

#include "support/RecordingPainter.h"

#include <Talvex/UI/QVChooseChanController.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVLabeledParamController.h>

#include <ui/View.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <string>

namespace bhchooserrow {

/// The inspector's narrow column widths the rows are laid out for.
constexpr double kNarrowLabelWidth = 90;
constexpr double kNarrowParamWidth = 110;

inline ui::Rect inWindow(const ui::View& v) { return v.convertRectToWindow(v.bounds()); }

inline bool within(const ui::Rect& inner, const ui::Rect& outer)
{
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

/// The first chooser at or below `c`, depth first.
inline QVChooseChanController* firstChooserIn(QVViewController& c)
{
    if (auto* chooser = dynamic_cast<QVChooseChanController*>(&c))
        return chooser;
    for (const auto& child : c.controllers())
        if (QVChooseChanController* found = firstChooserIn(*child))
            return found;
    return nullptr;
}

/// Lays `page` out at the narrow widths and checks the row of `chooser`;
/// `path` is the text its field holds (empty for a chooser without one).
inline void expectChooserBesideItsLabel(QVViewController& page, QVChooseChanController& chooser,
                                        const std::string& path, const std::string& what)
{
    page.resizeColumnsLabelWidth(kNarrowLabelWidth, kNarrowParamWidth);
    auto* row = dynamic_cast<QVLabeledParamController*>(chooser.parentController());
    ASSERT_NE(row, nullptr) << what << ": the chooser stands in a labelled row";
    ASSERT_NE(row->labelController(), nullptr) << what;
    ASSERT_NE(row->view(), nullptr);
    ASSERT_NE(chooser.view(), nullptr);
    const ui::Rect r = inWindow(*row->view());
    const ui::Rect l = inWindow(*row->labelController()->view());
    const ui::Rect c = inWindow(*chooser.view());
    EXPECT_FALSE(row->labelController()->customLabelString().empty()) << what;
    EXPECT_DOUBLE_EQ(l.minX(), r.minX()) << what << ": the label starts the row";
    EXPECT_LE(l.maxX(), r.minX() + kNarrowLabelWidth) << what << ": the label keeps to its column";
    EXPECT_GE(c.minX(), l.maxX()) << what << ": the chooser is right of the label";
    EXPECT_LT(c.minY(), l.maxY()) << what << ": side by side, not below";
    EXPECT_LT(l.minY(), c.maxY()) << what << ": side by side, not above";
    EXPECT_TRUE(within(c, r)) << what << ": the chooser inside its row";
    ASSERT_NE(chooser.popUp(), nullptr);
    const ui::Rect p = inWindow(*chooser.popUp());
    EXPECT_TRUE(within(p, c)) << what << ": the pop-up inside the chooser";
    EXPECT_GT(p.width(), 0) << what;
    WGTextField* field = chooser.pathField();
    if (path.empty()) {
        EXPECT_EQ(field, nullptr) << what;
        return;
    }
    ASSERT_NE(field, nullptr) << what;
    EXPECT_EQ(field->stringValue(), path) << what << ": the field holds the whole path";
    const ui::Rect f = inWindow(*field);
    EXPECT_TRUE(within(f, c)) << what << ": the field inside the chooser";
    EXPECT_LE(f.maxX(), p.minX()) << what << ": the field left of the pop-up";
    plexa::test::RecordingPainter painter;
    field->draw(painter, field->bounds());
    int texts = 0;
    for (const auto& mark : painter.marks) {
        if (mark.kind != plexa::test::RecordingPainter::Mark::text)
            continue;
        ++texts;
        EXPECT_LE(painter.measureText(mark.characters, {}).width, mark.bounds.width())
            << what << ": \"" << mark.characters << "\" fits its box";
        EXPECT_TRUE(within(mark.bounds, field->bounds())) << what;
        EXPECT_NE(mark.characters.find("\xE2\x80\xA6"), std::string::npos) << what << ": shortened";
        EXPECT_EQ(mark.characters.back(), path.back()) << what << ": the path's end stays in sight";
        EXPECT_EQ(mark.characters.front(), path.front()) << what << ": and its start";
    }
    EXPECT_EQ(texts, 1) << what;
}

} // namespace bhchooserrow
