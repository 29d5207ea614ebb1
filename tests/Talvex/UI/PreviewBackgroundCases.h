#pragma once

// The preview background preferences as a list's Preview cell takes them:
// the checkerboard exactly while the mode is 0, the colour in every mode,
// read again only when the list is told (by update or by notification 0x20).

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVInspectorCells.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <functional>

namespace previewbackgroundtest {

/// `tell(true)` updates the list, `tell(false)` sends it notification 0x20.
inline void expectThePreferencesReachTheCell(QVFramedImageCell& cell, const std::function<void(bool byUpdate)>& tell)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const auto srgb = KWColorSpaceCache::getColorSpaceByID(0);
    struct Case {
        unsigned int mode;
        float red, green, blue;
        bool byUpdate; // else by notification 0x20
        bool pattern;
    } cases[] = {
        {QVPreferenceManager::kQVPreviewBackgroundColor, 1, 0, 0, false, false},
        {QVPreferenceManager::kQVPreviewBackgroundDefault, 0, 0, 1, true, true},
        {QVPreferenceManager::kQVPreviewBackgroundCheckerboard, 0, 1, 0, false, false},
        {QVPreferenceManager::kQVPreviewBackgroundDefault, 0.25f, 0.5f, 0.75f, false, true},
        {7, 1, 1, 0, true, false}, // any value other than 0: the colour
        {QVPreferenceManager::kQVPreviewBackgroundColor, 0.5f, 0.5f, 0.5f, true, false},
    };
    for (const Case& c : cases) {
        const bool before = cell.fillsWithPattern();
        const ui::Color colourBefore = cell.backgroundColor();
        prefs->setPreviewBackgroundMode(static_cast<QVPreferenceManager::QVPreviewBackgroundMode>(c.mode));
        prefs->setPreviewBackgroundColor(KWColor(c.red, c.green, c.blue, 1.0f, srgb));
        EXPECT_EQ(cell.fillsWithPattern(), before) << "not before the list hears of it, mode " << c.mode;
        EXPECT_EQ(cell.backgroundColor(), colourBefore) << "mode " << c.mode;
        tell(c.byUpdate);
        EXPECT_EQ(cell.fillsWithPattern(), c.pattern) << "mode " << c.mode;
        const ui::Color got = cell.backgroundColor();
        EXPECT_NEAR(got.red, c.red, 1e-6) << "mode " << c.mode;
        EXPECT_NEAR(got.green, c.green, 1e-6) << "mode " << c.mode;
        EXPECT_NEAR(got.blue, c.blue, 1e-6) << "mode " << c.mode;
        EXPECT_EQ(got.alpha, 1.0) << "mode " << c.mode;
    }
}

} // namespace previewbackgroundtest
