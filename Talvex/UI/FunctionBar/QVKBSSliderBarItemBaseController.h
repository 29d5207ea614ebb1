#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>
#include <Talvex/UI/FunctionBar/QVKBSSliderController.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <map>
#include <string>

class QVDocument;
class QVSceneNode;
class QVTextInfoDelegate;

/// Drives one slider item of the function strip: configures the slider from
/// the subclass's settings, follows the document, and turns the slider's
/// value into edits of the selected text through its text-info delegate.
/// A drag is one undo step; intermediate values reach the document at most
/// every QVKBS_MinTimeBetweenUpdates.
class QV_EXPORT QVKBSSliderBarItemBaseController {
public:
    QVKBSSliderBarItemBaseController(std::string shortIdentifier, QVDocument* document, QVKBSSliderBarItem* item);
    virtual ~QVKBSSliderBarItemBaseController();
    QVKBSSliderBarItemBaseController(const QVKBSSliderBarItemBaseController&) = delete;
    QVKBSSliderBarItemBaseController& operator=(const QVKBSSliderBarItemBaseController&) = delete;

    const std::string& shortIdentifier() const { return _shortIdentifier; }
    void setShortIdentifier(std::string sid) { _shortIdentifier = std::move(sid); }
    QVKBSDocumentOwnerController& documentOwnerController() { return _owner; }
    QVKBSSliderController& sliderController() { return _slider; }

    /// "values." followed by the short identifier.
    std::string keyPathForSliderValue() const;
    /// The values mirrored for the items' labels, by key path.
    static std::map<std::string, double>& sharedValues();

    void onKBSSliderBarItem(bool isStarting, bool isDone) { updateDocumentIsStarting(isStarting, isDone); }
    /// The item was shown or hidden; becoming visible refreshes.
    void setVisible(bool visible);
    /// Ends a drag still open (the strip was hidden or the window closed
    /// mid-drag) as done, so that its undo step is closed.
    void endOpenDrag();

    virtual void updateWithNotificationFlags(std::uint32_t flags);
    virtual void updateToCurrentDocumentState();
    void updateDocumentIsStarting(bool isStarting, bool isDone);
    void willChangeChannel(QVSceneNode* node);
    void didChangeChannel(QVSceneNode* node);
    virtual std::uint32_t didChangeChannelAdditionalNotificationFlags() const { return 0; }
    virtual KWString localizedUndoString() const { return KWString(); }

    // Slider settings.
    virtual double sliderWidth() const { return -1; }
    virtual double sliderMinValue() const { return 0; }
    virtual double sliderMaxValue() const { return 100; }
    virtual double sliderIncrementValue() const { return 1; }
    virtual std::string sliderAccessibilityTitle() const { return {}; }
    /// Image short identifier and description of the accessories (empty: none).
    virtual std::pair<std::string, std::string> sliderMinimumValueAccessory() const { return {}; }
    virtual std::pair<std::string, std::string> sliderMaximumValueAccessory() const { return {}; }

protected:
    /// Configures the slider and refreshes; subclasses call it at the end
    /// of their constructor (the settings are virtual).
    void setUp();
    /// The value and enabled state read from the delegate (none: 0, off).
    virtual double valueFromDelegate(QVTextInfoDelegate* delegate, bool& enabled) const;
    /// Writes the value through the delegate.
    virtual void applyValueToDelegate(QVTextInfoDelegate& delegate, double value);
    virtual void willChangeWithDelegate(QVTextInfoDelegate& delegate, const KWString& undo);
    virtual void didChangeWithDelegate(QVTextInfoDelegate& delegate, const KWString& undo, std::uint32_t flags);
    /// The class's throttle time (one per class).
    virtual double& lastUpdateTime() = 0;

private:
    std::string _shortIdentifier;
    QVKBSDocumentOwnerController _owner;
    QVKBSSliderBarItem* _item;
    QVKBSSliderController _slider;
};
