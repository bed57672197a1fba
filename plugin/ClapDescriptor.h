#pragma once

#include "plugin/ClapAbi.h"

namespace krevo::clap
{
/** The one plug-in this module offers. Each module defines it from ClapDescriptor.cpp.in (krevo_add_clap_module). */
[[nodiscard]] const clap_plugin_descriptor_t& pluginDescriptor() noexcept;
} // namespace krevo::clap
