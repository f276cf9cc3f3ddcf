// The form-URL codec of the account web service and of the sign-in server:
// how an HTML form's fields are written into a request body and read back
// from a reply.
#pragma once

#include <string>
#include <string_view>

// Digits, letters, "-", "_", "." and "~" are copied, a space becomes "+",
// every other byte "%" and two upper-case hexadecimal digits (UTF-8 text is
// thus encoded byte by byte).
std::string UrlFormEncode(std::string_view bytes);

// Every "+" becomes a space; then each "%" followed by two hexadecimal digits
// (either case) becomes the byte they name, and the scan goes on after that
// byte, so "%2541" gives "%41". A "%" without two hexadecimal digits after it
// stays as it is.
std::string UrlFormDecode(std::string_view text);
