#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVFontFamilyPopUpController.h>

class TXTextLayout;
class TXTextStyle;

/// Posted (object: the poster) when a text style's font collection was
/// set by the collection pop-up or replaced by undo.
TXUI_EXPORT extern const char* const kNtfyFontCollectionChanged;
/// Posted on the main loop once a text menu-image build has finished.
TXUI_EXPORT extern const char* const kNtfyTextFontMenuImagesReady;

/// The text framework's family pop-up: the families of the text catalogue's
/// collection that the style's collection channel chooses; a choice sets the
/// style's font to the chosen family's first typeface (by the item's font
/// ID); while the menu is open the user counts as scrolling through fonts.
/// In a HUD the style's font for insertion becomes the text default font.
///
/// The menu images come from the text builder; the pop-up never waits for
/// them: without a cache it starts a build on a background queue, shows the
/// names as text and rebuilds its menu once the images are ready.
class TXUI_EXPORT TXFontFamilyPopUpController : public QVFontFamilyPopUpController {
public:
    using QVFontFamilyPopUpController::QVFontFamilyPopUpController;
    ~TXFontFamilyPopUpController() override;

    void initWithChan() override;
    std::string nibName() const override { return "TXFontFamilyPopUp"; }
    QVFontCollection* getCurrentCollection() override;
    std::shared_ptr<const QVFontMenuImageCache> getFontImageCache() override;
    void setChannel(QVChannelBase* channel, int value, const CMTime& time) override;
    void saveDefaultFont(int position) override;
    void fontFamilyControllerDidChange() override;
    void menuWillOpen(ui::Menu& menu) override;
    void menuDidClose(ui::Menu& menu) override;
    void setupNotifications() override;
    void removeNotifications() override;
    /// The view's window's backing scale, 1 without a window.
    double backingScaleFactor() const;
    bool isKindOfClass(const std::string& name) const override;

    TXTextLayout* textLayout() const { return _text; }
    /// The text style behind a channel (its object), or null.
    static TXTextStyle* styleOf(QVChannelBase* channel);
    /// The text catalogue's collection a style's collection channel chooses.
    static QVFontCollection* collectionForStyle(TXTextStyle* style);
    /// Sets a channel's position and the style's font by the font ID of the
    /// item at that position (nothing more without an item).
    static void setChannelAndStyleFont(QVChannelBase* channel, int value, const CMTime& time, ui::Menu* menu);

    /// Starts a build of the text menu images at scale 2 on the background
    /// queue (once at a time; the text HUD starts one when its view loads).
    static void startTextImageCacheBuild();
    /// Waits until the builds started have finished (tests).
    static void waitForTextImageCacheBuild();

protected:
    bool loadNib() override;

private:
    TXTextLayout* _text = nullptr;
    rt::NotificationCenter::ObserverToken _readyObserver = 0;
};
