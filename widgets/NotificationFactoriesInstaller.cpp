// Compiled straight into the plug-in module: a registrar inside a static library would be dropped by the linker,
// since nothing refers to it.
#include "widgets/NotificationFactories.h"

namespace
{
struct NotificationFactoriesInstaller
{
    NotificationFactoriesInstaller() { orvane::installNotificationFactories(); }
} installer;
} // namespace
