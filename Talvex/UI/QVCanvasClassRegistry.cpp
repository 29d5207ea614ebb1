/*
 * Keeps three tables from class name to function pointer: makers of canvas classes, their
 * validators and makers of tool option panels. The registration macros fill them from static
 * initialisers, and lookups by name read them later. One mutex guards all three, and a lookup
 * copies the pointer out under the lock, so the caller runs it with the lock released.
 */
#include <Talvex/UI/QVCanvasClassRegistry.h>

#include <map>
#include <mutex>
#include <string>

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparator lets find take a string_view without building a std::string.
    std::map<std::string, QVCanvasClassMaker, std::less<>> makers;
    std::map<std::string, QVCanvasClassValidator, std::less<>> validators;
    std::map<std::string, QVToolOptionsMaker, std::less<>> toolOptions;
};

Registry& registry()
{
    // Built on first call, since registrations from other source files may run before this file's
    // own statics are set up.
    static Registry r;
    return r;
}

} // namespace

void QVRegisterCanvasClass(std::string_view className, QVCanvasClassMaker maker)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.makers[std::string(className)] = maker;
}

QVCanvasClassMaker QVCanvasClassMakerFor(std::string_view className)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.makers.find(className);
    return it == r.makers.end() ? nullptr : it->second;
}

void QVRegisterCanvasClassValidator(std::string_view className, QVCanvasClassValidator validator)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.validators[std::string(className)] = validator;
}

QVCanvasClassValidator QVCanvasClassValidatorFor(std::string_view className)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.validators.find(className);
    return it == r.validators.end() ? nullptr : it->second;
}

void QVRegisterToolOptionsClass(std::string_view className, QVToolOptionsMaker maker)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.toolOptions[std::string(className)] = maker;
}

QVToolOptionsMaker QVToolOptionsMakerFor(std::string_view className)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.toolOptions.find(className);
    return it == r.toolOptions.end() ? nullptr : it->second;
}
