/*
 * Converts between wchar_t text, UTF-8, UTF-16 units and a configurable "ANSI" charset, parses
 * decimal numbers, and implements the CDuiString operations, including a printf-style formatter
 * for wide text. The ANSI conversions first fetch the current charset from one mutex-guarded
 * state, then use the UTF-8 routines here when it names UTF-8 and iconv for anything else. Bad
 * input does not stop a conversion: it becomes U+FFFD in Unicode output and '?' in charset output.
 * The formatter relies on the same charset for its narrow text arguments, so changing the code
 * page also changes what formatting yields. Case handling covers ASCII letters only and does not
 * depend on the locale.
 */
#include "platform/Text.h"

#include "platform/Diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cwctype>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace text {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Surrogates and values above 0x10FFFF are rejected. A negative wchar_t cast to uint32_t becomes a
// huge number, so it fails here too.
bool IsValidScalar(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// The lead byte carries the length mark and the top bits, and each following byte carries six
// bits. U+20AC takes the three-byte branch: 0xE0|0x2, 0x80|0x02, 0x80|0x2C, giving E2 82 AC. An
// invalid value is replaced first, so the output is well-formed UTF-8 whatever comes in.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (!IsValidScalar(cp)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The locale's charset, read without touching the process locale (a global
// setlocale would change number formatting everywhere). The plain C locale
// reports ASCII; a user-facing tool would only mangle names with that, so it
// counts as UTF-8.
std::string LocaleCharset() {
    // This default stands when newlocale fails or the codeset comes back empty, so the result is
    // never an empty name.
    std::string name = "UTF-8";
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        const char* cs = nl_langinfo_l(CODESET, loc);
        // Copies the name before freelocale, because the pointer may refer to storage owned by the
        // locale object.
        if (cs && *cs) name = cs;
        freelocale(loc);
    }
    if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII") name = "UTF-8";
    return name;
}

// Ignores case, '-' and '_', so "utf-8", "UTF_8" and "utf8" all match and take the built-in path
// instead of iconv.
bool IsUtf8Name(const std::string& cs) {
    std::string n;
    for (char c : cs) {
        if (c != '-' && c != '_') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return n == "UTF8";
}

// The mutex guards the other three fields. A non-empty forced charset wins over the locale's.
struct AnsiState {
    std::mutex mutex;
    std::string forced;          // empty: the locale's charset
    std::string localeCharset;   // read once
    bool localeRead = false;
};

// A function-local static is built on first use and its initialisation is thread-safe, so text can
// be converted even while other globals are being constructed.
AnsiState& State() {
    static AnsiState s;
    return s;
}

// Returns a copy, so callers convert without holding the lock and a concurrent SetAnsiCodePage
// cannot change the name under them. The locale is asked once; later changes to the environment
// are not noticed.
std::string CurrentCharset() {
    AnsiState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.forced.empty()) return s.forced;
    if (!s.localeRead) {
        s.localeCharset = LocaleCharset();
        s.localeRead = true;
    }
    return s.localeCharset;
}

// wchar_t holds UTF-32 in native byte order on Linux.
const char* WideCharsetName() {
    // The byte order is spelled out because plain "UTF-32" lets iconv write or expect a byte order
    // mark, which would show up as an extra character.
    return (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? "UTF-32LE" : "UTF-32BE";
}

// Owns one conversion descriptor. Copying is disabled because two owners would close the same
// descriptor twice. A descriptor also holds shift state, so each conversion opens its own. Check
// ok() before using get().
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() { if (ok()) iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as null.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
private:
    iconv_t cd_;
};

// Hands iconv all the remaining text and resumes where it stopped. For "a€b" into ISO-8859-1,
// iconv writes "a" and stops with two characters left, '?' is added for the euro sign, and the
// next round converts "b". Falls back to UTF-8 when the charset cannot be opened.
std::string WideToCharset(std::wstring_view wide, const std::string& charset) {
    Iconv cd(charset.c_str(), WideCharsetName());
    if (!cd.ok()) return WideToUtf8(wide);
    std::string out;
    out.reserve(wide.size() + 8);
    char buf[256];
    // Character by character on failure so that each unmappable one becomes '?'.
    const wchar_t* p = wide.data();
    const wchar_t* end = p + wide.size();
    while (p < end) {
        wchar_t cp = *p;
        // Only the character at p is checked here. An invalid one further on makes iconv stop in
        // front of it and is then handled by the error branch below.
        if (!IsValidScalar(static_cast<std::uint32_t>(cp))) {
            out += '?';
            ++p;
            continue;
        }
        char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(p));
        size_t inLeft = static_cast<size_t>(end - p) * sizeof(wchar_t);
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
        // Appended before the result is looked at, because iconv may have converted part of the
        // text even when it reports an error.
        out.append(buf, static_cast<size_t>(o - buf));
        // inLeft counts unread bytes, so dividing by the size of wchar_t gives the number of
        // characters still to convert.
        const wchar_t* next = end - inLeft / sizeof(wchar_t);
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is no error: its content is already in out, so the loop goes on from
            // the first unread character.
            if (errno == E2BIG) {
                p = next;
                continue;
            }
            // EILSEQ (or anything else): the character at 'next' cannot be represented.
            out += '?';
            p = next + 1;
            continue;
        }
        p = next;
    }
    // Flush any shift state (stateful encodings).
    char* o = buf;
    size_t oLeft = sizeof buf;
    // A null input asks iconv for the sequence that returns to the initial state, as ISO-2022-JP
    // needs after Japanese text. Stateless charsets write nothing here.
    iconv(cd.get(), nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    return out;
}

// Counterpart of WideToCharset, but bad input becomes U+FFFD and is skipped byte by byte, since
// the length of a broken sequence is unknown. Falls back to UTF-8 decoding when the charset cannot
// be opened.
std::wstring CharsetToWide(std::string_view bytes, const std::string& charset) {
    Iconv cd(WideCharsetName(), charset.c_str());
    if (!cd.ok()) return Utf8ToWide(bytes);
    std::wstring out;
    out.reserve(bytes.size());
    wchar_t buf[128];
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        char* in = const_cast<char*>(p);
        size_t inLeft = static_cast<size_t>(end - p);
        char* o = reinterpret_cast<char*>(buf);
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
        // The output count is in bytes and has to be turned into whole wchar_t values before
        // appending.
        out.append(buf, static_cast<size_t>(o - reinterpret_cast<char*>(buf)) / sizeof(wchar_t));
        p = end - inLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // The missing bytes cannot arrive any more, so the whole tail becomes a single
            // replacement and the loop ends.
            if (errno == EINVAL) {   // truncated sequence at the end
                out += kReplacement;
                break;
            }
            out += kReplacement;   // invalid byte: skip it
            ++p;
            // Puts the descriptor back into its initial state, so that state left by the broken
            // input does not affect the bytes that follow.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

} // namespace

// Strict decoder: the lead byte fixes the length and the range of the second byte, and every later
// byte adds six bits. E2 82 AC starts with cp 0x2, goes to 0x82 and ends as 0x20AC. Malformed
// input never fails the call, it only leaves U+FFFD in the result.
std::wstring Utf8ToWide(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < n) {
        unsigned char b = byte(i);
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int len = 0;
        std::uint32_t cp = 0;
        // Narrowing the second byte is what rejects overlong forms (after E0 and F0), surrogates
        // (after ED) and values above 0x10FFFF (after F4), so cp needs no check at the end.
        unsigned char lo = 0x80, hi = 0xBF;   // allowed range of the second byte
        // C0 and C1 could only start overlong forms, so they fall through to the invalid branch
        // along with stray continuation bytes and F5 to FF.
        if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3; cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;   // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4; cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // One replacement for the longest valid prefix of a broken sequence.
        size_t k = 1;
        bool ok = true;
        for (; k < static_cast<size_t>(len); ++k) {
            if (i + k >= n) { ok = false; break; }
            unsigned char c = byte(i + k);
            unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
            if (c < l || c > h) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out += kReplacement;
            // k counts the lead byte plus the continuation bytes accepted so far, and the
            // offending byte is not consumed. E2 82 41 therefore gives one U+FFFD and then 'A'.
            // Since k is at least 1, the loop always advances.
            i += k;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) AppendUtf8(out, static_cast<std::uint32_t>(c));
    return out;
}

std::wstring AnsiToWide(std::string_view ansi) {
    std::string cs = CurrentCharset();
    if (IsUtf8Name(cs)) return Utf8ToWide(ansi);
    return CharsetToWide(ansi, cs);
}

std::string WideToAnsi(std::wstring_view wide) {
    std::string cs = CurrentCharset();
    if (IsUtf8Name(cs)) return WideToUtf8(wide);
    return WideToCharset(wide, cs);
}

namespace {

bool IsSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// Splits characters above U+FFFF into a surrogate pair. U+1F600 minus 0x10000 is 0xF600; its upper
// bits 0x3D give D83D and its lower ten bits 0x200 give DE00. Surrogate values already in the
// input are passed on or replaced, depending on the flag.
std::vector<std::uint16_t> ToUnits(std::wstring_view wide, bool keepLoneSurrogates) {
    std::vector<std::uint16_t> out;
    out.reserve(wide.size());
    for (wchar_t c : wide) {
        auto cp = static_cast<std::uint32_t>(c);
        if (keepLoneSurrogates && IsSurrogate(cp)) {
            out.push_back(static_cast<std::uint16_t>(cp));
            continue;
        }
        if (!IsValidScalar(cp)) cp = kReplacement;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

// Joins a high unit directly followed by a low one; other surrogates count as lone. With the flag
// set in both directions, units turned into wide text by this function come back unchanged from
// ToUnits, even when they are not valid UTF-16.
std::wstring FromUnits(const std::vector<std::uint16_t>& units, bool keepLoneSurrogates) {
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        std::uint16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            std::uint32_t cp = 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            out += static_cast<wchar_t>(cp);
            // Skips the low half, which the pair has already used up.
            ++i;
        } else if (IsSurrogate(u) && !keepLoneSurrogates) {
            out += kReplacement;
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

} // namespace

std::vector<std::uint16_t> WideToUtf16Units(std::wstring_view wide) { return ToUnits(wide, false); }
std::vector<std::uint16_t> WideToUtf16UnitsKeepingUnits(std::wstring_view wide) { return ToUnits(wide, true); }
std::wstring Utf16UnitsToWide(const std::vector<std::uint16_t>& units) { return FromUnits(units, false); }
std::wstring Utf16UnitsToWideKeepingUnits(const std::vector<std::uint16_t>& units) { return FromUnits(units, true); }

// An empty name goes back to the locale's charset. An unknown name does the same, so a charset
// forced earlier is dropped in that case as well.
void SetAnsiCodePage(const std::string& charset) {
    if (!charset.empty()) {
        // A trial open tells whether iconv knows the name before it is stored. It runs without the
        // lock, so other threads can go on converting.
        Iconv probe(charset.c_str(), WideCharsetName());
        if (!probe.ok()) {
            OutputDebugStringA("unknown code page " + charset + ", keeping the locale's\n");
            AnsiState& s = State();
            std::lock_guard<std::mutex> lock(s.mutex);
            s.forced.clear();
            return;
        }
    }
    AnsiState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.forced = charset;
}

// Gives the charset in effect, which is the locale's when none is forced, so the result is not
// necessarily what was last passed to SetAnsiCodePage.
std::string GetAnsiCodePage() { return CurrentCharset(); }

namespace {

// The range L'\t' to L'\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Sign and digits after leading blanks; saturates at [lo, hi] like the C library.
template <typename T>
T ParseDecimal(std::wstring_view s, bool* negative, unsigned long long limit) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) {
        neg = s[i] == L'-';
        ++i;
    }
    unsigned long long v = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        unsigned d = static_cast<unsigned>(s[i] - L'0');
        // Tests v * 10 + d > limit without computing it, since that could wrap. With limit
        // 2147483648 and v 214748364, a digit 8 still fits but 9 sets overflow. The flag stays
        // set, so further digits cannot undo it.
        if (v > (limit - d) / 10) overflow = true;
        else v = v * 10 + d;
    }
    *negative = neg;
    // Text without digits gives 0, and whatever follows the digits is ignored.
    return static_cast<T>(overflow ? limit : v);
}

} // namespace

int ToInt(std::wstring_view s) {
    bool neg = false;
    // Magnitude limit is INT_MAX+1 so that INT_MIN itself parses.
    auto mag = ParseDecimal<unsigned long long>(s, &neg, static_cast<unsigned long long>(INT_MAX) + 1);
    // INT_MIN is returned directly because its magnitude, 2147483648, does not fit in an int and
    // could not be negated there.
    if (neg) return mag >= static_cast<unsigned long long>(INT_MAX) + 1 ? INT_MIN : -static_cast<int>(mag);
    return mag > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(mag);
}

unsigned long ToULong(std::wstring_view s) {
    bool neg = false;
    auto mag = ParseDecimal<unsigned long>(s, &neg, ULONG_MAX);
    // wcstoul negates a leading '-' in unsigned arithmetic; overflow gives ULONG_MAX.
    if (mag == ULONG_MAX) return ULONG_MAX;
    // "-1" therefore gives ULONG_MAX, the same wrap-around the C library has.
    return neg ? static_cast<unsigned long>(0UL - mag) : mag;
}

// Folds A to Z only, so 'Ä' and 'ä' count as different under every locale.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace text

// ---- CDuiString ---------------------------------------------------------------

namespace {

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Pads a converted field to its width the way printf does.
void AppendPadded(std::wstring& out, std::wstring_view body, int width, bool left) {
    // A negative width means none was given. Text longer than the width is kept whole, as the
    // width is only a minimum.
    size_t pad = width > 0 && static_cast<size_t>(width) > body.size() ? static_cast<size_t>(width) - body.size() : 0;
    if (!left) out.append(pad, L' ');
    out.append(body);
    if (left) out.append(pad, L' ');
}

// Reads each conversion in the order flags, width, precision, length, type. Numbers are handed to
// snprintf with a rebuilt narrow format, while text and characters are handled here because their
// wide and narrow meanings differ. Arguments must be fetched in exactly the order and types the
// format implies, since one wrong va_arg spoils all later ones. The caller keeps ownership of args
// and ends it. A null format gives an empty string.
std::wstring FormatWide(const wchar_t* fmt, va_list args) {
    std::wstring out;
    if (!fmt) return out;
    for (const wchar_t* p = fmt; *p;) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        const wchar_t* start = p++;
        if (*p == L'%') {
            out += L'%';
            ++p;
            continue;
        }
        // Flags come before the width so that a leading zero counts as a flag: "%05d" gives flag
        // '0' and width 5. The test for *p is needed because wcschr also finds the terminator.
        std::string flags;
        while (*p && std::wcschr(L"-+ #0", *p)) flags += static_cast<char>(*p++);
        bool left = flags.find('-') != std::string::npos;
        int width = -1;
        if (*p == L'*') {
            width = va_arg(args, int);
            // A negative '*' width means left alignment, so -6 acts like "%-6d". The flag is added
            // to flags for snprintf and set in left for AppendPadded.
            if (width < 0) { left = true; flags += '-'; width = -width; }
            ++p;
        } else if (*p >= L'0' && *p <= L'9') {
            // The cap keeps the multiplication from overflowing an int; digits beyond it are still
            // consumed, so parsing stays in step.
            width = 0;
            while (*p >= L'0' && *p <= L'9') width = std::min(width * 10 + (*p++ - L'0'), 100000);
        }
        int precision = -1;
        if (*p == L'.') {
            ++p;
            // A dot without digits means precision 0, as in "%.f", whereas -1 stands for no
            // precision at all.
            precision = 0;
            if (*p == L'*') {
                precision = va_arg(args, int);
                if (precision < 0) precision = -1;
                ++p;
            } else {
                while (*p >= L'0' && *p <= L'9') precision = std::min(precision * 10 + (*p++ - L'0'), 100000);
            }
        }
        // Length modifiers; the argument sizes are this platform's.
        std::string length;
        // The chained tests for I64 and I32 stop at the first mismatch, so they never read past
        // the terminator. I64 maps to "ll", and I32 needs no modifier because the argument is a
        // plain int.
        if (*p == L'h') { length = "h"; ++p; if (*p == L'h') { length = "hh"; ++p; } }
        else if (*p == L'l') { length = "l"; ++p; if (*p == L'l') { length = "ll"; ++p; } }
        else if (*p == L'I' && p[1] == L'6' && p[2] == L'4') { length = "ll"; p += 3; }
        else if (*p == L'I' && p[1] == L'3' && p[2] == L'2') { p += 3; }
        else if (*p == L'z' || *p == L'j' || *p == L't' || *p == L'L') { length = static_cast<char>(*p); ++p; }
        wchar_t conv = *p;
        // The format ended inside a conversion, so the text from the '%' on is copied as it
        // stands: "50%" stays "50%".
        if (!conv) {
            out.append(start);
            break;
        }
        ++p;
        std::string head = "%" + flags;
        if (width >= 0) head += std::to_string(width);
        if (precision >= 0) head += "." + std::to_string(precision);
        char buf[512];
        // Formats into buf and, when the returned length does not fit, again into a string of
        // exactly that size plus the terminator. The second pass is possible because value was
        // already taken out of the argument list.
        auto appendNarrow = [&](const std::string& f, auto value) {
            int n = std::snprintf(buf, sizeof buf, f.c_str(), value);
            if (n < 0) return;
            if (static_cast<size_t>(n) < sizeof buf) {
                out.append(buf, buf + n);
            } else {
                std::string big(static_cast<size_t>(n) + 1, '\0');
                std::snprintf(big.data(), big.size(), f.c_str(), value);
                out.append(big.begin(), big.begin() + n);
            }
        };
        switch (conv) {
        case L'd': case L'i': {
            std::string f = head + length + "d";
            // va_arg has to name the type that was really passed. Arguments for h and hh arrive as
            // int through default promotion, which is why they share the last branch; snprintf
            // then narrows them.
            if (length == "ll") appendNarrow(f, va_arg(args, long long));
            else if (length == "l") appendNarrow(f, va_arg(args, long));
            else if (length == "z" || length == "t") appendNarrow(f, va_arg(args, std::ptrdiff_t));
            else if (length == "j") appendNarrow(f, va_arg(args, intmax_t));
            else appendNarrow(f, va_arg(args, int));
            break;
        }
        case L'u': case L'x': case L'X': case L'o': {
            std::string f = head + length + static_cast<char>(conv);
            if (length == "ll") appendNarrow(f, va_arg(args, unsigned long long));
            else if (length == "l") appendNarrow(f, va_arg(args, unsigned long));
            else if (length == "z" || length == "t") appendNarrow(f, va_arg(args, size_t));
            else if (length == "j") appendNarrow(f, va_arg(args, uintmax_t));
            else appendNarrow(f, va_arg(args, unsigned int));
            break;
        }
        case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A': {
            // "l" is left out because a float argument arrives as double with or without it. Only
            // "L" changes the argument type.
            std::string f = head + static_cast<char>(conv);
            if (length == "L") appendNarrow(head + "L" + static_cast<char>(conv), va_arg(args, long double));
            else appendNarrow(f, va_arg(args, double));
            break;
        }
        case L'p': {
            appendNarrow("%p", va_arg(args, void*));
            break;
        }
        case L'c': case L'C': {
            // Wide printf: %c is a wide character, %C and %hc a narrow one.
            int v = va_arg(args, int);
            // The step through unsigned char keeps a negative char from being sign-extended into
            // an invalid wide value.
            wchar_t ch = (conv == L'C' || length == "h") ? static_cast<wchar_t>(static_cast<unsigned char>(v))
                                                         : static_cast<wchar_t>(v);
            AppendPadded(out, std::wstring_view(&ch, 1), width, left);
            break;
        }
        case L's': case L'S': {
            // Wide printf: %s is wide text, %S and %hs narrow (ANSI) text.
            std::wstring body;
            if (conv == L'S' || length == "h") {
                const char* s = va_arg(args, const char*);
                body = s ? text::AnsiToWide(s) : std::wstring(L"(null)");
            } else {
                const wchar_t* s = va_arg(args, const wchar_t*);
                body = s ? std::wstring(s) : std::wstring(L"(null)");
            }
            // Precision counts wide characters, after any conversion from ANSI, and is applied
            // before padding: "%8.3s" with "abcdef" gives five blanks and "abc". The argument has
            // been read in full by then, so it must be null-terminated even when a precision is
            // given.
            if (precision >= 0 && body.size() > static_cast<size_t>(precision)) body.resize(static_cast<size_t>(precision));
            AppendPadded(out, body, width, left);
            break;
        }
        default:
            // Not a conversion we know: keep it as written.
            out.append(start, p);
            break;
        }
    }
    return out;
}

} // namespace

// A negative len means up to the terminator. Otherwise exactly len characters are taken, so s must
// have that many readable.
void CDuiString::Assign(const wchar_t* s, int len) {
    if (!s) {
        s_.clear();
        return;
    }
    size_t n = len < 0 ? std::wcslen(s) : static_cast<size_t>(len);
    s_.assign(s, n);
}

// Null counts as empty, and the result is reduced to -1, 0 or 1.
int CDuiString::Compare(const wchar_t* s) const {
    int r = s_.compare(s ? s : L"");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Compares the common length first; if that part is equal, the shorter string sorts first, so "ab"
// comes before "ABC".
int CDuiString::CompareNoCase(const wchar_t* s) const {
    std::wstring_view o(s ? s : L"");
    size_t n = std::min(s_.size(), o.size());
    for (size_t i = 0; i < n; ++i) {
        wchar_t a = AsciiLower(s_[i]), b = AsciiLower(o[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (s_.size() == o.size()) return 0;
    return s_.size() < o.size() ? -1 : 1;
}

int CDuiString::Find(wchar_t ch, int start) const {
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) > s_.size()) return -1;
    size_t r = s_.find(ch, static_cast<size_t>(start));
    return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

// A start equal to the length passes the check, so an empty or null pattern is found there: in
// "abc" with start 3 the result is 3.
int CDuiString::Find(const wchar_t* s, int start) const {
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) > s_.size()) return -1;
    size_t r = s_.find(s ? s : L"", static_cast<size_t>(start));
    return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

int CDuiString::ReverseFind(wchar_t ch) const {
    size_t r = s_.rfind(ch);
    return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

CDuiString CDuiString::Left(int n) const {
    if (n <= 0) return CDuiString();
    return CDuiString(s_.substr(0, static_cast<size_t>(n)));
}

// A negative pos becomes 0 without shortening n, so Mid(-2, 3) gives the first three characters. A
// negative n takes the rest of the string.
CDuiString CDuiString::Mid(int pos, int n) const {
    if (pos < 0) pos = 0;
    if (static_cast<size_t>(pos) >= s_.size()) return CDuiString();
    if (n < 0) return CDuiString(s_.substr(static_cast<size_t>(pos)));
    return CDuiString(s_.substr(static_cast<size_t>(pos), static_cast<size_t>(n)));
}

CDuiString CDuiString::Right(int n) const {
    if (n <= 0) return CDuiString();
    // Also keeps the subtraction below from wrapping around when n exceeds the length.
    if (static_cast<size_t>(n) >= s_.size()) return *this;
    return CDuiString(s_.substr(s_.size() - static_cast<size_t>(n)));
}

// Searches the unchanged s_ and builds the result aside, so inserted text is not searched again
// and replacing "a" with "aa" ends. Hits do not overlap: "aaa" holds "aa" once. Both arguments may
// point into this string, as s_ is not touched until the end.
int CDuiString::Replace(const wchar_t* from, const wchar_t* to) {
    if (!from || !*from) return 0;   // an empty pattern would match everywhere forever
    std::wstring_view f(from), t(to ? to : L"");
    int count = 0;
    std::wstring out;
    size_t pos = 0;
    for (size_t hit; (hit = s_.find(f, pos)) != std::wstring::npos; pos = hit + f.size()) {
        out.append(s_, pos, hit - pos);
        out.append(t);
        ++count;
    }
    if (count) {
        // Adds what follows the last hit. Without any hit s_ is left alone.
        out.append(s_, pos, std::wstring::npos);
        s_ = std::move(out);
    }
    return count;
}

void CDuiString::MakeUpper() { std::transform(s_.begin(), s_.end(), s_.begin(), AsciiUpper); }
void CDuiString::MakeLower() { std::transform(s_.begin(), s_.end(), s_.begin(), AsciiLower); }

int CDuiString::FormatV(const wchar_t* fmt, va_list args) {
    // The result is complete before s_ is overwritten, so an argument may point to this string's
    // own text.
    s_ = FormatWide(fmt, args);
    return GetLength();
}

// After FormatV has used it, args can only be ended, not read again.
int CDuiString::Format(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = FormatV(fmt, args);
    va_end(args);
    return n;
}

CDuiString CDuiString::Printf(const wchar_t* fmt, ...) {
    CDuiString s;
    va_list args;
    va_start(args, fmt);
    s.FormatV(fmt, args);
    va_end(args);
    return s;
}
