#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Menu.h>

#include <memory>
#include <string>

/// The kit's menu: the interface layer's menu drawn in the kit's look, with
/// the choice between items the responder chain enables (the default) and
/// items enabled by hand.
class WG_EXPORT WGMenu : public ui::Menu {
public:
    explicit WGMenu(std::string title = {});
    bool autoenablesItems() const { return _autoenables; }
    void setAutoenablesItems(bool on) { _autoenables = on; }
    /// Removes a separator left as the last item (nothing otherwise).
    void removeTrailingSeparator();

private:
    bool _autoenables = true;
};
