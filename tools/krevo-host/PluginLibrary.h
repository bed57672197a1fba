#pragma once

#include "plugin/ClapAbi.h"

#include <memory>
#include <string>
#include <vector>

namespace krevo::host
{
/** A .clap file opened through its `clap_entry`: init on open, deinit and unload on destruction. */
class PluginLibrary final
{
public:
    /** Opens and initialises the file; nullptr with `error` set when that fails. */
    [[nodiscard]] static std::unique_ptr<PluginLibrary> open (const std::string& path, std::string& error);
    ~PluginLibrary();

    PluginLibrary (const PluginLibrary&) = delete;
    PluginLibrary& operator= (const PluginLibrary&) = delete;

    [[nodiscard]] const clap_plugin_factory_t* factory() const noexcept { return pluginFactory; }
    [[nodiscard]] std::vector<const clap_plugin_descriptor_t*> descriptors() const;

private:
    PluginLibrary() = default;

    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};
} // namespace krevo::host
