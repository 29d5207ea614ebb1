#pragma once

// The interface layer's accessibility tree published to the toolkit's
// accessibility (and through it to the desktop's service): each window
// widget answers with its content view, and every element below stands
// for itself.

class QPoint;
class QWidget;

namespace ui {
class Window;
}

namespace ui::qt {

/// Installs the factory that gives window widgets their interface.
void installAccessibilityBridge();

// Of QtBackend.cpp: the interface window a window widget shows (null for
// any other widget), and where its content's top-left corner is on the screen.
Window* windowOfWidget(QWidget* widget);
QPoint contentOriginOnScreen(QWidget* widget);

} // namespace ui::qt
