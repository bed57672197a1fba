#pragma once

namespace orvane
{
/** Hands the processor the widget library's services (the look-and-feel and the notification service), keeping
    the factories that other libraries installed. Call it before the first processor is made: the module does so from a static
    initialiser, tests at their start. */
void installWidgetFactories() noexcept;
} // namespace orvane
