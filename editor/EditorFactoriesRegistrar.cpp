// Compiled into the module itself, not into a static library, whose unreferenced objects the linker would drop
// together with this initialiser.
#include "editor/EditorFactories.h"

namespace
{
[[maybe_unused]] const bool editorFactoriesInstalled = [] { krevo::installEditorFactories(); return true; }();
} // namespace
