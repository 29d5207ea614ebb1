#include <paneline/QVUIComponents.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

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

std::vector<KWUUID> QVUIComponents::kindChain(const QVFactory* factory)
{
    std::vector<KWUUID> chain;
    if (!factory)
        return chain;
    chain.push_back(factory->getClassID());
    // The parent of a kind: its registered factory's, else the one the
    // channel library's own table gives.
    const auto parentOf = [](const KWUUID& kind) {
        if (const QVFactory* registered = QVFactories::getInstance().findFactory(kind))
            return registered->getParentID();
        const QVFactoryIDs::Entry* entry = QVFactoryIDs::findEntry(kind);
        return entry ? entry->parentID : KWUUID();
    };
    for (KWUUID kind = factory->getParentID(); !kind.isNull(); kind = parentOf(kind)) {
        if (std::find(chain.begin(), chain.end(), kind) != chain.end())
            break;
        chain.push_back(kind);
    }
    return chain;
}
