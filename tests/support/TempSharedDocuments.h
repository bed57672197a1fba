#pragma once

#include <juce_core/juce_core.h>

namespace krevo::test
{
/** Points KREVO_SHARED_DOCUMENTS at a fresh temporary folder for its lifetime and deletes the folder after. */
class TempSharedDocuments final
{
public:
    TempSharedDocuments();
    ~TempSharedDocuments();

    [[nodiscard]] const juce::File& folder() const noexcept { return root; }

private:
    juce::File root;
    juce::String previousValue;
    bool hadPreviousValue = false;
};
} // namespace krevo::test
