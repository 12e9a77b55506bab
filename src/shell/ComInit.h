#pragma once
// COM and OLE for the UI thread. Nothing needs setting up on this platform, but
// the start-up keeps the step so that its failure path stays real: a test can
// make the COM step fail.
#include <cstdint>

using HRESULT = std::int32_t;

HRESULT CoInitialize(void* reserved);
HRESULT OleInitialize(void* reserved);
inline bool FAILED(HRESULT hr) { return hr < 0; }

void SetComInitFailureForTest(bool fail);
