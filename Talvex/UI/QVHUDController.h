#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVProViewModule.h>

#include <cmtime/CMTime.h>
#include <paneline/QVUIObject.h>
#include <ui/Geometry.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class View;
class Window;
}
class QVBehavior;
class QVChannelBase;
class QVChannelFolder;
class QVDocument;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;
class QVViewCtlrRoot;
class QVYtViewCtlrDelegate;
class YNBuildContext;

/// The base of every HUD: the objects it edits (with their identifiers and
/// their scene nodes' revision numbers, to notice them gone or replaced),
/// the panel's title, and the panel's top edge kept when rows are shown or
/// hidden. Controllers are made with make<T>(objects); the auto-built HUDs
/// refuse (null) a list of objects of different types.
class QV_EXPORT QVHUDController : public QVProViewModule, public QVUIObject {
public:
    explicit QVHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVHUDController() override;
    const char* moduleClassName() const override { return "QVHUDController"; }

    /// The controller of class T for the objects, or null when T refuses
    /// them (requiresSameType and allObjectsAreSameType fails).
    template <class T, class... Args>
    static std::unique_ptr<T> make(const std::vector<QVObjectManipulator*>& objects, Args&&... args)
    {
        if (T::requiresSameType() && !allObjectsAreSameType(objects))
            return nullptr;
        if (!T::acceptsObjects(objects))
            return nullptr;
        return std::unique_ptr<T>(new T(objects, std::forward<Args>(args)...));
    }
    static bool requiresSameType() { return false; }
    /// A subclass's own refusal of a list (the base takes every list).
    static bool acceptsObjects(const std::vector<QVObjectManipulator*>& objects)
    {
        (void)objects;
        return true;
    }
    /// Every object has the factory of the one before it (an empty list passes).
    static bool allObjectsAreSameType(const std::vector<QVObjectManipulator*>& objects);

    QVDocument* document() const { return _pDocument; }
    QVScene* scene() const;
    const std::vector<QVObjectManipulator*>& objectList() const { return _pObjects; }
    const std::vector<std::uint32_t>& objectIDs() const { return _pObjectIDs; }

    /// Every stored identifier still names one of the objects, with its
    /// scene node's revision number unchanged (an empty list: yes).
    bool representedObjectsExist() const;
    virtual bool isEmpty() const { return false; }
    virtual std::string title() const;
    /// Called once the view has its final position.
    virtual void updateViewFinalFrame() {}

    /// Bracket a change that shows or hides rows: the view's top edge and
    /// the panel's top edge stay where they were, the panel growing or
    /// shrinking downward by the change of the view's height.
    void willUpdateHideShowState();
    void didUpdateHideShowState();
    /// Before an edit of channel (every row tells it through the HUD's
    /// delegate): the channel reports the edit into the open undo record,
    /// its object is dirtied and the scene's renders are stopped.
    virtual void aboutToChangeChannel(QVChannelBase* channel);
    /// The view, once made, sits in a view of its frame that keeps it
    /// centred when the panel is widened (asked before the view is made).
    void encloseInCenteringView();
    /// The view the controller loaded (inside the centring view when there
    /// is one).
    ui::View* contentOfView() { return _innerView ? _innerView.get() : view().get(); }

    /// While its own view is installed the controller follows the document
    /// window's minimising: the panel goes out and comes back with it.
    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    /// Follows the minimising of documentWindow (none: nothing).
    void observeMinimiseOf(ui::Window* documentWindow);
    void windowMinimized();
    void windowDeminimized();

    /// The revision number of the object's scene node (0 without one).
    static std::uint32_t revisionNumberOf(const QVObjectManipulator* object);

protected:
    std::shared_ptr<ui::View> makeView() override;
    /// The view the controller shows (its loadView).
    virtual std::shared_ptr<ui::View> loadView();

    QVDocument* _pDocument = nullptr;
    std::vector<QVObjectManipulator*> _pObjects;
    std::vector<std::uint32_t> _pObjectIDs;
    std::vector<std::uint32_t> _pMagicNumbers;
    ui::Rect _prevViewFrame;
    bool _viewLoaded = false;
    bool _enclose = false;
    std::shared_ptr<ui::View> _innerView;

private:
    void stopObservingMinimise();
    std::uint64_t _miniaturizeToken = 0;
    std::uint64_t _deminiaturizeToken = 0;
};

/// A HUD built by the inspector kit from the object's root folder in its HUD
/// form: label and parameter columns of at least 90 and 188 points, values
/// refreshed after an evaluation of the channels on the render queue.
class QV_EXPORT QVAutoHUDController : public QVHUDController {
public:
    static constexpr double kLabelWidth = 90;
    static constexpr double kParamWidth = 188;

    explicit QVAutoHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVAutoHUDController() override;
    const char* moduleClassName() const override { return "QVAutoHUDController"; }
    static bool requiresSameType() { return true; }

    /// The folder of object the HUD shows (null here).
    virtual QVChannelBase* getRootChan(QVObjectManipulator* object);
    virtual void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                                       YNBuildContext& context);
    static double defaultLabelWidth() { return kLabelWidth; }
    static double defaultParamWidth() { return kParamWidth; }

    void notify(std::uint32_t flags) override;
    void evaluateChannels(QVScene* scene, const CMTime& time, bool wait);
    void updateViewFinalFrame() override;

    QVViewCtlrRoot* viewController() const { return _pViewController.get(); }
    /// How many times the rows were updated after an evaluation (or at once).
    int evaluationUpdateCount() const { return _evaluationUpdates; }
    /// The label and parameter column widths the view was laid out with.
    double labelColumnWidth() const { return _labelWidth; }
    double paramColumnWidth() const { return _paramWidth; }

    struct Client;

protected:
    std::shared_ptr<ui::View> loadView() override;
    /// The root controller loadView builds the rows into: a root for the
    /// first object's root channel (getRootChan) here.
    virtual std::unique_ptr<QVViewCtlrRoot> makeRootController(YNBuildContext* context);
    void evalCompletion();
    void evalCancelation();

    std::unique_ptr<QVYtViewCtlrDelegate> _pViewCtlrDelegate;
    std::unique_ptr<YNBuildContext> _context;
    std::unique_ptr<QVViewCtlrRoot> _pViewController;
    std::shared_ptr<Client> _client;
    double _labelWidth = 0;
    double _paramWidth = 0;
    int _evaluationUpdates = 0;
    bool _forwardToRows = false;

private:
    void updateRows();
};

/// The HUD of scene nodes: their root folders.
class QV_EXPORT QVAutoSceneNodeHUDController : public QVAutoHUDController {
public:
    using QVAutoHUDController::QVAutoHUDController;
    QVChannelBase* getRootChan(QVObjectManipulator* object) override;
};

/// The HUD of filters: their root channels, rows hidden as the channels say.
class QV_EXPORT QVAutoEffectHUDController : public QVAutoHUDController {
public:
    using QVAutoHUDController::QVAutoHUDController;
    QVChannelBase* getRootChan(QVObjectManipulator* object) override;

protected:
    std::shared_ptr<ui::View> loadView() override;
};

/// The HUD of behaviours: their root channels; a behaviour that hides or
/// shows channels rebuilds the hidden flags when one of its channels that
/// rebuild the interface changed.
class QV_EXPORT QVAutoBehaviorHUDController : public QVAutoHUDController {
public:
    explicit QVAutoBehaviorHUDController(const std::vector<QVObjectManipulator*>& objects);
    QVChannelBase* getRootChan(QVObjectManipulator* object) override;
    void notify(std::uint32_t flags) override;
    const std::vector<QVBehavior*>& getBehaviorList() const { return _pBehaviorList; }
    /// Called after the hidden flags were updated (nothing here).
    virtual void didUpdateHiddenFlags() {}

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    std::vector<QVBehavior*> _pBehaviorList;
};

/// "Nothing selected": an empty view of 240 × 20 points.
class QV_EXPORT QVEmptyHUDController : public QVHUDController {
public:
    explicit QVEmptyHUDController(const std::vector<QVObjectManipulator*>& objects = {});
    bool isEmpty() const override { return true; }
    std::string title() const override;

protected:
    std::shared_ptr<ui::View> loadView() override;
};

/// "Nothing in common": an empty view of 240 × 20 points.
class QV_EXPORT QVEmptyMultiHUDController : public QVEmptyHUDController {
public:
    using QVEmptyHUDController::QVEmptyHUDController;
    std::string title() const override;
};

/// The base of the HUDs that show a drawing tool's options (the tool is not
/// kept); its view is its subclass's contentView.
class QV_EXPORT QVToolOptionsHUDCtlr : public QVHUDController {
public:
    explicit QVToolOptionsHUDCtlr(void* tool = nullptr);
    /// The controller made for a list of objects (by its interface
    /// component): it edits nothing of theirs and shows no options.
    explicit QVToolOptionsHUDCtlr(const std::vector<QVObjectManipulator*>& objects);
    virtual void setOSC(void* tool) { (void)tool; }
    virtual std::shared_ptr<ui::View> contentView() { return nullptr; }
    std::string title() const override { return ""; }

protected:
    std::shared_ptr<ui::View> loadView() override { return contentView(); }
};
