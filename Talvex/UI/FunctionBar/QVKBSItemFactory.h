#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QVKBSDocumentOwnerController;

/// One item of the function strip as the factory makes it: what it is, how
/// it looks, which command it sends and how much it matters when the strip
/// is too narrow for all of its items.
struct QV_EXPORT QVKBSItem {
    enum class Kind { fixedSpace, flexibleSpace, button, buttonGroup, label, popover, slider, colorPicker, custom };
    Kind kind = Kind::custom;
    std::string identifier;      ///< full identifier
    std::string shortIdentifier;
    std::string title;           ///< localised
    std::string imageName;       ///< image resource (empty: none)
    std::string accessibilityTitle;
    std::string action;          ///< command sent through the responder chain (buttons)
    /// Visibility priority: the strip drops the lowest first.
    double priority = 0;
    /// A width constraint in points, none when empty.
    std::optional<double> width;
    /// The least width (buttons of a group, popovers that must stay tappable).
    double minWidth = 0;
    bool showsCloseButton = false;
    bool pressAndHold = false;
    /// A popover's inner items, or a group's buttons.
    std::vector<QVKBSItem> children;
};

/// Makes the function strip's items from their identifiers, with the width
/// rules and priorities of each, and the item helpers the strip shares.
class QV_EXPORT QVKBSItemFactory {
public:
    static constexpr double kDefaultPriority = 0;
    /// Inside the host application (`isRLT`) the factory follows the host's
    /// current document owner, observing its change notification.
    explicit QVKBSItemFactory(QVKBSDocumentOwnerController* owner = nullptr);
    ~QVKBSItemFactory();
    QVKBSItemFactory(const QVKBSItemFactory&) = delete;
    QVKBSItemFactory& operator=(const QVKBSItemFactory&) = delete;

    QVKBSDocumentOwnerController* documentOwner() const { return _owner; }
    /// The host's current document owner changed to the one of that
    /// identifier: the owner controller the items are made with takes it,
    /// unless it holds that owner already.
    void onCurrentDocumentOwnerChanged(const std::string& ownerIdentifier);
    /// The item of a full identifier, or none for one outside the table (or a
    /// negative fixed space).
    std::optional<QVKBSItem> makeItemForIdentifier(const std::string& identifier) const;
    std::vector<QVKBSItem> makeItemsWithIdentifiers(const std::vector<std::string>& identifiers) const;
    /// Sends the model's command of a short identifier; false without one.
    static bool callSelectorWithShortIdentifier(const std::string& shortIdentifier);

    /// Whether the application runs inside the host editing application
    /// (never on this platform).
    static bool isRLT();
    /// The width constraint a view gets for `customWidth` (all bits set: none;
    /// buttons never below 72; 0 then none).
    static std::optional<double> widthForCustomWidth(std::uint64_t customWidth, bool isButton);
    /// Which of the items fit in `available` points when each has its width:
    /// the lowest priorities are dropped first (of equal ones the rightmost).
    static std::vector<bool> visibleItemsForWidth(const std::vector<QVKBSItem>& items,
                                                  const std::vector<double>& widths, double available);
    /// A button item (title, image, command, width rule).
    static QVKBSItem buttonItem(const std::string& identifier, const std::string& title, const std::string& imageName,
                                const std::string& accessibilityTitle, const std::string& action,
                                std::uint64_t customWidth);
    static QVKBSItem labelItem(const std::string& identifier, const std::string& title, std::uint64_t customWidth);
    static QVKBSItem popoverItem(const std::string& identifier, const std::string& title, const std::string& imageName,
                                 const std::string& accessibilityTitle, bool showsCloseButton, bool pressAndHold,
                                 std::uint64_t customWidth);

private:
    QVKBSDocumentOwnerController* _owner;
    std::uint64_t _ownerChangedToken = 0;
};
