#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

class QVChannelBase;
class QVViewController;

/// What the material controls of a text style ask of the text inspector
/// that holds them: re-association of the edited styles around a material
/// change, and rebuilds. A controller finds its inspector by walking up its
/// parents to the first that answers this protocol (find).
class TXUI_EXPORT TXMaterialControllerDelegate {
public:
    virtual ~TXMaterialControllerDelegate();

    virtual void willChangeMaterial() = 0;
    /// Optional: the channel about to change; the plain form by default.
    virtual void willChangeMaterial(QVChannelBase*) { willChangeMaterial(); }
    /// full: the inspector is rebuilt afterwards.
    virtual void didChangeMaterial(bool full) = 0;
    virtual void update() = 0;
    virtual void rebuildInspector() = 0;
    virtual void setInhibitUpdates(bool inhibit) = 0;
    virtual bool isInhibitingUpdates() = 0;
    virtual void reassociateAllStyles() = 0;
    virtual void didCreateNewMaterialLayerControllers() = 0;

    /// The first of controller and its parents that answers the protocol.
    static TXMaterialControllerDelegate* find(QVViewController* controller);
};
