#pragma once

class KrevoAudioProcessor;

namespace orvane
{
class PluginNotifications;

/** Lets every KrevoAudioProcessor own a notification service for its product, created with the processor and
    refreshed as the last step of its constructor. Factories other libraries installed are kept. Call once at
    start-up, before the first processor is built. */
void installNotificationFactories();

/** The service a processor owns, or nullptr when it was built without one. */
[[nodiscard]] PluginNotifications* getNotifications (KrevoAudioProcessor& processor) noexcept;
} // namespace orvane
