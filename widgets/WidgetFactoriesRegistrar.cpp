// Compiled into the module itself, not into a static library, whose unreferenced objects the linker would drop
// together with this initialiser.
#include "widgets/WidgetFactories.h"

namespace
{
[[maybe_unused]] const bool widgetFactoriesInstalled = [] { orvane::installWidgetFactories(); return true; }();
} // namespace
