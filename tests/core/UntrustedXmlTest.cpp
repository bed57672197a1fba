/*
 * Checks the guarded XML reader and writer. parse and checkText refuse documents whose
 * declarations, nesting, attribute counts, element names, references or byte encoding could be
 * read differently or cost too much, and parseFile adds checks on the kind and size of file.
 * Random token soup checks that every document checkText accepts also parses with
 * juce::XmlDocument within maxDepth. The writing tests parse, write with toText or writeFile and
 * read back, requiring equal elements, and require an untouched file when writing is refused.
 */
#include "core/UntrustedXml.h"

#include "tests/support/MalformedUtf8.h"
#include "tests/support/WorstShapeBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace
{
// Builds a root with count empty attributes, e.g. 2 gives <R a0="" a1=""/>.
juce::String withAttributes (int count)
{
    juce::String text ("<R");
    for (int i = 0; i < count; ++i)
        text << " a" << i << "=\"\"";
    return text + "/>";
}

// Puts count empty children under one root, so the document holds count + 1 elements; that is how
// the limit cases below reach exactly maxNames.
juce::String withChildren (int count)
{
    return "<R>" + juce::String::repeatedString ("<a/>", count) + "</R>";
}

// One attribute value made of count &amp; references and nothing else.
juce::String valueOfReferences (int count)
{
    return "<R a=\"" + juce::String::repeatedString ("&amp;", count) + "\"/>";
}

// Opens depth elements before closing any, e.g. 2 gives <a><a></a></a>, so depth equals the
// nesting level.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

struct TextCase
{
    const char* name;
    juce::String text;
    bool accepted;
};

TEST (UntrustedXml, RefusesDeclarationsAndDeepNestingBeforeParsing)
{
    // Accepted shapes include declarations before the root, comments, quoted brackets, a
    // byte-order mark, known references and nesting up to maxDepth. Refused ones include any
    // DOCTYPE in either case, nesting of 100000, cut-off or extra content, unknown or out-of-range
    // references, and counts one past each limit.
    const TextCase cases[] = {
        { "flat element", "<Krevo_SETTINGS KickVolume=\"0.5\" Preset=\"a &gt; b\"/>", true },
        { "declaration and comment", "<?xml version=\"1.0\"?>\n<!-- c <!DOCTYPE --><R a=\"1\"/>", true },
        { "one level of children", "<R><VALUE name=\"x\" val=\"1\"/></R>", true },
        { "quoted angle brackets", "<R a=\"<b>\" b='/>'/>", true },
        { "allowed depth", nested (krevo::UntrustedXml::maxDepth), true },
        { "entity loop", "<!DOCTYPE r [<!ENTITY e \"&e;\">]><r>&e;</r>", false },
        { "external DTD", "<!DOCTYPE r SYSTEM \"/dev/zero\"><r>&x;</r>", false },
        { "lower-case doctype", "<!doctype r><r/>", false },
        { "too deep", nested (100000), false },
        { "byte-order mark", juce::String::charToString (0xfeff) + "<R a=\"1\"/>", true },
        { "character references", "<R a=\"&#10;&#x263A;&amp;&lt;&gt;&quot;&apos;\">x &#65; y</R>", true },
        { "unterminated tag", "<R a=\"1", false },
        { "cut after an attribute", "<R a=\"1\" b=\"2\"", false },
        { "cut inside the element", "<R><a/>", false },
        { "not XML", "just text", false },
        { "empty", "", false },
        // the parser reads on after a stray quote, so the nesting hidden behind it would be parsed
        { "stray quote hides nesting", "<R><a \">" + nested (100000) + "\"/></R>", false },
        // an unknown or broken reference moves the parser past the closing quote
        { "reference hides nesting", "<R a=\"&#x\" b=\"" + nested (100000) + "\"/>", false },
        // "<!--->" does not end the comment it opens; a CDATA section read too early would hide the nesting
        { "comment ends after its opener", "<R><!---> <![CDATA[ --> " + nested (100000) + " ]]></R>", false },
        { "short comment", "<R><!-->--></R>", true },
        // the parser goes back to the instruction for ever when text follows it
        { "instruction inside the element", "<R><?x?>text</R>", false },
        { "unknown entity", "<R a=\"&e;\"/>", false },
        { "reference to NUL", "<R a=\"&#0;\"/>", false },
        { "reference to a surrogate", "<R a=\"&#xD800;\"/>", false },
        { "reference beyond Unicode", "<R a=\"&#x110000;\"/>", false },
        { "gap after the bracket", "<R>< a/></R>", false },
        { "comment inside a tag", "<R <!-- x --> a=\"1\"/>", false },
        { "unquoted value", "<R a=1/>", false },
        { "closing tags first", juce::String::repeatedString ("</a>", 50) + nested (20), false },
        { "mismatched closing tag", "<R><a></b></R>", false },
        { "second root", "<R/><S/>", false },
        { "text after the root", "<R/> trailing", false },
        { "attributes at the limit", withAttributes (krevo::UntrustedXml::maxAttributesPerElement), true },
        { "one attribute too many", withAttributes (krevo::UntrustedXml::maxAttributesPerElement + 1), false },
        { "names at the limit", withChildren (krevo::UntrustedXml::maxNames - 1), true },
        { "one element too many", withChildren (krevo::UntrustedXml::maxNames), false },
        // the parser's work on a value grows with its length times its references
        { "a name with a few references", valueOfReferences (100), true },
        { "a value of references", valueOfReferences (20000), false },
    };

    // Result and error must agree: an element with an empty error when accepted, null with a
    // message when refused.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const auto element = krevo::UntrustedXml::parse (c.text, &error);
        EXPECT_EQ (element != nullptr, c.accepted);
        EXPECT_EQ (error.isEmpty(), c.accepted) << error;
    }
}

// Bytes from a state, a download or the clipboard: each malformed shape is refused before any string is made of
// it, read from a buffer of exactly its size so that a read past the end fails under the sanitizer.
TEST (UntrustedXml, RefusesBytesThatAreNotUtf8)
{
    // Copies the document into a heap buffer of exactly its size, with no terminating NUL, and
    // parses by pointer and length.
    const auto parsedAlone = [] (const std::string& document, juce::String& error)
    {
        const auto buffer = std::make_unique<char[]> (document.size());
        document.copy (buffer.get(), document.size());
        return krevo::UntrustedXml::parse (buffer.get(), document.size(), &error);
    };

    for (const auto& shape : krevo::test::malformedUtf8Shapes())
    {
        SCOPED_TRACE (shape.name);
        // Each malformed shape is tried inside an attribute value, after the root element and as
        // the whole document.
        for (const auto& document : { "<R a=\"" + shape.bytes + "\"/>", "<R/>" + shape.bytes, shape.bytes })
        {
            juce::String error;
            EXPECT_EQ (parsedAlone (document, error), nullptr);
            // The message is compared word for word, so any change to its wording must be made
            // here too.
            EXPECT_EQ (error, "The document is not valid UTF-8 text.");
        }
    }

    juce::String error;
    // Valid two- and four-byte sequences through the same byte path must pass and decode to the
    // string JUCE makes from those bytes.
    const auto element = parsedAlone ("<R a=\"Caf\xc3\xa9 \xf0\x9f\xa5\x81\"/>", error);
    ASSERT_NE (element, nullptr) << error;
    EXPECT_EQ (element->getStringAttribute ("a"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\xa5\x81"));
}

// Counts element levels with a childless element as 1, so nested (n) gives n.
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

// Token soup from the places where the check and the framework's parser could read the text differently; every
// document the check lets through must parse, and no deeper than the limit.
TEST (UntrustedXml, EveryDocumentTheCheckAcceptsParsesWithinTheDepthLimit)
{
    // The tokens include broken comment openers, bare references, stray quotes and a gap after the
    // bracket, the shapes the first test refuses one at a time.
    const char* const tokens[] = { "<a>", "</a>", "<a/>", "<a b=\"1\">", "<!--", "-->", "<!-->", "<!--->", "<?",
                                   "?>", "<?>", "<![CDATA[", "]]>", "\"", "'", "=", " ", "&#x", "&#", ";", "&amp;",
                                   "&", "x", "<", ">", "/", "/>", "</", "< a>", "<a ", "b", "<!", "\n", "&#60;" };
    // The fixed seed makes the 50000 documents the same on every run, so a failure can be
    // reproduced from its printed text.
    juce::Random random (7);
    int accepted = 0;

    for (int i = 0; i < 50000; ++i)
    {
        juce::String text ("<R>");
        // Adds 0 to 39 tokens between the fixed opening and closing root tags.
        for (int n = random.nextInt (40); --n >= 0;)
            text << tokens[random.nextInt (static_cast<int> (std::size (tokens)))];
        text << "</R>";

        // A non-empty answer from checkText is a refusal; only accepted documents go on to
        // juce::XmlDocument.
        if (krevo::UntrustedXml::checkText (text).isNotEmpty())
            continue;

        ++accepted;
        const auto element = juce::XmlDocument::parse (text);
        ASSERT_NE (element, nullptr) << text;
        EXPECT_LE (depthOf (*element), krevo::UntrustedXml::maxDepth) << text;
    }

    EXPECT_GT (accepted, 100);   // the soup is not all refused, or it would prove nothing
}

TEST (UntrustedXml, ReadsOnlyRegularFilesOfBoundedSizeAndValidText)
{
    // TemporaryFile supplies a unique path; a directory is created there to hold the test files.
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());

    const auto good = dir.getChildFile ("good.zqp");
    ASSERT_TRUE (good.replaceWithText ("<R a=\"1\"/>"));
    // A link to a readable file is followed and accepted, unlike links to devices or to a
    // directory.
    ASSERT_TRUE (good.createSymbolicLink (dir.getChildFile ("link.zqp"), true));
    // /dev/zero and /dev/urandom never end, so a reader that followed these links would read on
    // without limit.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (dir.getChildFile ("zero.zqp"), true));
    ASSERT_TRUE (juce::File ("/dev/urandom").createSymbolicLink (dir.getChildFile ("urandom.zqp"), true));
    // A FIFO at the path is not a regular file and must be refused.
    ASSERT_EQ (::mkfifo (dir.getChildFile ("fifo.zqp").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (dir.getChildFile ("folder.zqp").createDirectory());

    // sizeof counts the literal's closing NUL, so the file holds the embedded NUL, the <x/> after
    // it and a final NUL; the arrays below subtract one to drop theirs.
    const char withNul[] = "<R a=\"1\"/>\0<x/>";
    ASSERT_TRUE (dir.getChildFile ("nul.zqp").replaceWithData (withNul, sizeof (withNul)));
    // The bytes 0xff and 0xfe never occur in UTF-8 text.
    const char badUtf8[] = "<R a=\"\xff\xfe\"/>";
    ASSERT_TRUE (dir.getChildFile ("utf8.zqp").replaceWithData (badUtf8, sizeof (badUtf8) - 1));
    // A three-byte form of a surrogate, which UTF-8 does not allow.
    const char surrogate[] = "<R a=\"\xed\xa0\x80\"/>";
    ASSERT_TRUE (dir.getChildFile ("surrogate.zqp").replaceWithData (surrogate, sizeof (surrogate) - 1));
    // An overlong two-byte form, which strict UTF-8 refuses.
    const char overlong[] = "<R a=\"\xc0\xbc\"/>";
    ASSERT_TRUE (dir.getChildFile ("overlong.zqp").replaceWithData (overlong, sizeof (overlong) - 1));
    // A UTF-8 byte-order mark before the root is accepted.
    const char withMark[] = "\xef\xbb\xbf<R a=\"1\"/>";
    ASSERT_TRUE (dir.getChildFile ("mark.zqp").replaceWithData (withMark, sizeof (withMark) - 1));
    ASSERT_TRUE (dir.createSymbolicLink (dir.getChildFile ("folderlink.zqp"), true));
    // The value alone is maxBytes long, so with its markup the file is larger than maxBytes.
    ASSERT_TRUE (dir.getChildFile ("huge.zqp").replaceWithText (
        "<R a=\"" + juce::String::repeatedString ("x", krevo::UntrustedXml::maxBytes) + "\"/>"));

    const std::pair<const char*, bool> cases[] = {
        { "good.zqp", true },   { "link.zqp", true },    { "zero.zqp", false }, { "urandom.zqp", false },
        { "fifo.zqp", false },  { "folder.zqp", false }, { "nul.zqp", false },  { "utf8.zqp", false },
        { "huge.zqp", false },  { "missing.zqp", false }, { "surrogate.zqp", false }, { "overlong.zqp", false },
        { "mark.zqp", true },   { "folderlink.zqp", false },
    };

    for (const auto& [name, accepted] : cases)
    {
        SCOPED_TRACE (name);
        // CPU time is measured around each read, so a reader that kept consuming an endless device
        // would fail the bound instead of passing slowly.
        const auto started = krevo::test::processCpuMs();
        juce::String error;
        const auto element = krevo::UntrustedXml::parseFile (dir.getChildFile (name), &error);
        EXPECT_EQ (element != nullptr, accepted) << error;
        EXPECT_LT (krevo::test::processCpuMs() - started, krevo::test::worstShapeBoundMs);
    }

    // The folder still holds files, so it is deleted with everything in it.
    dir.deleteRecursively();
}

//======================================================================================================================
// Writing: what Krevo writes, Krevo reads back as it was.

juce::String utf8 (const char* text)
{
    // Reads the bytes as UTF-8, so the escapes in the literals below give accented, CJK and emoji
    // characters.
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (utf8 (text), times);
}

TEST (UntrustedXml, WrittenTextReadsBackAsItWas)
{
    // Each document as another program may have written it; the writer's text must come back equal.
    const TextCase cases[] = {
        { "accented letters past the old reference limit", "<R a=\"" + repeated ("\xc3\xa9", 3350) + "\"/>", true },
        { "CJK characters", "<R a=\"" + repeated ("\xe4\xb8\xad", 3000) + "\"/>", true },
        { "emoji", "<R a=\"" + repeated ("\xf0\x9f\x98\x80", 3000) + "\"/>", true },
        { "ampersands", "<R a=\"" + repeated ("&amp;", 3000) + "\"/>", true },
        { "angle brackets", "<R a=\"" + repeated ("&lt;", 3000) + "\" b=\"" + repeated (">", 3000) + "\"/>", true },
        { "carets near the size limit", "<R a=\"" + repeated ("^", krevo::UntrustedXml::maxBytes - 100) + "\"/>",
          true },
        { "both quotes", "<R a='\"x\"' b=\"'y'\"/>", true },
        { "line breaks, tabs and controls in values", "<R a=\"&#9;x&#10;y&#13;z&#1;\"/>", true },
        { "references written before", "<R a=\"&#233;&#x4E2D;&#128512;\"/>", true },
        { "children and text in order",
          "<R a=\"1\"><Product name=\"Other\" licence=\"ABC-123\"/> note &amp; more <Other><Deep x=\"y\">t</Deep>"
          "</Other><![CDATA[<raw> & ]]]></R>",
          true },
        { "line breaks and a section end in text", "<R>one\r\ntwo&#13;three]]&gt;four&#9;</R>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const auto original = krevo::UntrustedXml::parse (c.text, &error);
        ASSERT_NE (original, nullptr) << error;

        // toText gives bytes that are parsed again through the byte path; isEquivalentTo with
        // false also requires attributes in the same order.
        const auto written = krevo::UntrustedXml::toText (*original);
        const auto again = krevo::UntrustedXml::parse (written.getData(), written.getSize(), &error);
        ASSERT_NE (again, nullptr) << error;
        EXPECT_TRUE (again->isEquivalentTo (original.get(), false));
    }
}

TEST (UntrustedXml, WritesCharactersAsThemselvesInTheUsualLayout)
{
    juce::XmlElement element ("Krevo_GLOBAL_SETTINGS");
    element.setAttribute ("Name", utf8 ("Caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 ^ > & < \""));
    element.setAttribute ("KickNote", 36);

    // The expected text is a UTF-8 declaration, a blank line and the element with CRLF line ends;
    // non-ASCII characters, ^ and > stay literal, while &, < and " become entities.
    const auto written = krevo::UntrustedXml::toText (element);
    EXPECT_EQ (written.toString(),
               utf8 ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Krevo_GLOBAL_SETTINGS Name=\"Caf\xc3\xa9 "
                     "\xe4\xb8\xad \xf0\x9f\x98\x80 ^ > &amp; &lt; &quot;\" KickNote=\"36\"/>\r\n"));
}

TEST (UntrustedXml, WritesNothingItCouldNotReadBack)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("Krevo.zqs");
    ASSERT_TRUE (file.replaceWithText ("<R kept=\"1\"/>"));

    juce::XmlElement tooMany ("R"), tooLarge ("R"), fine ("R");
    // The loop runs from 0 to the limit inclusive, so tooMany has one attribute more than
    // maxAttributesPerElement; tooLarge's single value alone reaches maxBytes.
    for (int i = 0; i <= krevo::UntrustedXml::maxAttributesPerElement; ++i)
        tooMany.setAttribute ("a" + juce::String (i), i);
    tooLarge.setAttribute ("a", juce::String::repeatedString ("x", krevo::UntrustedXml::maxBytes));
    fine.setAttribute ("a", 1);

    for (const auto* refused : { &tooMany, &tooLarge })
    {
        // A refused write fails with an error naming the path and leaves the earlier content in
        // place.
        const auto result = krevo::UntrustedXml::writeFile (*refused, file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (file.loadFileAsString(), "<R kept=\"1\"/>");
    }

    // Writing into a folder that does not exist fails, and the folder is not created, as the count
    // of entries below confirms.
    EXPECT_TRUE (krevo::UntrustedXml::writeFile (fine, dir.getChildFile ("missing/Krevo.zqs")).failed());
    ASSERT_TRUE (krevo::UntrustedXml::writeFile (fine, file).wasOk());
    // Reading the written file back gives the attribute that was written.
    EXPECT_EQ (krevo::UntrustedXml::parseFile (file)->getIntAttribute ("a"), 1);

    // no temporary file stays behind, written or not
    EXPECT_EQ (dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
    dir.deleteRecursively();
}
} // namespace
