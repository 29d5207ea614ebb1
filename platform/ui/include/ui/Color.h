#pragma once

#include <ui/UiExport.h>

#include <cstdint>

namespace ui {

/// An sRGB colour with straight (not premultiplied) alpha, components 0…1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static constexpr Color white(double w, double a = 1) { return {w, w, w, a}; }
    /// From 8-bit components.
    static constexpr Color bytes(int r, int g, int b, int a = 255) { return {r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    constexpr bool operator==(const Color&) const = default;
};

/// The system's named colours, as a dark interface shows them.
namespace SystemColor {
constexpr Color black() { return Color::rgb(0, 0, 0); }
constexpr Color white() { return Color::rgb(1, 1, 1); }
constexpr Color clear() { return Color::clear(); }
constexpr Color red() { return Color::rgb(1, 0, 0); }
constexpr Color gray() { return Color::white(0.5); }
constexpr Color yellow() { return Color::rgb(1, 1, 0); }
constexpr Color blue() { return Color::rgb(0, 0, 1); }
constexpr Color magenta() { return Color::rgb(1, 0, 1); }
constexpr Color windowBackground() { return Color::white(0.16); }
constexpr Color controlText() { return Color::white(0.88); }
constexpr Color selectedControlText() { return Color::white(1.0); }
constexpr Color disabledControlText() { return Color::white(0.88, 0.4); }
} // namespace SystemColor

} // namespace ui
