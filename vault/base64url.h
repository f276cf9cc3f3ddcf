// Base64 with the URL alphabet ("-" and "_") and "#" as padding, as the
// account web service and the vault server write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Varnock {

// Decoding never produces more than this many bytes.
inline constexpr size_t kBase64UrlMaxDecoded = 264;

// Every 3 bytes give 4 characters; a last group of one byte gives 2
// characters and "##", of two bytes 3 characters and "#". No line breaks.
std::string Base64UrlEncode(const uint8_t* bytes, size_t count);

// Decodes whole groups of 4 characters from the first max_length characters
// of text (a NUL also ends the text). A character outside the alphabet counts
// as 0; "#" in the second, third or fourth position ends decoding. Returns the
// number of bytes written to output, at most min(capacity,
// kBase64UrlMaxDecoded); nothing is read past the text or max_length and
// nothing written past capacity.
size_t Base64UrlDecode(uint8_t* output, size_t capacity, std::string_view text, size_t max_length);

}  // namespace Varnock
