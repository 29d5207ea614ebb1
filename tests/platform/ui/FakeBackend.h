/*
 * Lets tests run windows without a window system: the back-end gives a window a peer whose setters
 * either do nothing or keep the last value they were given, and a test casts the window's peer()
 * back to FakePeer to read those fields.
 */
#pragma once

// A back-end with no drawing: it records what the windows ask of it.

#include <ui/Backend.h>

namespace uitest {

struct FakePeer final : ui::WindowPeer {
    void setFrame(const ui::Rect&) override {}
    void setTitle(const std::string&) override {}
    void show() override {}
    void hide() override {}
    // Areas add up; nothing here empties dirty.
    void invalidate(const ui::Rect& r) override { dirty = dirty.united(r); }
    void displayNow(const ui::Rect&) override { ++displays; }
    double backingScale() const override { return scale; }
    void setMenuBar(ui::Menu* menu) override { bar = menu; }
    void setSheetParent(ui::WindowPeer* parent) override { sheetParent = parent; }
    ui::WindowPeer* sheetParent = nullptr;
    ui::Rect dirty;
    ui::Menu* bar = nullptr;
    int displays = 0;
    double scale = 1;
};

struct FakeBackend final : ui::Backend {
    std::unique_ptr<ui::WindowPeer> makeWindowPeer(ui::Window&) override
    {
        auto p = std::make_unique<FakePeer>();
        // Copied when the peer is made: a later change of the back-end's scale leaves earlier
        // peers as they were.
        p->scale = scale;
        return p;
    }
    std::unique_ptr<ui::GLViewPeer> makeGLViewPeer(ui::GLView&) override { return nullptr; }
    std::vector<ui::Screen> screens() const override { return screenList; }
    void setCursor(const std::string&) override {}
    ui::Point pointerLocation() const override { return pointer; }
    std::string name() const override { return "fake"; }
    double scale = 1;
    /// None unless a test sets them; the pointer at (0, 0).
    std::vector<ui::Screen> screenList;
    ui::Point pointer;
};

} // namespace uitest
