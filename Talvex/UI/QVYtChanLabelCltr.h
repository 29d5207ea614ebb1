#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVKitViews.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

class WGImageView;

/// The label text of the application's rows.
class QV_EXPORT QVYtLabelText : public QVLabelText {
public:
    using QVLabelText::QVLabelText;
    /// The class of the animation-status cell such a row shows:
    /// QVYtAnimStatusCell.
    static const std::type_info& animStatusClass();
};

/// The label of one channel, with the rasterisation badge (a parameter
/// that forces its group to be rasterised) at the right end of the label.
class QV_EXPORT QVYtChanLabelCltr : public QVChanLabelController {
public:
    QVYtChanLabelCltr(QVChannelBase* channel, YNBuildContext* context);
    ~QVYtChanLabelCltr() override;

    WGImageView* badge() const { return _pPrecompBadge.get(); }
    /// The kit's update, then the badge shown or hidden.
    void update() override;
    /// The kit's layout of the text for the label column, then the label's
    /// own view takes the width of the box the kit encloses it in, the badge
    /// keeps to its right edge and a shown badge still ends the label text.
    void fitLabelText(double labelWidth) override;
    /// A new badge: the image "M_Inspector_RasterizedIndicator" at (116, 0),
    /// as large as the image, centred, hidden.
    static std::shared_ptr<WGImageView> newPrecompBadge();

private:
    std::shared_ptr<WGImageView> _pPrecompBadge;
};

/// The label of a folder, with the badge when the subclass says so, and
/// the edit menu's commands acting on the object behind the folder.
class QV_EXPORT QVYtFolderLabelCtlr : public QVFolderLabelController {
public:
    /// In a HUD, or for a folder with nothing to show that is neither an
    /// object's root nor marked 0x800000, a plain channel label instead.
    static std::unique_ptr<QVChanLabelController> make(QVChannelBase* channel, YNBuildContext* context);
    QVYtFolderLabelCtlr(QVChannelBase* channel, YNBuildContext* context);
    /// The kit's folder label with or without the disclosure triangle and
    /// the enable box.
    QVYtFolderLabelCtlr(QVChannelBase* channel, YNBuildContext* context, bool hasDisclosureButton,
                        bool hideEnableButton);
    ~QVYtFolderLabelCtlr() override;

    WGImageView* badge() const { return _pPrecompBadge.get(); }
    void setName(const KWString& name, bool hasEnableButton, YNBuildContext* context) override;
    void update() override;
    /// Whether the badge shows (no, unless a subclass says so).
    virtual bool enableBadge() { return false; }
    /// True when a channel anywhere below the folder is selected (folders
    /// are searched; their own bit does not count).
    static bool anyChannelSelected(const QVChannelBase* folder);

    void deleteThisHelper() override { deleteThis(); }
    void deleteThis();
    void cut() override;
    void copyAction() override;
    void paste() override;

private:
    std::shared_ptr<WGImageView> _pPrecompBadge;
};

/// The label of an element's lighting folder: the badge shows while the
/// group's lighting forces it to be precomposed.
class QV_EXPORT QVLightingFolderLabelController : public QVYtFolderLabelCtlr {
public:
    using QVYtFolderLabelCtlr::QVYtFolderLabelCtlr;
    bool isKindOfClass(const std::string& name) const override;
    bool enableBadge() override;
    /// A value change (0x8) shows or hides the badge.
    void notify(std::uint32_t flags) override;
};

/// The label of an element's shadows folder: the badge shows while the
/// group's shadows force it to be precomposed.
class QV_EXPORT QVShadowFolderLabelController : public QVYtFolderLabelCtlr {
public:
    using QVYtFolderLabelCtlr::QVYtFolderLabelCtlr;
    bool isKindOfClass(const std::string& name) const override;
    bool enableBadge() override;
    void notify(std::uint32_t flags) override;
};

/// A folder label whose name renames the object behind it (behaviours,
/// effects, materials); the delegate reports its channel's name. A double
/// click on the name starts the edit; Return renames.
class QV_EXPORT QVYtFolderEditableLabelCtlr : public QVYtFolderLabelCtlr {
public:
    QVYtFolderEditableLabelCtlr(QVChannelBase* channel, YNBuildContext* context);
    /// The enable box shows only for a folder with fold flag 0x20000.
    QVYtFolderEditableLabelCtlr(QVChannelBase* channel, YNBuildContext* context, bool hasDisclosureButton);
    bool isKindOfClass(const std::string& name) const override;
    void setName(const KWString& name, bool hasEnableButton, YNBuildContext* context) override;
    /// The text typed becomes the object's name (one undo step); the field
    /// then takes no more typing and the tree shows the new name.
    void setChannelName(WGTextField& field);
    /// The name's field takes typing and the keyboard.
    void beginRenaming();
    /// The heading of a behaviour's or an effect's folder outside a HUD;
    /// null for any other folder.
    static std::unique_ptr<QVViewController> makeHeading(QVChannelBase* folder, YNBuildContext* context);

private:
    /// The label text renames on Return and starts the edit on a double
    /// click.
    void connectLabelText();
};
