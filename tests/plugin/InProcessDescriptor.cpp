// The descriptor the adapter describes itself with when it is linked into a test binary instead of a module.
#include "plugin/ClapDescriptor.h"

namespace krevo::clap
{
const clap_plugin_descriptor_t& pluginDescriptor() noexcept
{
    static const char* const features[] { "instrument", nullptr };
    static const clap_plugin_descriptor_t descriptor { { 1, 1, 8 }, "com.Quintelle.InProcess", "In Process", "Quintelle", "", "", "",
                                                       "0.1.0", "", features };
    return descriptor;
}
} // namespace krevo::clap
