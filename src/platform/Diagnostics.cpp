/*
 * Sends the program's texts to the installed capture or, without one, to stderr or stdout.
 * Ordinary texts reach a stream only when debugging is switched on, while a reported problem is
 * written regardless. One mutex guards the capture pointer and the writing, so texts from several
 * threads do not mix.
 */
#include "platform/Diagnostics.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::mutex g_sinkMutex;
platform::DiagnosticsCapture* g_capture = nullptr;

bool DebugEnabled() {
    // Read once, at the first text that finds no capture; a later change of the variable has no
    // effect.
    static const bool enabled = [] {
        const char* v = std::getenv("PERICONF_DEBUG");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

void Emit(std::string_view text, std::FILE* stream) {
    // Held through Add() as well, so a capture being destroyed on another thread waits until the
    // text is stored.
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_capture) {
        g_capture->Add(std::string(text));
        return;
    }
    if (DebugEnabled()) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
}

} // namespace

void OutputDebugString(std::wstring_view text) { Emit(text::WideToUtf8(text), stderr); }

void OutputDebugStringA(std::string_view text) { Emit(text, stderr); }

void ConsoleOutput(std::string_view text) { Emit(text, stdout); }

void ReportProblem(std::string_view line) {
    std::string text = "periconf: ";
    // Line breaks inside the text become blanks, so "a\nb" is reported as "periconf: a b".
    for (char c : line) text += (c == '\n' || c == '\r') ? ' ' : c;
    text += '\n';
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_capture) {
        g_capture->Add(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace platform {

DiagnosticsCapture::DiagnosticsCapture() {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_capture = this;
}

DiagnosticsCapture::~DiagnosticsCapture() {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    // A newer capture may have taken over; it then stays installed.
    if (g_capture == this) g_capture = nullptr;
}

std::vector<std::string> DiagnosticsCapture::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

bool DiagnosticsCapture::Contains(std::string_view fragment) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& t : texts_) {
        if (t.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void DiagnosticsCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
}

void DiagnosticsCapture::Add(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(std::move(text));
}

} // namespace platform
