/*
 * Expands numbered inserts and escapes in string-table patterns. FormatInserts walks the pattern
 * and hands each insert's conversion to Convert, which checks it and rebuilds it as a wide printf
 * format for AppendFormatted. The pattern's conversion never reaches swprintf unchecked, because
 * its length must match the argument type passed here.
 */
#include "account/message_format.h"

#include <cwchar>

namespace {

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// swprintf into `out`, growing the buffer until the text fits (bounded).
template <typename... Args>
bool AppendFormatted(std::wstring& out, const std::wstring& format, Args... args) {
    // swprintf reports a short buffer only as a negative result, not the size needed, so sizes
    // 128, 512, 2048, 8192 and 32768 are tried in turn. Text that doesn't fit the last one, or
    // can't be converted, gives false.
    for (size_t size = 128; size <= 65536; size *= 4) {
        std::vector<wchar_t> buffer(size);
        int n = std::swprintf(buffer.data(), size, format.c_str(), args...);
        if (n >= 0) {
            out.append(buffer.data(), static_cast<size_t>(n));
            return true;
        }
    }
    return false;
}

// One printf conversion "[flags][width][.precision][length]conv" applied to `arg`.
bool Convert(std::wstring_view conversion, const FormatArg& arg, std::wstring& out) {
    if (conversion.empty()) return false;
    wchar_t conv = conversion.back();
    std::wstring_view head = conversion.substr(0, conversion.size() - 1);
    size_t i = 0;
    while (i < head.size() && std::wstring_view(L"-+ #0").find(head[i]) != std::wstring_view::npos) ++i;
    while (i < head.size() && IsDigit(head[i])) ++i;
    if (i < head.size() && head[i] == L'.') {
        ++i;
        while (i < head.size() && IsDigit(head[i])) ++i;
    }
    // Whatever follows flags, width and precision must be a known length prefix. This also rejects
    // "*", which would make swprintf read an argument that isn't passed.
    std::wstring_view length = head.substr(i);
    if (!(length.empty() || length == L"l" || length == L"ll" || length == L"h" || length == L"hh" ||
          length == L"I64" || length == L"w"))
        return false;
    // Keeps flags, width and precision but drops the length, which is replaced by one that fits
    // the stored argument. For example "02hd" becomes "%02lld", matching the long long from
    // Number().
    std::wstring flags(head.substr(0, i));
    if (conv == L's' || conv == L'S') {
        std::wstring text = arg.IsNumber() ? std::to_wstring(arg.Number()) : arg.Text();
        return AppendFormatted(out, L"%" + flags + L"ls", text.c_str());
    }
    if (std::wstring_view(L"diuxXoc").find(conv) == std::wstring_view::npos) return false;
    if (!arg.IsNumber()) {
        // The text goes in as it is: width and precision are ignored here.
        out += arg.Text();
        return true;
    }
    if (conv == L'c') return AppendFormatted(out, L"%" + flags + L"lc", static_cast<wint_t>(arg.Number()));
    std::wstring format = L"%" + flags + L"ll" + conv;
    if (conv == L'd' || conv == L'i') return AppendFormatted(out, format, arg.Number());
    // Unsigned conversions see the 32-bit value, as the platform's formatter does.
    return AppendFormatted(out, format, static_cast<unsigned long long>(static_cast<uint32_t>(arg.Number())));
}

}  // namespace

bool FormatInserts(std::wstring_view pattern, const std::vector<FormatArg>& args, std::wstring& out) {
    out.clear();
    // Built apart from out, so a failure halfway leaves out empty, not partly filled.
    std::wstring result;
    for (size_t i = 0; i < pattern.size(); ++i) {
        wchar_t c = pattern[i];
        // A lone percent sign at the very end has nothing to escape and is kept as a character.
        if (c != L'%' || i + 1 == pattern.size()) {
            result.push_back(c);
            continue;
        }
        wchar_t next = pattern[++i];
        if (next == L'0') break;
        if (!IsDigit(next)) {
            switch (next) {
                case L'n':
                    result.push_back(L'\n');
                    break;
                case L't':
                    result.push_back(L'\t');
                    break;
                case L'r':
                    result.push_back(L'\r');
                    break;
                default:
                    result.push_back(next);
                    break;  // "%%", "%.", "%!", "% " and the rest
            }
            continue;
        }
        size_t number = static_cast<size_t>(next - L'0');
        // Takes a second digit greedily: "%12" is argument 12, never argument 1 followed by "2". A
        // leading zero can't get here, since "%0" has already ended the text.
        if (i + 1 < pattern.size() && IsDigit(pattern[i + 1])) number = number * 10 + (pattern[++i] - L'0');
        if (number == 0 || number > args.size()) return false;
        std::wstring_view conversion = L"s";
        if (i + 1 < pattern.size() && pattern[i + 1] == L'!') {
            // For "%2!d!" the search starts after the first "!", the conversion is "d", and i
            // moves to the closing "!" so the loop resumes behind it. An unclosed insert fails the
            // whole text, and so does an empty "!!", which Convert rejects.
            size_t close = pattern.find(L'!', i + 2);
            if (close == std::wstring_view::npos) return false;
            conversion = pattern.substr(i + 2, close - (i + 2));
            i = close;
        }
        if (!Convert(conversion, args[number - 1], result)) return false;
    }
    out = std::move(result);
    return true;
}
