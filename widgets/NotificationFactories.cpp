/*
 * Adds notification creation and refresh to the processor's table of UI factories, and recovers
 * the typed service from the processor's type-erased pointer.
 */
#include "widgets/NotificationFactories.h"

#include "core/KrevoAudioProcessor.h"
#include "widgets/PluginNotifications.h"

namespace orvane
{
namespace
{
// The service is stored as shared_ptr<void>, and getNotifications casts it back.
std::shared_ptr<void> createNotifications (KrevoAudioProcessor& processor)
{
    return std::make_shared<PluginNotifications> (processor.globalSettings.productName);
}

void refreshNotifications (KrevoAudioProcessor& processor)
{
    if (auto* service = getNotifications (processor))
        service->refresh();
}
} // namespace

void installNotificationFactories()
{
    // The table is copied, two entries are changed and the whole table is written back, so
    // factories set by others survive.
    auto factories = KrevoAudioProcessor::getUiFactories();
    factories.createNotifications = createNotifications;
    factories.refreshNotifications = refreshNotifications;
    KrevoAudioProcessor::setUiFactories (factories);
}

PluginNotifications* getNotifications (KrevoAudioProcessor& processor) noexcept
{
    // only createNotifications above fills this pointer
    if (KrevoAudioProcessor::getUiFactories().createNotifications != createNotifications)
        return nullptr;

    // This cast is only reached when the installed creator is the one above.
    return static_cast<PluginNotifications*> (processor.notifications.get());
}
} // namespace orvane
