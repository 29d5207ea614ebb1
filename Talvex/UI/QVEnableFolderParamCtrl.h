#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class QVChannelColorNoAlpha;
class QVColorWell;
class WGColorWell;
class WGButton;

/// A folder that is switched on and off as a whole (a drop shadow, an
/// outline), shown as one check box titled with the folder's name; mixed
/// when the selected folders differ.
class QV_EXPORT QVEnableFolderParamCtrl : public QVViewController {
public:
    QVEnableFolderParamCtrl(QVChannelBase* folder, YNBuildContext* context);
    ~QVEnableFolderParamCtrl() override;

    WGButton* checkButton() const { return _pCheckButton.get(); }
    /// Every associated folder is on or off as the main one is.
    bool areAllChannelsEqual() override;
    void update() override;
    /// Refreshes on 0x8000 (an enable state changed).
    void notify(std::uint32_t flags) override;
    void enable() override;
    void disable() override;
    /// In a HUD a hidden folder's box is disabled.
    void updateEnableState() override;
    void setIsLabelHidden(bool hidden) override;
    /// The box was clicked: every folder goes on or off, in the edit order.
    void setChannelValue(WGButton& checkBox);

    /// Outlets of the nibs.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGButton> _pCheckButton;
    std::shared_ptr<QVColorWell> _pColorWell;

protected:
    struct NoNib {};
    /// The kit's controller alone (subclasses load their own nib).
    QVEnableFolderParamCtrl(QVChannelBase* folder, YNBuildContext* context, NoNib);
    bool loadNib(const char* name);
    YNBuildContext* _context;
};

/// A switchable folder with a colour on the same row (a coloured
/// background): the check box and a well for the folder's colour channel.
class QV_EXPORT QVEnableColorParamCtrl : public QVEnableFolderParamCtrl {
public:
    QVEnableColorParamCtrl(QVChannelBase* folder, QVChannelColorNoAlpha* colorChannel, YNBuildContext* context);
    ~QVEnableColorParamCtrl() override;

    QVColorWell* colorWell() const { return _pColorWell.get(); }
    QVChannelColorNoAlpha* colorChannel() const { return _pColorChan; }
    void update() override;
    void enable() override;
    void disable() override;
    double suggestedMinParamWidth() override;
    /// The well's colour goes to the colour channel and to the channel of
    /// the same identifier in every associated folder.
    void setColorChannelValue(QVColorWell& well);
    /// The colour panel's continuous change on the well: one capture,
    /// named for the colour channel, from its first colour to its end.
    void startColorChange(WGColorWell& well);
    void endColorChange(WGColorWell& well);

private:
    QVChannelColorNoAlpha* _pColorChan;
    bool _inColorChange = false;
};

/// Registers the nibs "QVEnableFolderParamCtrl", "QVEnableFolderParamCtrlHUD"
/// and "QVEnableColorParamCtrl".
QV_EXPORT void QVRegisterEnableFolderNibs();
