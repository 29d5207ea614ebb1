#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVCanvasModule;
class QVDocument;
class QVKBSItemFactory;
class QVScene;
class QVTextInfoDelegate;

/// What the function strip shows: its items' full identifiers, left to
/// right, and whether its Done item stands in for the Escape key. The
/// change count goes up each time either is replaced.
struct QV_EXPORT QVKBSFunctionBar {
    std::vector<std::string> defaultItemIdentifiers;
    bool escapeKeyReplaced = false;
    std::uint64_t changeCount = 0;
    /// Called after each change (the on-screen strip rebuilds its items).
    std::function<void()> didChange;
};

/// Owns the function strip of one project window: chooses its items for
/// the document's current tool, selection and text editing and keeps them
/// in step with the document's notifications. Its class operations are the
/// document queries all strip code shares. Main thread only.
class QV_EXPORT QVKBSDocumentFunctionBarManager {
public:
    /// The notifications after which the item set is recomputed.
    static constexpr std::uint32_t kUpdateMask = 0x20806C;

    explicit QVKBSDocumentFunctionBarManager(QVDocument* document);
    ~QVKBSDocumentFunctionBarManager();
    QVKBSDocumentFunctionBarManager(const QVKBSDocumentFunctionBarManager&) = delete;
    QVKBSDocumentFunctionBarManager& operator=(const QVKBSDocumentFunctionBarManager&) = delete;

    QVKBSFunctionBar& touchBar() { return _touchBar; }
    QVKBSItemFactory& itemFactory() { return *_itemFactory; }
    QVKBSDocumentOwnerController& documentOwnerController() { return _owner; }
    const std::vector<std::string>& itemIdentifiers() const { return _itemIdentifiers; }
    bool escapeKeyReplaced() const { return _escapeKeyReplaced; }

    /// Recomputes the items and applies them.
    void updateToCurrentState();
    /// The document observer's entry: updates for any bit of kUpdateMask.
    void notify(std::uint32_t flags);
    /// The Done item: makes the select tool current through the
    /// responder chain.
    void onTextToolsDone();

    /// The full identifiers for the document's state; `escapeReplaced`
    /// tells whether the Done item replaces Escape.
    static std::vector<std::string> identifiersForCurrentStateWithDocument(QVDocument* document,
                                                                          bool* escapeReplaced);
    /// Applies a new item set: the identifiers only when they differ, the
    /// Escape replacement only when it changes.
    static void updateTouchBar(QVKBSFunctionBar* bar, const std::vector<std::string>& oldIdentifiers,
                               const std::vector<std::string>& newIdentifiers, bool oldEscape, bool newEscape);

    // Shared document queries (no, 0 or null for what is missing).
    static QVCanvasModule* canvasModuleForDocument(QVDocument* document);
    static QVCanvasModule* canvasModuleForDocumentOwner(const QVKBSDocumentOwnerController* owner);
    /// Whether the document lives inside the host editing application
    /// (never on this platform: the host bridge answers "not hosted").
    static bool isRLTBasedOnDocumentOwner(const QVDocumentOwner* owner);
    static QVTextInfoDelegate* getTextInfoDelegateForCurrentlySelectedObjectInScene(QVScene* scene);
    static QVTextInfoDelegate* getTextInfoDelegateForCurrentlySelectedObjectInDocument(QVDocument* document);
    static QVTextInfoDelegate* getTextInfoDelegateForCurrentlySelectedObjectInDocumentOwner(
        const QVKBSDocumentOwnerController* owner);
    static std::uint32_t selectedTextObjectCountWithSelectedItem(void* item, QVDocument* document);
    static bool hasSelectionWithDocument(QVDocument* document);
    static void textAlignmentIsLeft(bool* left, bool* center, bool* right, QVDocument* document);
    static bool canApplyKerningWithDocument(QVDocument* document);
    static double kerningWithDocument(QVDocument* document);
    static bool is3DTextWithDocument(QVDocument* document);
    static void textAppearanceIsActiveFace(bool* face, bool* outline, bool* glow, bool* dropShadow,
                                           QVDocument* document);
    static bool canApplyColorWithDocument(QVDocument* document);
    static bool canToggleBoldWithDocument(QVDocument* document);
    static bool isBoldWithDocument(QVDocument* document);
    static bool canToggleItalicWithDocument(QVDocument* document);
    static bool isItalicWithDocument(QVDocument* document);

    /// Sends a command by name through the key window's responder chain
    /// (the strip's items act as the menus do); false when none answers.
    static bool sendAction(const std::string& action);
    /// Where commands go instead (tests without a key window); empty: the
    /// application's responder chain.
    static void setActionSender(std::function<bool(const std::string&)> sender);

private:
    QVKBSDocumentOwnerController _owner;
    std::unique_ptr<QVKBSItemFactory> _itemFactory;
    QVKBSFunctionBar _touchBar;
    std::vector<std::string> _itemIdentifiers;
    bool _escapeKeyReplaced = false;
};
