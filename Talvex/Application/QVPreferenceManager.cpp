#include <Talvex/Application/QVPreferenceManager.h>

#include <Talvex/Application/QVApplication.h>

#include <runtime/Locations.h>

#include <mutex>

QVPreferenceManager* QVPreferenceManager::_instance = nullptr;

QVPreferenceManager* QVPreferenceManager::Instance()
{
    static std::once_flag once;
    std::call_once(once, [] { _instance = new QVPreferenceManager(); });
    return _instance;
}

QVPreferenceManager::QVPreferenceManager() : KWSingleton(0)
{
    if (theApp)
        theApp->contentPath = KWString(rt::Locations::sharedContentFolder());
}

QVPreferenceManager::~QVPreferenceManager() = default;
