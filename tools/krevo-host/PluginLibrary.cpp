/*
 * Loads a CLAP binary with dlopen, finds its exported clap_entry, accepts only major version 1,
 * initialises the entry with the file's path and then fetches its plug-in factory. The destructor
 * calls deinit and unloads, so a failure after init has succeeded can simply drop the object,
 * while failures before init close the handle by hand. descriptors walks the factory by index.
 */
#include "tools/krevo-host/PluginLibrary.h"

#include <dlfcn.h>

namespace krevo::host
{
std::unique_ptr<PluginLibrary> PluginLibrary::open (const std::string& path, std::string& error)
{
    std::unique_ptr<PluginLibrary> library (new PluginLibrary());
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with a dlerror
    // message rather than in a later call; RTLD_LOCAL keeps the plug-in's symbols out of the
    // global namespace.
    library->handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library->handle == nullptr)
    {
        const auto* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }

    library->entryPoint = static_cast<const clap_plugin_entry_t*> (dlsym (library->handle, "clap_entry"));

    // Until init has run, the handle is closed and nulled here so the destructor neither calls
    // deinit on an uninitialised entry nor closes the handle twice.
    if (library->entryPoint == nullptr || library->entryPoint->init == nullptr || library->entryPoint->get_factory == nullptr)
    {
        error = path + " has no clap_entry";
        dlclose (library->handle);
        library->handle = nullptr;
        return nullptr;
    }

    if (library->entryPoint->clap_version.major != 1)
    {
        error = path + " implements an unsupported CLAP version";
        dlclose (library->handle);
        library->handle = nullptr;
        return nullptr;
    }

    if (! library->entryPoint->init (path.c_str()))
    {
        error = path + ": clap_entry.init failed";
        dlclose (library->handle);
        library->handle = nullptr;
        return nullptr;
    }

    library->pluginFactory = static_cast<const clap_plugin_factory_t*> (library->entryPoint->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (library->pluginFactory == nullptr)
    {
        error = path + " offers no plug-in factory";
        return nullptr;   // the destructor deinitialises and unloads
    }

    return library;
}

PluginLibrary::~PluginLibrary()
{
    if (handle == nullptr)
        return;

    if (entryPoint != nullptr && entryPoint->deinit != nullptr)
        entryPoint->deinit();

    dlclose (handle);
}

std::vector<const clap_plugin_descriptor_t*> PluginLibrary::descriptors() const
{
    std::vector<const clap_plugin_descriptor_t*> result;
    // Null descriptors are skipped, so the result can be shorter than the count.
    const auto count = pluginFactory->get_plugin_count (pluginFactory);

    for (uint32_t i = 0; i < count; ++i)
        if (const auto* descriptor = pluginFactory->get_plugin_descriptor (pluginFactory, i))
            result.push_back (descriptor);

    return result;
}

} // namespace krevo::host
