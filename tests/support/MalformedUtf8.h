#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace krevo::test
{
/** Bytes that are not UTF-8, named after their shape. */
struct MalformedUtf8
{
    const char* name;
    std::string bytes;
};

/** The shapes a reader of text from outside must refuse, each short enough to be typed into a parameter field: the
    framework's strings overrun their buffers or read past their end on most of them. */
inline std::vector<MalformedUtf8> malformedUtf8Shapes()
{
    const auto repeated = [] (const std::string& piece, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };

    return {
        { "LoneContinuationByte", "1\x80" },
        { "ContinuationByteFirst", "\xbf-6 dB" },
        { "DigitAnd64ContinuationBytes", "1" + repeated ("\x80", 64) },
        { "DigitAnd4096ContinuationBytes", "1" + repeated ("\xbf", 4096) },
        { "OverlongSlash", "\xc0\xaf" },
        { "OverlongNul", "\xc0\x80" },
        { "OverlongInThreeBytes", "1\xe0\x80\xaf" },
        { "OverlongInFourBytes", "1\xf0\x80\x80\xaf" },
        { "RunOfOverlongForms", "1" + repeated ("\xc0\xaf", 64) },
        { "LeadByteAlone", "\xff" },
        { "CutTwoByteSequenceAtTheEnd", "1\xc3" },
        { "CutThreeByteSequenceAtTheEnd", "\xe2\x82" },
        { "CutFourByteSequenceAtTheEnd", "50\xf0\x9f\x98" },
        { "LeadByteBeforeASign", "\xc3-6 dB" },
        { "HighSurrogate", "1\xed\xa0\x80" },
        { "LowSurrogate", "1\xed\xbf\xbf" },
        { "AboveTheLastCodePoint", "1\xf4\x90\x80\x80" },
        { "LeadByteF5", "\xf5\x80\x80\x80" },
        { "FiveByteForm", "\xf8\x88\x80\x80\x80" },
        { "ByteFE", "1\xfe" },
        { "ByteFF", "1\xff\xff" },
    };
}

/** Removes a file or a folder with all it holds when it goes, without the framework, whose listing cannot take a name
    that is not UTF-8. */
class ScopedRemoval
{
public:
    explicit ScopedRemoval (std::string pathToRemove) : path (std::move (pathToRemove)) {}
    ~ScopedRemoval()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    ScopedRemoval (const ScopedRemoval&) = delete;
    ScopedRemoval& operator= (const ScopedRemoval&) = delete;

private:
    std::string path;
};
} // namespace krevo::test
