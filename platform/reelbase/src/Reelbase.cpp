#include <reelbase/Reelbase.h>

#include <reelbase/HostBridge.h>

bool Reelbase::isEditingApp()
{
    return HostBridge::current()->isEditingApp();
}

bool Reelbase::isConsumerUI()
{
    return HostBridge::current()->isConsumerUI();
}

bool Reelbase::supportExternalContent()
{
    return HostBridge::current()->supportExternalContent();
}
