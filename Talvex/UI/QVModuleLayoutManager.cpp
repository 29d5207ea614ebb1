#include <Talvex/UI/QVModuleLayoutManager.h>

#include <runtime/Json.h>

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

bool QVModuleLayoutManager::canApplyLayout(const WGModuleLayout& layout) const
{
    return WGModuleLayoutManager::canApplyLayout(layout) && validPlexaLayout(layout.dictionary);
}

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
