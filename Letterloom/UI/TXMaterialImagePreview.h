#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVImagePreview.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>

#include <functional>
#include <memory>
#include <string>

class QVMaterialBase;
class QVPasteList;
class QVRenderNode;
class QVRenderParams;
class TXMaterialImagePreview;
namespace ui {
class Menu;
class MenuItem;
}

/// What a material swatch asks of the controller that shows it.
class TXUI_EXPORT TXMaterialImagePreviewControllerIF {
public:
    virtual ~TXMaterialImagePreviewControllerIF();
    /// The presets menu the swatch pops up (null: none).
    virtual std::shared_ptr<ui::Menu> materialMenu(int tag) = 0;
    virtual void loadPreset(QVPasteList* list, TXMaterialImagePreview* sender) = 0;
    virtual void materialImagePreviewViewDidMoveToWindow(TXMaterialImagePreview* view) = 0;
    /// Optional: told of every click before the swatch acts on it.
    virtual bool answersPreviewWasClicked() const { return false; }
    virtual void previewWasClicked(TXMaterialImagePreview*) {}
    /// A command of the presets menu chosen from its item ("saveNotify:",
    /// "loadNotify:"); false when the controller does not take it.
    virtual bool materialMenuCommand(const std::string&, ui::MenuItem*) { return false; }
};

/// The small clickable swatch of a layered material: the material rendered
/// on the main thread (MakeMaterialPreviewImage) into the view's backing
/// size less the inset, kept in the render cache under the material's state
/// hash, drawn centred with a frame and an arrow while the pointer is over
/// it. A click opens the controller's presets menu; with the command key it
/// toggles the selection instead.
class TXUI_EXPORT TXMaterialImagePreview : public QVImagePreview {
public:
    /// The cost of a swatch in the render cache.
    static constexpr double kCacheCost = 1.0;
    /// The swatch's inset, points.
    static constexpr double kInsetPoints = 8.0;

    /// Grey bezel, no focus ring, a tracking area over the bounds; all four
    /// flags clear.
    explicit TXMaterialImagePreview(const ui::Rect& frame = ui::Rect());
    ~TXMaterialImagePreview() override;

    /// Shows the node: a material is rendered (or fetched from the render
    /// cache); any other node keys the render parameters alone and renders
    /// nothing. Null shows nothing.
    void display(QVRenderNode* node);
    /// The render cache key of node at time t. A layered material's key is
    /// kept with the material's and its environment's change counts and
    /// made again only after an edit of either (or at another time).
    static KWHash128 stateHash(QVRenderNode* node, const CMTime& t);
    /// The key computed from the material's whole state, kept nowhere.
    static KWHash128 computeStateHash(QVRenderNode* node, const CMTime& t);
    /// The material behind node (its image-node part), or null.
    static QVMaterialBase* materialOfNode(QVRenderNode* node);
    /// Whether the last display rendered (false: a cache hit, or nothing).
    bool lastDisplayRendered() const { return _lastDisplayRendered; }

    /// With useMultipleMaterialsImage the fixed multiple-materials picture
    /// at the view's size; otherwise the rendered swatch.
    ui::Image image() const;
    /// The rendered swatch as shown (shared with every swatch showing the
    /// same cached picture), or null.
    const std::shared_ptr<const ui::Image>& swatchImage() const { return _swatch; }
    /// 8 points in backing pixels.
    double getInset() const;

    /// A material with an owner: the render manager of its scene; otherwise
    /// the base's answer.
    QVRenderManager* renderManagerForNode(QVRenderNode* node) override;
    /// The render manager of the scene of the text that owns the node's
    /// material: that scene's own, made for it (and owned by it, so that it
    /// goes with the scene) when it has none. Null without a scene.
    static QVRenderManager* renderManager(QVRenderNode* node);

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    /// "delete:" is taken and does nothing: the delete key does not delete
    /// a swatch.
    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    void viewDidMoveToWindow() override;

    bool isSelected() const { return _isSelected; }
    void setIsSelected(bool on);
    TXMaterialImagePreviewControllerIF* controller() const { return _pController; }
    void setController(TXMaterialImagePreviewControllerIF* controller) { _pController = controller; }
    bool isInBrick() const { return _isInBrick; }
    void setIsInBrick(bool on) { _isInBrick = on; }
    bool useMultipleMaterialsImage() const { return _useMultipleMaterialsImage; }
    void setUseMultipleMaterialsImage(bool on);
    bool isMouseHovering() const { return _mouseHovering; }

    /// How a context menu is shown (tests record it); the window's back-end
    /// by default.
    using MenuPresenter = std::function<void(const std::shared_ptr<ui::Menu>&, const ui::Event&)>;
    void setMenuPresenter(MenuPresenter presenter) { _menuPresenter = std::move(presenter); }

private:
    TXMaterialImagePreviewControllerIF* _pController = nullptr;
    bool _mouseHovering = false;
    bool _isSelected = false;
    bool _isInBrick = false;
    bool _useMultipleMaterialsImage = false;
    bool _lastDisplayRendered = false;
    std::shared_ptr<const ui::Image> _swatch;
    MenuPresenter _menuPresenter;
};
