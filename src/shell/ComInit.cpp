/*
 * Answers the COM and OLE start-up calls with constants; the test switch affects CoInitialize
 * alone.
 */
#include "shell/ComInit.h"

#include <atomic>

namespace {
std::atomic<bool> g_failCom{false};
constexpr HRESULT kOk = 0;
// Its top bit is set, so it is negative as an HRESULT, which FAILED tests.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
} // namespace

HRESULT CoInitialize(void*) { return g_failCom ? kFail : kOk; }
HRESULT OleInitialize(void*) { return kOk; }
void SetComInitFailureForTest(bool fail) { g_failCom = fail; }
