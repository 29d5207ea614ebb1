#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewControllerGroup.h>

#include <memory>
#include <vector>

/// The root of a controller tree (an inspector pane, a HUD): it holds the
/// tree's rows in its view and finishes the build.
class PN_EXPORT QVViewCtlrRoot : public QVViewControllerGroup {
public:
    /// Hears of every edit a row of the tree made (the HUDs whose rows
    /// enable, hide or drive each other).
    class PN_EXPORT Supervisor {
    public:
        virtual ~Supervisor();
        /// channel changed at time through a row of group.
        virtual void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                                    std::uint32_t qualifiers) = 0;
        /// channel is about to change through a row of group: after the
        /// row opened its capture, before any channel is set (the rows'
        /// channels may still be re-pointed here). Nothing by default.
        virtual void aboutToChangeChannel(QVChannelBase* channel, QVViewControllerGroup* group);
    };

    /// A change of a view the root animates (or applies at once).
    struct Animation {
        ui::View* view = nullptr;
        bool fadeOut = false;
        bool fadeIn = false;
    };

    /// With view null the root makes its own (a YNRootView).
    QVViewCtlrRoot(std::shared_ptr<ui::View> view, YNBuildContext* context);
    ~QVViewCtlrRoot() override;

    /// After the rows are built: the columns laid out, rows hidden as their
    /// channels say, enabled as they may be, and every row showing the model.
    virtual void didBuildUI();
    bool isAnimationEnabled() const { return _animate; }
    void setAnimationEnabled(bool on) { _animate = on; }
    /// Whether the tree answers the user as it changes (yes unless turned
    /// off): a root that is not interactive records no animations, so the
    /// rows a build inserts or hides take their places at once. Builders
    /// turn it off around structural changes and put it back.
    bool isInteractive() const { return _interactive; }
    void setIsInteractive(bool on) { _interactive = on; }
    /// Records a view animation (none while the root is not interactive);
    /// without animation it takes effect at once.
    void addAnimation(const Animation& animation);
    const std::vector<Animation>& animations() const { return _animations; }

    /// The edit menu's Delete: the first row the click selection selected
    /// (clickSelectedControllers) deletes what it stands for; nothing when
    /// no row is selected so.
    void deleteThisHelper() override;

    /// The supervisor (not owned; null: none).
    void setSupervisor(Supervisor* supervisor) { _supervisor = supervisor; }
    Supervisor* supervisor() const { return _supervisor; }

private:
    Supervisor* _supervisor = nullptr;
    bool _animate = false;
    bool _interactive = true;
    std::vector<Animation> _animations;
};
