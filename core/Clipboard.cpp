#include "core/Clipboard.h"

#if JUCE_LINUX
# include "core/X11SelectionOwner.h"
# include "core/X11SelectionReader.h"

# include <mutex>
#else
# include <juce_gui_basics/juce_gui_basics.h>
#endif

namespace krevo
{
#if JUCE_LINUX
namespace
{
/** The owner every Clipboard shares; it ends, and its thread with it, when the last Clipboard does. */
std::shared_ptr<X11SelectionOwner> sharedOwner()
{
    static std::mutex lock;
    static std::weak_ptr<X11SelectionOwner> shared;

    const std::lock_guard<std::mutex> guard (lock);
    auto owner = shared.lock();
    if (owner == nullptr)
    {
        owner = std::make_shared<X11SelectionOwner>();
        shared = owner;
    }
    return owner;
}
} // namespace

Clipboard::Clipboard() : owner (sharedOwner()) {}

Clipboard::~Clipboard() = default;

bool Clipboard::copyText (const juce::String& text)
{
    return owner->own (text.toStdString());
}

juce::MemoryBlock Clipboard::readBytes (size_t limit) const
{
    // Krevo's own copy is taken as it is: asking the owner's thread for it would make a paste depend on how soon
    // that thread gets to answer.
    if (const auto text = owner->ownText())
        return text->size() <= limit ? juce::MemoryBlock (text->data(), text->size()) : juce::MemoryBlock();

    return X11SelectionReader::read (limit, answerTimeoutMs);
}
#else
Clipboard::Clipboard() = default;

Clipboard::~Clipboard() = default;

bool Clipboard::copyText (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
    return true;
}

juce::MemoryBlock Clipboard::readBytes (size_t limit) const
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    const auto size = text.getNumBytesAsUTF8();
    return size <= limit ? juce::MemoryBlock (text.toRawUTF8(), size) : juce::MemoryBlock();
}
#endif
} // namespace krevo
