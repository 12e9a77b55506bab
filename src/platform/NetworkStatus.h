#pragma once
// Whether the computer reaches the internet, as the desktop's network service
// (NetworkManager, on the system bus) sees it. Blocks for at most timeoutMs:
// callers run it off the UI thread.
namespace platform {

enum class Connectivity { Connected, NotConnected, Unknown };

// Unknown when there is no such service or it cannot tell.
Connectivity QueryConnectivity(int timeoutMs = 3000);

} // namespace platform
