#include <Talvex/Application/QVPlugin.h>

QVPlugin::~QVPlugin() = default;

void QVPlugin::applicationDidFinishLaunching()
{
}
