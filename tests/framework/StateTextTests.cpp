/*
 * Runs StateText::isReadable over a table of byte strings, each marked readable or not, and then
 * over a 70-level nest of elements. The accepted inputs are well-formed single-root documents,
 * with an optional byte-order mark, declaration, comments and one trailing zero byte. The refused
 * inputs cover broken structure, misplaced or truncated comments, DTDs, processing instructions,
 * bad attributes or entities, a second root, empty input and malformed UTF-8.
 */
#include "framework/processor/StateText.h"

#include <gtest/gtest.h>

#include <string>

TEST (StateText, AcceptsOurDocumentsAndRefusesWhatTheParserMishandles)
{
    // Each case is held as a std::string so that embedded and trailing zero bytes survive, and it
    // carries whether isReadable must accept those exact bytes.
    struct Case { std::string text; bool readable; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters><ModData size=\"2\" X0=\"0.5\"/>"
          "<PARAM id=\"mix\" value=\"50.0\"/><Extras LastPreset=\"/a &amp; b/&#228;.twvp\" PluginID=\"Vexlune Keldrin\"/></Parameters>\n", true },
        { "\xef\xbb\xbf<Parameters a='1'>text &lt; more<Child/></Parameters>", true },
        { "<Parameters/>", true },
        { std::string ("<Parameters/>") + '\0', true },                               // the chunk's trailing zero
        { "<Parameters>", false },                                                   // unclosed
        { "<Parameters></Other>", false },                                           // mismatched
        // comments a user adds by hand, where XML allows them
        { "<Parameters><!-- note --></Parameters>", true },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!-- a -- b --><Parameters a=\"1\">x<!----><P/></Parameters>\n<!-- end -->\n", true },
        { "<Parameters><!-- unterminated </Parameters>", false },
        { "<Parameters><!-- ends past the root --></Parameters><!--", false },
        { std::string ("<Parameters><!-- a") + '\0' + "b --></Parameters>", false }, // the parser's text would end early
        { "<Parameters><P <!-- x --> a=\"1\"/></Parameters>", false },           // not inside a tag
        { "<!--><Parameters/>", false },                                            // "-->" must follow "<!--"
        { "<!-- first --><?xml version=\"1.0\"?><Parameters/>", false },        // the declaration comes first
        { "<!DOCTYPE x [<!ENTITY e \"<a/>\">]><Parameters>&e;</Parameters>", false }, // no DTDs
        { "<Parameters><?pi x?></Parameters>", false },
        { "<Parameters><P a=1/></Parameters>", false },                              // unquoted attribute
        { "<Parameters><P a=\"x<y\"/></Parameters>", false },
        { "<Parameters>&broken</Parameters>", false },
        { "<Parameters/><Second/>", false },
        { "<<Parameters/>", false },
        { "", false },
        { "<P\xe2\x82/>", false },                                                   // truncated UTF-8
        { "<P a=\"\xff\"/>", false },
        { "<P a=\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb9\"/>", true },                 // 2-, 3- and 4-byte sequences
    };

    // The size is passed explicitly, so zero bytes inside a case reach isReadable. The text is
    // streamed as the failure message to identify the case.
    for (const auto& c : cases)
        EXPECT_EQ (StateText::isReadable (c.text.data(), c.text.size()), c.readable) << c.text;

    // Seventy nested elements, closed in order, are well formed yet must be refused, so the reader
    // enforces a depth limit that 70 levels exceed.
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "<a>";
    for (int i = 0; i < 70; ++i) deep += "</a>";
    EXPECT_FALSE (StateText::isReadable (deep.data(), deep.size()));
}
