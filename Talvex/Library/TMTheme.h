#pragma once

#include <Talvex/Library/TMBrowserOutlineItem.h>
#include <Talvex/TalvexExport.h>

#include <string>

/// A template theme: a name that templates carry in their header, listed
/// in the browser's outline. System themes come with the application; user
/// themes are the user's own (and may be removed). A temporary theme is shown
/// but never written to the user's theme file.
class QV_EXPORT TMTheme : public TMBrowserOutlineItem {
public:
    TMTheme(std::string name, bool isSystemTheme);
    ~TMTheme() override;

    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    bool isSystemTheme() const { return _isSystemTheme; }
    void setIsSystemTheme(bool value) { _isSystemTheme = value; }
    bool isTemporaryTheme() const { return _isTemporaryTheme; }
    void setIsTemporaryTheme(bool value) { _isTemporaryTheme = value; }

    /// The plain comparison of the names: negative, zero or positive.
    int compare(const TMTheme& other) const;

    /// The header theme stands for every theme.
    virtual bool isThemeHeader() const { return false; }

    std::string title() const override { return _name; }
    bool canAddToItem() const override { return true; }
    bool canRemoveItem() const override { return !_isSystemTheme; }

private:
    std::string _name;
    bool _isSystemTheme = false;
    bool _isTemporaryTheme = false;
};
