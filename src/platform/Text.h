#pragma once
// Wide text and code-page conversions. Wide text is std::wstring. The "ANSI code
// page" is the locale's charset (UTF-8 on a normal system); a test may force
// another (for example "CP1252") to exercise lossy conversions, where characters
// the code page lacks become '?'. Files that store names as arrays of UTF-16 code
// units are converted at the file boundary (surrogate pairs included).
#include <cstdarg>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace text {

std::wstring Utf8ToWide(std::string_view utf8);   // invalid bytes become U+FFFD
std::string WideToUtf8(std::wstring_view wide);
std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);   // unmappable -> '?'
std::vector<std::uint16_t> WideToUtf16Units(std::wstring_view wide);
std::wstring Utf16UnitsToWide(const std::vector<std::uint16_t>& units); // lone surrogates -> U+FFFD
// The same for names that must come back unit for unit: a lone surrogate stays
// a wide character of its own value, and is written back as that unit. Text
// made from such a name for display or a JSON string shows U+FFFD in its place.
std::wstring Utf16UnitsToWideKeepingUnits(const std::vector<std::uint16_t>& units);
std::vector<std::uint16_t> WideToUtf16UnitsKeepingUnits(std::wstring_view wide);

// "" selects the locale's charset (the default).
void SetAnsiCodePage(const std::string& charset);
std::string GetAnsiCodePage();

// Forces a code page for the life of the object (tests), then returns to the locale's.
class ScopedAnsiCodePage {
public:
    explicit ScopedAnsiCodePage(const std::string& charset) { SetAnsiCodePage(charset); }
    ~ScopedAnsiCodePage() { SetAnsiCodePage(""); }
    ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
    ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;
};

// Decimal conversions with the C library's atoi / wcstoul rules: optional sign,
// leading blanks, digits up to the first non-digit; no digits gives 0.
int ToInt(std::wstring_view s);
unsigned long ToULong(std::wstring_view s);

bool EqualsNoCase(std::wstring_view a, std::wstring_view b);   // ASCII case folding

} // namespace text

// The UI library's string: a std::wstring with the operations the program uses.
class CDuiString {
public:
    CDuiString() = default;
    CDuiString(const wchar_t* s) : s_(s ? s : L"") {}
    CDuiString(const wchar_t* s, int len) : s_(s ? std::wstring(s, len < 0 ? std::wcslen(s) : static_cast<size_t>(len)) : std::wstring()) {}
    CDuiString(std::wstring s) : s_(std::move(s)) {}
    CDuiString(std::wstring_view s) : s_(s) {}
    explicit CDuiString(wchar_t ch) : s_(1, ch) {}

    const wchar_t* GetData() const { return s_.c_str(); }
    operator const wchar_t*() const { return s_.c_str(); }
    const std::wstring& str() const { return s_; }
    std::wstring& str() { return s_; }

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    wchar_t GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }
    void SetAt(int i, wchar_t ch) { s_.at(static_cast<size_t>(i)) = ch; }
    wchar_t operator[](int i) const { return GetAt(i); }

    void Assign(const wchar_t* s, int len = -1);
    void Append(const wchar_t* s) { s_ += s ? s : L""; }
    CDuiString& operator=(const wchar_t* s) { s_ = s ? s : L""; return *this; }
    CDuiString& operator+=(const CDuiString& o) { s_ += o.s_; return *this; }
    CDuiString& operator+=(const wchar_t* s) { Append(s); return *this; }
    CDuiString& operator+=(wchar_t ch) { s_ += ch; return *this; }
    friend CDuiString operator+(const CDuiString& a, const CDuiString& b) { return CDuiString(a.s_ + b.s_); }
    friend CDuiString operator+(const CDuiString& a, const wchar_t* b) { return CDuiString(a.s_ + (b ? b : L"")); }
    friend CDuiString operator+(const wchar_t* a, const CDuiString& b) { return CDuiString((a ? std::wstring(a) : std::wstring()) + b.s_); }

    friend bool operator==(const CDuiString& a, const CDuiString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CDuiString& a, const wchar_t* b) { return a.s_ == (b ? b : L""); }
    friend bool operator!=(const CDuiString& a, const CDuiString& b) { return !(a == b); }
    friend bool operator!=(const CDuiString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator<(const CDuiString& a, const CDuiString& b) { return a.s_ < b.s_; }

    int Compare(const wchar_t* s) const;          // <0, 0, >0
    int CompareNoCase(const wchar_t* s) const;    // 0 when equal ignoring case
    int Find(wchar_t ch, int start = 0) const;    // -1 when absent
    int Find(const wchar_t* s, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    CDuiString Left(int n) const;
    CDuiString Mid(int pos, int n = -1) const;
    CDuiString Right(int n) const;
    int Replace(const wchar_t* from, const wchar_t* to);   // count replaced
    void MakeUpper();
    void MakeLower();

    // printf-style formatting with the wide-text conventions the program uses:
    // %s takes a const wchar_t*, %d %u %x %X %c with flags and widths (%06X,
    // %02X, %0d). Returns the new length.
    int Format(const wchar_t* fmt, ...);
    static CDuiString Printf(const wchar_t* fmt, ...);
    int FormatV(const wchar_t* fmt, va_list args);

private:
    std::wstring s_;
};
