#include "plugin/ClapAbi.h"
#include "plugin/ClapDescriptor.h"
#include "plugin/ClapPlugin.h"

#include <cstring>
#include <mutex>

namespace krevo::clap
{
namespace
{
// Hosts may call init more than once (scanner, then instances) and unload in any order: count the pairs.
std::mutex entryLock;
int entryInitCount = 0;

extern "C" {

static uint32_t factoryPluginCount (const clap_plugin_factory_t* factory)
{
    return factory != nullptr ? 1u : 0u;
}

static const clap_plugin_descriptor_t* factoryDescriptor (const clap_plugin_factory_t* factory, uint32_t index)
{
    return factory != nullptr && index == 0 ? &pluginDescriptor() : nullptr;
}

static const clap_plugin_t* factoryCreatePlugin (const clap_plugin_factory_t* factory, const clap_host_t* host, const char* pluginId)
{
    if (factory == nullptr || host == nullptr || pluginId == nullptr || host->clap_version.major < 1
        || std::strcmp (pluginId, pluginDescriptor().id) != 0)
        return nullptr;

    try
    {
        // The processor itself is made in init, on the host's main thread, when the host is ready for calls.
        return (new ClapPlugin (*host, pluginDescriptor()))->handle();
    }
    catch (...)
    {
        return nullptr;
    }
}

const clap_plugin_factory_t pluginFactory { factoryPluginCount, factoryDescriptor, factoryCreatePlugin };

static bool entryInit (const char* pluginPath)
{
    if (pluginPath == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock (entryLock);
    ++entryInitCount;
    return true;
}

static void entryDeinit()
{
    const std::lock_guard<std::mutex> lock (entryLock);
    if (entryInitCount > 0)
        --entryInitCount;
}

static const void* entryGetFactory (const char* factoryId)
{
    if (factoryId == nullptr || std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) != 0)
        return nullptr;

    return &pluginFactory;
}

} // extern "C"
} // namespace
} // namespace krevo::clap

extern "C" KREVO_CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    { KREVO_CLAP_VERSION_MAJOR, KREVO_CLAP_VERSION_MINOR, KREVO_CLAP_VERSION_REVISION },
    krevo::clap::entryInit,
    krevo::clap::entryDeinit,
    krevo::clap::entryGetFactory,
};
