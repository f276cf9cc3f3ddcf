// Inserts in the message notation of the string table: "%1!s!" a string,
// "%2!d!" a decimal number (any printf conversion between the two "!"), "%3"
// alone a string, numbered from 1 to 99. Escapes: "%%" a percent sign, "%n" a
// line break (LF), "%t" a tab, "%r" a carriage return, "%." "%!" and "% " the
// character itself, "%0" ends the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class FormatArg {
public:
    FormatArg(const wchar_t* text) : text_(text != nullptr ? text : L""), isNumber_(false) {}
    FormatArg(std::wstring_view text) : text_(text), isNumber_(false) {}
    FormatArg(const std::wstring& text) : text_(text), isNumber_(false) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FormatArg(T number) : number_(static_cast<long long>(number)), isNumber_(true) {}

    bool IsNumber() const { return isNumber_; }
    const std::wstring& Text() const { return text_; }
    long long Number() const { return number_; }

private:
    std::wstring text_;
    long long number_ = 0;
    bool isNumber_;
};

// Formats `pattern` into `out`. False (out empty) when an insert names a
// missing argument or its conversion is not one of d i u x X o c s S.
// A number given for "s" is written in decimal; a text given for a numeric
// conversion is written as the text.
bool FormatInserts(std::wstring_view pattern, const std::vector<FormatArg>& args, std::wstring& out);
