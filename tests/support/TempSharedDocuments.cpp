#include "tests/support/TempSharedDocuments.h"

#include <cstdlib>

namespace krevo::test
{
namespace
{
constexpr const char* variableName = "KREVO_SHARED_DOCUMENTS";
}

TempSharedDocuments::TempSharedDocuments()
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("krevo-test-shared", {}, false))
{
    if (const auto* previous = std::getenv (variableName))
    {
        hadPreviousValue = true;
        previousValue = previous;
    }

    root.createDirectory();
    ::setenv (variableName, root.getFullPathName().toRawUTF8(), 1);
}

TempSharedDocuments::~TempSharedDocuments()
{
    if (hadPreviousValue)
        ::setenv (variableName, previousValue.toRawUTF8(), 1);
    else
        ::unsetenv (variableName);

    root.deleteRecursively();
}
} // namespace krevo::test
