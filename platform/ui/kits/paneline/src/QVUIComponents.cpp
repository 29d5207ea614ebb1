#include <paneline/QVUIComponents.h>

#include <algorithm>

QVUIComponents& QVUIComponents::getInstance()
{
    // Components live until the process ends; the registry is never torn
    // down, so no component outlives a caller's pointer to it.
    static QVUIComponents* instance = new QVUIComponents();
    return *instance;
}

QVUIComponents::QVUIComponents() = default;

QVUIComponents::~QVUIComponents()
{
    for (QVUIComponent* entry : _list)
        delete entry;
    for (QVUIComponent* entry : _removed)
        delete entry;
}

void QVUIComponents::removeAllForTesting()
{
    _removed.insert(_removed.end(), _list.begin(), _list.end());
    _list.clear();
}

void QVUIComponents::addUIComponent(std::unique_ptr<QVUIComponent> component)
{
    if (!component)
        return;
    _list.reserve(_list.size() + 1);
    _list.push_back(component.release());
}

std::vector<const QVFactory*> QVUIComponents::factoryChain(const QVFactory* factory)
{
    std::vector<const QVFactory*> chain;
    for (const QVFactory* level = factory; level; level = level->getSuperFactory()) {
        if (std::find(chain.begin(), chain.end(), level) != chain.end())
            break;
        chain.push_back(level);
    }
    return chain;
}
