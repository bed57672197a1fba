#include "tests/support/TempSharedDocuments.h"

#include <cstdlib>
#include <unistd.h>

namespace krevo::test
{
namespace
{
constexpr const char* variableName = "KREVO_SHARED_DOCUMENTS";
}

TempSharedDocuments::TempSharedDocuments()
{
    // CTest runs many test processes at once: a name only checked for existence could be picked by two of
    // them, and the first to finish would delete the other's folder. The process id and a random part make
    // the name unique.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    do
    {
        root = temp.getChildFile ("krevo-test-shared-" + juce::String (static_cast<int> (::getpid())) + "-"
                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    } while (root.exists());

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
