#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/View.h>

#include <map>
#include <memory>
#include <string>

class QVAudioNodeWrapper;

/// The view of one item of the audio list: the row's enable box, name,
/// level (in dB) and balance, the mute, solo, link and lock buttons and the
/// output bus, each showing the row's value; a click on the enable box or on
/// one of the four buttons flips that value through the row (one undo step).
/// It observes its row and redraws when a value may have changed.
///
/// Selected, it is filled with sRGB (56, 64, 129) while the application is
/// active and grey 80 while it is not; else the window background. A drop
/// placeholder row (class 2) hides the view.
class QV_EXPORT QVAudioListPrototypeView : public ui::View {
public:
    /// Item heights of a track and of the master.
    static constexpr double kItemHeight = 44.0;

    explicit QVAudioListPrototypeView(const ui::Rect& frame = ui::Rect(), bool master = false);
    ~QVAudioListPrototypeView() override;

    const std::shared_ptr<QVAudioNodeWrapper>& representedObject() const { return _representedObject; }
    /// Ignored when equal; observes the new row and stops observing the old.
    void setRepresentedObject(std::shared_ptr<QVAudioNodeWrapper> row);
    bool isSelected() const { return _selected; }
    /// Redisplays when the value changes.
    void setSelected(bool selected);
    /// Whether the selection shows in the active colour.
    static void setApplicationActive(bool active);
    static bool applicationActive();

    /// How often the view heard of a change of each key (what its controls
    /// would refresh).
    int refreshCount(const std::string& key) const;

    /// The item's clickable controls.
    enum class Control { none, enable, mute, solo, link, lock };
    /// Where the control is drawn (view coordinates; empty for none and,
    /// on the master, for solo).
    ui::Rect rectOfControl(Control control) const;
    /// The control at p (view coordinates), or none.
    Control controlAtPoint(ui::Point p) const;
    /// A click at p: a control there flips its value through the row;
    /// false when there is none (the click selects the item instead).
    bool clickAtPoint(ui::Point p);

    /// Clicks reach the item's collection view, which hands clicks on the
    /// controls back to clickAtPoint.
    ui::View* hitTest(ui::Point p) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    bool isOpaque() const override { return true; }

private:
    void stopObserving();

    std::shared_ptr<QVAudioNodeWrapper> _representedObject;
    int _observerToken = 0;
    bool _selected = false;
    bool _master = false;
    std::map<std::string, int> _refreshes;
};
