/*
 * Supplies a module layout manager that collects layouts from the current document's windows and
 * accepts only layouts containing a canvas module. The canvas check walks the layout's JSON
 * through mutual calls between validPlexaLayout and elementHoldsCanvas. The rules take effect for
 * the shared instance once installSharedManager has run.
 */
#include <Talvex/UI/QVModuleLayoutManager.h>

#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <runtime/DocumentController.h>
#include <runtime/Json.h>
#include <widgetry/WGViewModule.h>

namespace {

constexpr const char* kCanvasModuleClass = "QVCanvasModule";

bool elementHoldsCanvas(const rt::Json& element)
{
    if (element.isString())
        return element.asString() == kCanvasModuleClass;
    if (element.isObject() || element.isArray())
        return QVModuleLayoutManager::validPlexaLayout(element);
    return false;
}

bool currentLayoutIs(const char* name)
{
    return WGModuleLayoutManager::sharedInstance().currentModuleLayout().displayName == name;
}

} // namespace

bool qv_IsClassicLayout() { return currentLayoutIs("Classic"); }

bool qv_IsCinemaLayout() { return currentLayoutIs("Cinema"); }

void QVModuleLayoutManager::installSharedManager()
{
    static QVModuleLayoutManager manager;
    // The layout is handed over before the swap, because afterwards sharedInstance() is this
    // manager. A repeated call finds it installed and changes nothing.
    if (&WGModuleLayoutManager::sharedInstance() != &manager) {
        // Keep the layout in use.
        manager.WGModuleLayoutManager::applyModuleLayout(WGModuleLayoutManager::sharedInstance().currentModuleLayout());
        WGModuleLayoutManager::setSharedInstance(&manager);
    }
}

std::vector<rt::Json> QVModuleLayoutManager::layoutArray() const
{
    auto* document = dynamic_cast<QVObjCDocument*>(rt::DocumentController::shared().currentDocument());
    // Without a current QVObjCDocument the base class's list is used, whereas a document without
    // window controllers gives an empty list.
    if (!document)
        return WGModuleLayoutManager::layoutArray();
    const std::vector<QVProjectWindowController*> controllers = QVProjectWindowController::controllersOfDocument(document);
    std::vector<rt::Json> layouts;
    layouts.reserve(controllers.size());
    for (QVProjectWindowController* controller : controllers)
        layouts.push_back(controller->rootModule()->layoutDictionary());
    return layouts;
}

bool QVModuleLayoutManager::canApplyLayout(const WGModuleLayout& layout) const
{
    // A layout the base class accepts is still refused when it holds no canvas.
    return WGModuleLayoutManager::canApplyLayout(layout) && validPlexaLayout(layout.dictionary);
}

// Searches depth first and stops at the first match. For {"Modules": ["Other", "QVCanvasModule"]}
// there is no "Class" entry, so the array under "Modules" is searched and its second string gives
// true. Empty containers and a top-level string give false.
bool QVModuleLayoutManager::validPlexaLayout(const rt::Json& layout)
{
    if (layout.isObject()) {
        const rt::Json* cls = layout.find("Class");
        if (cls && cls->isString() && cls->asString() == kCanvasModuleClass)
            return true;
        for (const std::string& key : layout.keys())
            if (const rt::Json* value = layout.find(key); value && elementHoldsCanvas(*value))
                return true;
        return false;
    }
    if (layout.isArray()) {
        for (std::size_t i = 0; i < layout.size(); ++i)
            if (elementHoldsCanvas(layout.at(i)))
                return true;
        return false;
    }
    return false;
}
