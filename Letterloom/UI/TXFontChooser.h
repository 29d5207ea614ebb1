#pragma once

// The font chooser: a panel of ours, opened from Format ▸ Show Fonts,
// listing the installed families and their faces with a size field and a
// drop-shadow switch and fields. Apply writes the typeface and size (and
// the shadow) into the selection of every selected text layer as one undo
// step, through the canvas's font-panel operations (TXTextInteraction).

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXTextInteraction.h>

#include <Talvex/Application/QVPlugin.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVDocument;
class WGButton;
class WGPopUpButton;
class WGTextField;

namespace ui {
class Application;
class Panel;
}

class TXUI_EXPORT TXFontChooser : public QVPlugin {
public:
    /// The Format menu's command that opens the chooser.
    static constexpr const char* kShowFontsCommand = "orderFrontFontPanel:";

    /// One face of a family: its style name and the name styles store.
    struct Face {
        std::string styleName;
        std::string fontName;
    };

    TXFontChooser();
    ~TXFontChooser() override;

    /// The process's chooser, made on first use.
    static TXFontChooser& shared();
    /// Makes the shared chooser a target of the project windows' key
    /// responders made from now on (once).
    static void registerWithProjectWindows();

    // --- The lists ------------------------------------------------------------------------------

    /// The installed families by name, in order.
    std::vector<std::string> families() const;
    /// The faces of a family in the catalogue's order; none for an unknown
    /// family.
    std::vector<Face> faces(const std::string& family) const;

    // --- The choice -----------------------------------------------------------------------------

    const std::string& family() const { return _family; }
    /// Chooses a family and its first face (or the face of that style when
    /// it has one); false, nothing changed, for an unknown family.
    bool setFamily(const std::string& family, const std::string& preferredStyle = {});
    /// Chooses a face of the current family by its place; false when there
    /// is none there.
    bool setFace(std::size_t index);
    const Face& face() const { return _face; }
    double size() const { return _size; }
    /// Sizes must be positive and finite; false for any other.
    bool setSize(double size);
    const std::optional<TXTextInteraction::Shadow>& shadow() const { return _shadow; }
    void setShadow(std::optional<TXTextInteraction::Shadow> shadow) { _shadow = std::move(shadow); }
    /// Whether Apply also writes the shadow (the shadow switch was used).
    bool appliesShadow() const { return _applyShadow; }
    void setAppliesShadow(bool on) { _applyShadow = on; }

    /// Takes the font, size and shadow of the first selected text layer's
    /// selection (the font the active canvas lends where the selection's
    /// style names none); false when no text layer is selected.
    bool readSelection(QVDocument& document);
    /// Writes the chosen face and size, and the shadow when it applies, into
    /// the selection of every selected text layer: one undo step. False
    /// when nothing was chosen or no text layer is selected.
    bool apply(QVDocument& document);
    /// Whether a text layer of the document is selected.
    static bool hasSelectedText(QVDocument& document);

    // --- The panel ------------------------------------------------------------------------------

    /// The panel (made on first use; null without an application).
    ui::Panel* panel();
    /// Fills the panel from the current document's selection and shows it.
    bool showPanel();
    WGPopUpButton* familyPopUp() const { return _familyPopUp.get(); }
    WGPopUpButton* facePopUp() const { return _facePopUp.get(); }
    WGTextField* sizeField() const { return _sizeField.get(); }
    WGButton* shadowSwitch() const { return _shadowSwitch.get(); }
    WGButton* applyButton() const { return _applyButton.get(); }

    // --- The project windows' command ---------------------------------------------------------

    bool respondsToAction(const std::string& action) const override;
    void performAction(const std::string& action) override;
    bool respondsToValidateAction() const override { return true; }
    /// Show Fonts is enabled while a text layer is selected.
    bool validateAction(const std::string& action) override;

private:
    void fillPanel();
    void fillFaces();

    std::string _family;
    Face _face;
    double _size = 0.0;
    std::optional<TXTextInteraction::Shadow> _shadow;
    bool _applyShadow = false;

    std::unique_ptr<ui::Panel> _panel;
    ui::Application* _panelApp = nullptr;
    std::shared_ptr<WGPopUpButton> _familyPopUp;
    std::shared_ptr<WGPopUpButton> _facePopUp;
    std::shared_ptr<WGTextField> _sizeField;
    std::shared_ptr<WGButton> _shadowSwitch;
    std::shared_ptr<WGButton> _applyButton;
};
