#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <functional>
#include <string>

class QVDocument;
class QVSceneNode;

/// The base of the controllers behind the function strip's items: binds
/// the controller to the document, sends item commands through the
/// responder chain, dismisses the pop-up panel that holds it, and gives
/// document changes and channel edits their hooks.
class QV_EXPORT QVKBSAbstractBaseViewController {
public:
    explicit QVKBSAbstractBaseViewController(QVDocument* document);
    virtual ~QVKBSAbstractBaseViewController();
    QVKBSAbstractBaseViewController(const QVKBSAbstractBaseViewController&) = delete;
    QVKBSAbstractBaseViewController& operator=(const QVKBSAbstractBaseViewController&) = delete;

    QVKBSDocumentOwnerController& documentOwnerController() { return _owner; }
    QVDocument* document() const { return _owner.getDocument(); }
    /// Closes the pop-up panel holding the controller (set by the strip).
    std::function<void()> popoverDismiss;
    void dismiss();
    /// Sends the model's command of a short identifier.
    bool callSelectorWithShortIdentifier(const std::string& shortIdentifier);
    /// The item's panel is about to show.
    virtual void viewWillAppear() {}

    virtual void updateWithNotificationFlags(std::uint32_t) {}
    virtual void willChangeChannel(QVSceneNode*) {}
    virtual void didChangeChannel(QVSceneNode*) {}
    virtual std::uint32_t didChangeChannelAdditionalNotificationFlags() const { return 0; }
    virtual KWString localizedUndoString() const { return KWString(); }

private:
    QVKBSDocumentOwnerController _owner;
};
