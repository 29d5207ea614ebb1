#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>

#include <cstddef>
#include <string>
#include <vector>

/// A status text of the canvas's info bar with coloured stretches: the
/// whole text and, over it, runs of UTF-8 bytes (each starting and ending
/// on a character) in a colour of their own. A later run wins where runs
/// overlap.
struct QV_EXPORT QVInfoBarStatusText {
    struct Run {
        std::size_t start = 0;
        std::size_t length = 0;
        ui::Color color;
        bool operator==(const Run&) const = default;
    };

    std::string text;
    std::vector<Run> runs;

    QVInfoBarStatusText() = default;
    explicit QVInfoBarStatusText(std::string t) : text(std::move(t)) {}

    /// The bytes [start, start + length) in color (clipped to the text).
    void setColor(std::size_t start, std::size_t length, const ui::Color& color);
    /// The whole text.
    void setColor(const ui::Color& color) { setColor(0, text.size(), color); }
    /// The first occurrence of needle at or after from; NO when none.
    bool setColorOfFirst(const std::string& needle, const ui::Color& color, std::size_t from = 0);
    /// The last n characters (UTF-8 sequences, not bytes).
    void setColorOfLastCharacters(std::size_t n, const ui::Color& color);
    /// The colour of the character at byte i: the last run over it, or none.
    const ui::Color* colorAt(std::size_t i) const;

    bool operator==(const QVInfoBarStatusText&) const = default;
};
