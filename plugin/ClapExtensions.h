#pragma once

#include "plugin/ClapAbi.h"

namespace krevo::clap
{
class ClapPlugin;

/** Fills the plug-in handle's function table with the C trampolines and points it at its owner. */
void initialiseHandle (clap_plugin_t& handle, ClapPlugin& owner, const clap_plugin_descriptor_t& descriptor) noexcept;

/** The extension table for an id, or nullptr for extensions this plug-in does not offer. */
[[nodiscard]] const void* findExtension (const char* id) noexcept;
} // namespace krevo::clap
