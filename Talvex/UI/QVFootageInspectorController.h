#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVObjectInspectorTabs.h>

#include <paneline/QVViewController.h>

#include <memory>

class QVFootage;
class WGPopUpButton;

/// The media tab of one footage item: the media controls (alpha, colour
/// space, pixel aspect, fields, frame rate, vector-media size and background,
/// crop), the objects that use the footage with the replace button, and the
/// file summary. It keeps dependent
/// channels consistent: the alpha format follows the invert switch, the
/// vector-media size and background rows are enabled by their switches, and
/// a vector-media width or height keeps the page's aspect.
class QV_EXPORT QVFootageInspectorController : public QVAutoObjectTabController {
public:
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;
    void aboutToChangeChannel(QVChannelBase* channel) override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    QVFootage* footage() const { return _pFootage; }
    /// The replace button's row (null when the button is hidden).
    QVViewController* replaceRow() const { return _replaceRow; }
    /// The list of the objects that use the footage (null when its folder is
    /// hidden).
    QVViewController* linkedObjectsRow() const { return _linkedObjectsRow; }

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;

private:
    QVPaneEditForwarder _forwarder{*this};
    QVFootage* _pFootage = nullptr;
    QVViewController* _replaceRow = nullptr;
    QVViewController* _linkedObjectsRow = nullptr;
    bool _endConditionCapture = false;
};

/// How a footage item's alpha is read: the enumeration's titles (the alpha
/// types 0 to 3), then, apart, the item that lets the media guess.
class QV_EXPORT QVAlphaTypeController : public QVViewController {
public:
    QVAlphaTypeController(QVChannelBase* channel, YNBuildContext* context);
    ~QVAlphaTypeController() override;

    WGPopUpButton* popUp() const { return _pPopUp.get(); }
    void update() override;
    void enable() override;
    void disable() override;
    /// The pop-up's action.
    void setChannelValue(WGPopUpButton& popUp);

    // Outlets the nib's builder sets.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGPopUpButton> _pPopUp;

private:
    int _titles = 0;
};

/// A row of a channel's label and a value controller of its own.
class QV_EXPORT QVLabeledPairController : public QVViewController {
public:
    QVLabeledPairController(QVChannelBase* channel, YNBuildContext* context, std::unique_ptr<QVViewController> value);
    QVViewController* valueController() const { return _value; }

private:
    QVViewController* _value;
};
