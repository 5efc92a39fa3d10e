/*
 * Byte-level checks run on state text before it reaches JUCE's XML parser. isCompleteUtf8 walks
 * the bytes as UTF-8 sequences and refuses a bad lead byte, a truncated sequence or a bad
 * continuation byte. PlainXmlScanner, reached through isPlainXmlDocument, makes one forward pass
 * with a single position over a subset of XML. That subset is an optional declaration, comments
 * and white space, then exactly one root element with nested elements, attributes, references and
 * text. The scanner only accepts or refuses and builds nothing, and a depth cap keeps its
 * recursion bounded.
 */
#include "framework/processor/StateText.h"

#include <cstdint>
#include <cstring>

namespace StateText
{
bool isCompleteUtf8 (const void* data, std::size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];
        // A lead byte below 0x80 stands alone. Leads 0xc2 to 0xdf, 0xe0 to 0xef and 0xf0 to 0xf4
        // take one, two or three continuation bytes. Anything else, including a stray continuation
        // byte, gives -1 and is refused.
        const int extra = lead < 0x80 ? 0
                        : (lead >= 0xc2 && lead < 0xe0) ? 1
                        : (lead >= 0xe0 && lead < 0xf0) ? 2
                        : (lead >= 0xf0 && lead < 0xf5) ? 3
                        : -1;

        // The whole sequence must fit. Example: a lead needing two extra bytes with only two bytes
        // left (numBytes - i == 2) fails. Empty input passes.
        if (extra < 0 || numBytes - i <= (std::size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
            if ((bytes[i + (std::size_t) k] & 0xc0) != 0x80)
                return false;

        i += (std::size_t) extra + 1;
    }

    return true;
}

namespace
{
class PlainXmlScanner
{
public:
    PlainXmlScanner (const std::uint8_t* d, std::size_t n) : data (d), size (n) {}

    bool document()
    {
        // A three-byte prefix, when present, is skipped before anything else.
        if (startsWith ("\xef\xbb\xbf"))
            pos += 3;

        skipSpace();

        if (startsWith ("<?xml"))
        {
            // The declaration is only skipped up to its closing marker; its contents are not
            // checked.
            if (! skipPast ("?>"))
                return false;
        }

        if (! skipSpaceAndComments())
            return false;

        if (! element (0))
            return false;

        if (! skipSpaceAndComments())
            return false;

        // After the root element and any trailing comments, only the end of the data may follow,
        // or a single trailing zero byte.
        return pos == size || (pos + 1 == size && data[pos] == 0);
    }

private:
    // The root is depth 0 and each child adds one, so at most 64 levels of nesting are accepted.
    static constexpr int maxDepth = 64;

    bool atEnd() const { return pos >= size; }
    // Past the end, peek yields 0, which no caller accepts as the character it is looking for.
    std::uint8_t peek (std::size_t ahead = 0) const { return pos + ahead < size ? data[pos + ahead] : 0; }

    bool startsWith (const char* text) const
    {
        const auto length = std::strlen (text);
        // The length is compared first so memcmp never reads beyond the buffer.
        return size - pos >= length && std::memcmp (data + pos, text, length) == 0;
    }

    bool skipPast (const char* text)
    {
        const auto length = std::strlen (text);
        // A failed search ends the whole scan, since every caller returns false on it.
        for (; pos + length <= size; ++pos)
            if (std::memcmp (data + pos, text, length) == 0)
            {
                pos += length;
                return true;
            }
        return false;
    }

    void skipSpace()
    {
        while (! atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n'))
            ++pos;
    }

    // At "<!--": the comment up to the first "-->" after it, which is where the parser ends it
    // too. A zero byte inside would end the parser's text early, so it is refused.
    bool comment()
    {
        pos += 4;
        // The loop needs three bytes from pos, so a comment that is never closed runs out and
        // fails.
        for (; pos + 3 <= size; ++pos)
        {
            if (data[pos] == 0)
                return false;
            if (data[pos] == '-' && data[pos + 1] == '-' && data[pos + 2] == '>')
            {
                pos += 3;
                return true;
            }
        }
        return false;
    }

    // White space and comments, as they may stand before and after the root element.
    bool skipSpaceAndComments()
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            if (! comment())
                return false;
        }
    }

    static bool isNameStart (std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; }
    static bool isNameChar (std::uint8_t c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool name (std::size_t& start, std::size_t& length)
    {
        start = pos;
        if (atEnd() || ! isNameStart (peek()))
            return false;
        while (! atEnd() && isNameChar (peek()))
            ++pos;
        length = pos - start;
        return true;
    }

    // '&' already seen: a named or numeric reference up to ';'.
    bool reference()
    {
        ++pos;
        const auto start = pos;
        // A reference body is at most 16 name characters or '#', and a ';' must follow. "&;"
        // fails, and so does a body of 17 characters.
        while (! atEnd() && pos - start < 16 && (isNameChar (peek()) || peek() == '#'))
            ++pos;
        if (pos == start || peek() != ';')
            return false;
        ++pos;
        return true;
    }

    bool attributeValue()
    {
        const auto quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;
        while (! atEnd() && peek() != quote)
        {
            // A raw '<' or a zero byte inside a value refuses the document.
            if (peek() == '<' || peek() == 0)
                return false;
            if (peek() == '&')
            {
                if (! reference())
                    return false;
                continue;
            }
            ++pos;
        }
        if (atEnd())
            return false;
        ++pos;
        return true;
    }

    bool element (int depth)
    {
        if (depth >= maxDepth || peek() != '<')
            return false;
        ++pos;

        std::size_t tagStart, tagLength;
        if (! name (tagStart, tagLength))
            return false;

        for (;;)
        {
            // Recording the position before white space lets the check below demand a space before
            // each attribute, so <a b="1"c="2"> fails at c.
            const auto beforeSpace = pos;
            skipSpace();

            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }

            if (peek() == '>')
            {
                ++pos;
                break;
            }

            std::size_t attributeStart, attributeLength;
            if (pos == beforeSpace || ! name (attributeStart, attributeLength))
                return false;
            skipSpace();
            if (peek() != '=')
                return false;
            ++pos;
            skipSpace();
            if (! attributeValue())
                return false;
        }

        // Content: text, references and child elements up to the matching close tag.
        for (;;)
        {
            // An element still open at the end, or a zero byte in its text, refuses the document.
            if (atEnd() || peek() == 0)
                return false;

            if (peek() == '&')
            {
                if (! reference())
                    return false;
                continue;
            }

            if (peek() != '<')
            {
                // Any other text byte is accepted as it is.
                ++pos;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! comment())
                    return false;
                continue;
            }

            if (peek (1) == '/')
            {
                pos += 2;
                std::size_t closeStart, closeLength;
                // The close tag must repeat the open tag's name byte for byte, so both <a>…</b>
                // and <a>…</ab> fail.
                if (! name (closeStart, closeLength) || closeLength != tagLength
                    || std::memcmp (data + closeStart, data + tagStart, tagLength) != 0)
                    return false;
                skipSpace();
                if (peek() != '>')
                    return false;
                ++pos;
                return true;
            }

            // Any other '<' starts a child one level deeper. Forms such as "<!" or "<?" inside
            // content fail there, because neither '!' nor '?' can start a name.
            if (! element (depth + 1))
                return false;
        }
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};
} // namespace

bool isPlainXmlDocument (const void* data, std::size_t numBytes) noexcept
{
    // A fresh scanner is built for each call, so no position carries over from one check to the
    // next.
    return PlainXmlScanner (static_cast<const std::uint8_t*> (data), numBytes).document();
}
} // namespace StateText
