#include "plugin/StrictUtf8.h"

#include "tests/support/MalformedUtf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
/** The check on exactly the bytes of text, in a buffer of their size, so a read past the end is a sanitizer error. */
bool checkedAlone (const std::string& text)
{
    const auto buffer = std::make_unique<char[]> (text.size());
    text.copy (buffer.get(), text.size());
    return krevo::clap::isStrictUtf8 (buffer.get(), text.size());
}

TEST (StrictUtf8, RefusesEveryMalformedShape)
{
    for (const auto& shape : krevo::test::malformedUtf8Shapes())
    {
        SCOPED_TRACE (shape.name);
        EXPECT_FALSE (checkedAlone (shape.bytes));
        EXPECT_FALSE (checkedAlone ("<R a=\"" + shape.bytes + "\"/>")); // in the middle of a text too
    }
}

TEST (StrictUtf8, AcceptsEveryCharacterUpToTheEdgesOfEachLength)
{
    const std::pair<const char*, std::string> rows[] = {
        { "Empty", "" },
        { "Ascii", "50 %" },
        { "LastAscii", "\x7f" },
        { "FirstOfTwoBytes", "\xc2\x80" },
        { "NoBreakSpace", "-6\xc2\xa0" },
        { "LastOfTwoBytes", "\xdf\xbf" },
        { "FirstOfThreeBytes", "\xe0\xa0\x80" },
        { "BeforeTheSurrogates", "\xed\x9f\xbf" },
        { "AfterTheSurrogates", "\xee\x80\x80" },
        { "LastOfThreeBytes", "\xef\xbf\xbf" },
        { "FirstOfFourBytes", "\xf0\x90\x80\x80" },
        { "LastCodePoint", "\xf4\x8f\xbf\xbf" },
        { "Mixed", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81" },
    };

    for (const auto& [name, text] : rows)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (checkedAlone (text));
    }
}

TEST (StrictUtf8, RefusesNulAndSequencesCutByTheLength)
{
    EXPECT_FALSE (checkedAlone (std::string { '1', '\0', '2' }));
    EXPECT_FALSE (krevo::clap::isStrictUtf8 ("\xe2\x82\xac", 2)); // the length ends inside a character
    EXPECT_TRUE (krevo::clap::isStrictUtf8 ("ab\xff", 2)); // nothing past the length is read
    EXPECT_TRUE (krevo::clap::isStrictUtf8 (nullptr, 0));
}
} // namespace
