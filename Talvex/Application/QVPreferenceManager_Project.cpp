#include <Talvex/Application/QVPreferenceManager.h>

#include <runtime/PropertyList.h>

void QVPreferenceManager::addProjectDefaults(std::map<std::string, rt::PropertyList>& defaults)
{
    (void)defaults;
}
