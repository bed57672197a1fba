/*
 * Copies the processor's current factories, replaces only the look-and-feel creator, and writes
 * them back so other entries stay, then installs the notification factories.
 */
#include "widgets/WidgetFactories.h"

#include "core/KrevoAudioProcessor.h"
#include "widgets/NotificationFactories.h"
#include "widgets/OrvaneLookAndFeel.h"

namespace orvane
{
namespace
{
std::unique_ptr<juce::LookAndFeel> createLookAndFeel()
{
    return std::make_unique<OrvaneLookAndFeel>();
}
} // namespace

void installWidgetFactories() noexcept
{
    auto factories = KrevoAudioProcessor::getUiFactories();
    factories.createLookAndFeel = &createLookAndFeel;
    KrevoAudioProcessor::setUiFactories (factories);
    installNotificationFactories();
}
} // namespace orvane
