#pragma once

#include "plugin/ClapAbi.h"

namespace krevo::clap
{
/** The host's extension with this id, or nullptr when the host has none (or no get_extension at all). */
template <typename Extension>
[[nodiscard]] const Extension* hostExtension (const clap_host_t& host, const char* id) noexcept
{
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}
} // namespace krevo::clap
