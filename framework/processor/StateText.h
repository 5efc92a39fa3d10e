#pragma once

#include <cstddef>

// Checks text from outside (a host chunk or a preset file) before JUCE's XML parser sees it.
// That parser trusts its input: a truncated UTF-8 sequence makes it read past the end of the
// text, and some malformed documents make it loop for ever. Our documents use a small, plain
// part of XML, so anything outside that part is refused up front.
namespace StateText
{
// Every multi-byte sequence is complete and well formed.
bool isCompleteUtf8 (const void* data, std::size_t numBytes) noexcept;

// An optional BOM and XML declaration, then exactly one element tree of elements, quoted
// attributes, text, character references and comments (a user may annotate a preset by hand);
// no CDATA, DTDs or further processing instructions, at most 64 levels deep, nothing but white
// space and comments around the root.
bool isPlainXmlDocument (const void* data, std::size_t numBytes) noexcept;

// Both of the above.
inline bool isReadable (const void* data, std::size_t numBytes) noexcept
{
    return isCompleteUtf8 (data, numBytes) && isPlainXmlDocument (data, numBytes);
}
} // namespace StateText
