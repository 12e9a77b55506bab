/*
 * Plays the Bluetooth link library for one emulated device. Connect stores the window and message
 * id that every later event is posted to, Send turns hex text into a command report for the
 * Emulator, and answers and link changes travel back as posted text with a numeric code. The link
 * state, the counters and the forced failures share mutex_, and posting happens once it is
 * released.
 */
#include "emulator/BleFace.h"

#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Window.h"

namespace emulator {

namespace {

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Puts spaces only between bytes, so 06 A1 has none at the end, unlike the text DecodeReportText
// accepts. No bytes give an empty string.
std::string EventText(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace

// Each byte takes three characters, two hex digits of either case and a space, the last byte
// included; "1f " gives 1 * 16 + 15 = 31. On false, report may still hold the bytes decoded before
// the bad group.
bool DecodeReportText(const std::string& text, std::vector<std::uint8_t>& report) {
    report.clear();
    if (text.size() != proto::kFeatureReportSize * 3) return false;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const int high = Digit(text[i]);
        const int low = Digit(text[i + 1]);
        if (high < 0 || low < 0 || text[i + 2] != ' ') return false;
        report.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

BleFace::BleFace(Emulator& emulator, int deviceId) : emu_(emulator), id_(deviceId) {}

BleFace::~BleFace() { Uninstall(); }

void BleFace::Install() {
    std::lock_guard lock(mutex_);
    installed_ = true;
    SetBleLink(this);
}

void BleFace::Uninstall() {
    std::lock_guard lock(mutex_);
    if (!installed_) return;
    installed_ = false;
    // Another link may have been set since Install; it must stay in place.
    if (g_bleLink == this) SetBleLink(nullptr);
}

// Compares whole entries of the comma-separated list, without trimming blanks or ignoring case.
// With "A,B" and product B, the first pass compares "A", then start moves to 2 and "B" matches.
bool BleFace::MatchesDevice(const std::string& names) const {
    const std::string product = text::WideToUtf8(emu_.Setup(id_).product);
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t comma = names.find(',', start);
        const std::size_t end = comma == std::string::npos ? names.size() : comma;
        if (names.compare(start, end - start, product) == 0) return true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return false;
}

// The return value is S_OK even when the connection fails; the caller learns the outcome from the
// posted code, 1 or 3. A forced failure is used up before the names are looked at.
HRESULT BleFace::Connect(const std::string& names, HWND window, std::int32_t message) {
    std::uint8_t battery = 0;
    bool up = false;
    {
        std::lock_guard lock(mutex_);
        connectNames_.push_back(names);
        connectTimes_.push_back(platform::GetClock().NowMs());
        window_ = window;
        message_ = static_cast<UINT>(message);
        if (failConnects_ > 0) {
            --failConnects_;
        } else if (MatchesDevice(names)) {
            linked_ = true;
            up = true;
            battery = emu_.Snapshot(id_).battery;
        }
    }
    // Posted after the lock: the window may be on this thread.
    if (up) {
        PostTextMessage(window, static_cast<UINT>(message), "", 1);
        PostTextMessage(window, static_cast<UINT>(message), EventText({battery}), 16);
    } else {
        PostTextMessage(window, static_cast<UINT>(message), "", 3);
    }
    return S_OK;
}

HRESULT BleFace::Disconnect(short* result) {
    bool wasLinked;
    {
        std::lock_guard lock(mutex_);
        ++disconnects_;
        // Remembering the old state lets a repeated call raise the count and report success
        // without posting code 2 again.
        wasLinked = linked_;
        linked_ = false;
    }
    if (wasLinked) Post(2, "");
    if (result) *result = 1;
    return S_OK;
}

HRESULT BleFace::Send(const std::string& text, short* result) {
    // Stays 0 on each early return, which is how a refused send shows, since the HRESULT is S_OK
    // there too.
    if (result) *result = 0;
    std::vector<std::uint8_t> report;
    {
        std::lock_guard lock(mutex_);
        if (!linked_ || failSends_) return S_OK;
        if (!DecodeReportText(text, report)) {
            ++rejectedSends_;
            return S_OK;
        }
    }
    // Runs with mutex_ released, because Post locks it for the answer. The answer's code carries
    // the command's low four bits: command 9 posts 0x609.
    const std::vector<std::uint8_t> answer = emu_.ProcessCommandReport(id_, report);
    if (result) *result = 1;
    // The library files an answer by the command it answers.
    if (!answer.empty()) Post(0x600 | (report[proto::kPosCommand] & 0x0F), EventText(answer));
    return S_OK;
}

void BleFace::FailConnects(int n) {
    std::lock_guard lock(mutex_);
    failConnects_ = n;
}

void BleFace::FailSends(bool fail) {
    std::lock_guard lock(mutex_);
    failSends_ = fail;
}

// Posts code 2 even if no link was up, and leaves the Disconnects count alone.
void BleFace::DropLink() {
    {
        std::lock_guard lock(mutex_);
        linked_ = false;
    }
    Post(2, "");
}

void BleFace::AskReconnect() { Post(4, ""); }

void BleFace::DeviceGone() {
    DropLink();
    Post(17, "");
}

void BleFace::ReportBattery(std::uint8_t level) { Post(16, EventText({level})); }

void BleFace::ReportButtons(std::uint16_t buttons) { Post(0x500, EventText(emu_.MouseReportFor(id_, buttons))); }

// Copies the target under the lock and posts after it; with no window stored, the event is
// dropped.
void BleFace::Post(int code, const std::string& text) {
    HWND window;
    UINT message;
    {
        std::lock_guard lock(mutex_);
        window = window_;
        message = message_;
    }
    if (window) PostTextMessage(window, message, text, code);
}

bool BleFace::Linked() const {
    std::lock_guard lock(mutex_);
    return linked_;
}

std::vector<std::string> BleFace::ConnectNames() const {
    std::lock_guard lock(mutex_);
    return connectNames_;
}

std::vector<std::uint64_t> BleFace::ConnectTimesMs() const {
    std::lock_guard lock(mutex_);
    return connectTimes_;
}

int BleFace::Disconnects() const {
    std::lock_guard lock(mutex_);
    return disconnects_;
}

int BleFace::RejectedSends() const {
    std::lock_guard lock(mutex_);
    return rejectedSends_;
}

} // namespace emulator
