#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanFolderController.h>

#include <cstdint>
#include <memory>
#include <string>

class QVChanObjectManipRef;
class QVObjectManipulator;

/// The folder of an image well (a source picture, the frame shown and the
/// hold-frame switch): the frame rows are shown only while the chosen source
/// is footage of more than one frame, or an image layer showing such
/// footage.
class QV_EXPORT QVChannelImageWithOptionsBaseController : public QVChanFolderController {
public:
    QVChannelImageWithOptionsBaseController(QVChannelBase* channel, YNBuildContext* context);

    bool isKindOfClass(const std::string& name) const override;
    /// The group of the well's sub-channel rows (the second controller), or
    /// null.
    QVViewController* containingGroup() const;
    /// Rows 0, 1 and 2 of the containing group, or null.
    QVViewController* imageController() const;
    QVViewController* frameController() const;
    QVViewController* holdFrameController() const;
    /// Hides the frame rows unless the source has several frames.
    void showHideFrameControllers();
    /// The base's, then the frame rows follow the source.
    void notify(std::uint32_t flags) override;

private:
    QVViewController* groupRow(std::size_t index) const;
};

/// Whether the frame rows suit the reference's object: footage of more than
/// one frame, or an image element whose footage has more than one.
QV_EXPORT bool ShowFrameControllersForObjectManipRef(QVChanObjectManipRef* reference);

/// The row of an image well: in a heads-up display a moveable-picture well
/// of its picture, elsewhere the folder of its sub-channels. It never stays
/// itself: make answers the row that suits the context.
class QV_EXPORT QVChanImageWithOptionsCtlr {
public:
    static std::unique_ptr<QVViewController> make(QVChannelBase* channel, YNBuildContext* context);
};

/// The row of an object's root folder; it gives the object.
class QV_EXPORT QVChanObjectRootController : public QVChanFolderController {
public:
    QVChanObjectRootController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    /// The object owning the root folder (null without one).
    QVObjectManipulator* objectManipulator() const;
};
