#pragma once

#include <cstddef>
#include <cstdint>

namespace krevo::clap
{
/** True when the numBytes bytes at text are UTF-8 as RFC 3629 defines it, without NUL: no lone continuation bytes,
    cut sequences, overlong forms, surrogates, code points above U+10FFFF or bytes F8 to FF.

    The framework sizes a string by decoding UTF-8 but copies its bytes as they are, so malformed text overruns the
    buffer; its own check lets overlong forms through. Text from a host, a file, the clipboard or a server passes
    this before a juce::String is made of it. Only the standard library is used, so the CLAP layer and the
    processor share this one check while the CLAP layer still knows nothing of the processor. */
[[nodiscard]] inline bool isStrictUtf8 (const char* text, std::size_t numBytes) noexcept
{
    if (numBytes == 0)
        return true;

    if (text == nullptr)
        return false;

    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = p + numBytes;

    while (p < end)
    {
        const auto lead = *p++;

        if (lead == 0)
            return false;

        if (lead < 0x80)
            continue;

        std::ptrdiff_t extra = 0;
        std::uint32_t lowest = 0, value = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            lowest = 0x80;
            value = lead & 0x1fu;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            lowest = 0x800;
            value = lead & 0x0fu;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            lowest = 0x10000;
            value = lead & 0x07u;
        }
        else
            return false; // a continuation byte without a lead, or F8 to FF

        if (end - p < extra)
            return false;

        for (std::ptrdiff_t i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;

            value = (value << 6) | (*p & 0x3fu);
        }

        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }

    return true;
}
} // namespace krevo::clap
