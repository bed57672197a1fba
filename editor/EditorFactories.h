#pragma once

namespace krevo
{
/** Hands the processor the editor factory, keeping the factories other libraries installed. Call it before the
    first editor is asked for: the module does so from a static initialiser, tests at their start. */
void installEditorFactories() noexcept;
} // namespace krevo
