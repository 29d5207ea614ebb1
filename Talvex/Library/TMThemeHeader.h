#pragma once

#include <Talvex/Library/TMTheme.h>
#include <Talvex/TalvexExport.h>

#include <memory>

/// The "Themes" row of the outline. As a theme filter it matches every
/// template that carries a theme name.
class QV_EXPORT TMThemeHeader : public TMTheme {
public:
    /// The one shared header, named from "Project Browser Header Themes",
    /// marked as a system theme.
    static const std::shared_ptr<TMThemeHeader>& themeHeader();

    bool isThemeHeader() const override { return true; }

private:
    TMThemeHeader();
    friend struct TMThemeHeaderMaker;
};
