#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <ui/View.h>

#include <functional>
#include <memory>
#include <string>

class QVTimecodeFormatter;

/// The timeline's current-frame field: the current time's frame count shown
/// through a timecode formatter of scene times (frames, timecode or seconds
/// as the user's time display says), kept by the timing coordinator.
class QV_EXPORT QVCurrentFrameField : public ui::View, public QVTimingFrameField {
public:
    QVCurrentFrameField();
    ~QVCurrentFrameField() override;

    double doubleValue() const override { return _value; }
    /// Held to the minimum and maximum.
    void setDoubleValue(double value) override;
    double minimumValue() const { return _minimum; }
    void setMinimumValue(double value);
    double maximumValue() const { return _maximum; }
    void setMaximumValue(double value) override;
    void setAction(std::function<void()> action) override { _action = std::move(action); }
    /// Runs the action (as a committed entry does).
    void sendAction();
    QVTimecodeFormatter* timecodeFormatter() const override { return _formatter.get(); }
    /// The text the field shows (the text being typed while editing).
    std::string stringValue() const;

    // --- Typing a frame -----------------------------------------------------------------------
    /// A press makes the field the window's first responder; a typed time
    /// (digits, signs, timecode separators) then makes a new entry
    /// (Backspace takes a character back), Return or Enter commits it and
    /// Escape drops it. Other keys go on to the next responder while no
    /// entry is under way.
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    /// Leaving the field drops an entry that was not committed.
    bool resignFirstResponder() override;
    /// Starts an entry with the characters typed so far (another view hands
    /// its typed digits over so).
    void startEditing(const std::string& typed);
    bool isEditing() const { return _editing; }
    const std::string& editText() const { return _editText; }
    /// Commits a typed entry: read through the formatter (a signed entry
    /// counts from the current frame), held to the limits, then the action
    /// runs. Nothing happens for an empty text.
    void typeText(const std::string& text);

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::unique_ptr<QVTimecodeFormatter> _formatter;
    std::function<void()> _action;
    double _value = 0;
    double _minimum = 0;
    double _maximum = 1e300;
    bool _editing = false;
    std::string _editText;
};
