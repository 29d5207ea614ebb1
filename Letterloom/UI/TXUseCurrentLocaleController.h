#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewController.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class QVScene;
class TSLocale;
class TXTextGenerator;
class WGButton;
class WGPopUpButton;
class WGTextField;
namespace ui {
class Menu;
class MenuItem;
class View;
} // namespace ui

/// The region row of a text generator: a pop-up whose first item shows the
/// generator's locale and whose menu lists the languages, each with a
/// submenu of its regions, sorted by their names in the user's language;
/// choosing a region sets that locale on the generator and tells the date
/// pickers (kNtfyLocaleChanged). The use-current button sets the system's
/// current locale and tells nobody.
class TXUI_EXPORT TXUseCurrentLocaleController : public QVViewController {
public:
    /// "TXUseCurrentLocaleController::LocaleChanged", posted without object.
    static const char* const kNtfyLocaleChanged;

    TXUseCurrentLocaleController(TXTextGenerator* generator, YNBuildContext* context);
    ~TXUseCurrentLocaleController() override;

    /// The region of a display name: the text between the first "(" and the
    /// first ")" after it, else between the first fullwidth pair, else the
    /// whole name.
    static std::string countryFromDisplayName(const std::string& name);

    /// Empties the menu and fills it: the locale item (empty title) first,
    /// a separator, then one item per language with its regions.
    void buildRegionMenu();
    const std::shared_ptr<ui::Menu>& regionMenu() const { return _menu; }
    void setPopUpButton(std::shared_ptr<WGPopUpButton> button);
    WGPopUpButton* popUpButton() const { return _popUpButton.get(); }
    WGButton* useCurrentButton() const { return _useCurrentButton.get(); }

    void update() override;
    /// The label, pop-up and button follow the columns: the button as wide
    /// as its title needs beside the pop-up, or on a second line under it
    /// when the value column leaves the pop-up under 100 points.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    /// The width the use-current button needs for `title`.
    static double useCurrentButtonWidth(const std::string& title);
    /// Whether the button stands on its own line under the pop-up.
    bool isButtonBelow() const { return _buttonBelow; }
    /// Item 0 shows the locale's name in its own language, selected.
    void updateRegionPopup(const std::shared_ptr<const TSLocale>& locale);
    /// A region item: its locale goes to the generator.
    void setLocale(const ui::MenuItem* item);
    void setCurrentLocale();
    /// The generator, looked up by its object ID (null once deleted).
    TXTextGenerator* generator() const;

private:
    void layOutRow(double labelWidth, double paramWidth);

    QVScene* _scene = nullptr;
    std::uint32_t _objectID = 0;
    std::shared_ptr<ui::Menu> _menu;
    std::shared_ptr<WGPopUpButton> _popUpButton;
    std::shared_ptr<WGButton> _useCurrentButton;
    std::shared_ptr<WGTextField> _label;
    ui::View* _rowView = nullptr;
    double _rightOffset;
    bool _buttonBelow = false;
    // The identifiers the region items point at (stable addresses).
    std::deque<std::string> _identifiers;
};
