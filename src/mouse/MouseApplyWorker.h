#pragma once
// The mouse apply worker: decides between a full write of the current profile
// and the write of the one group that changed, renews the profile tag for what
// reached the device, and hands the page back when it ends.
class MousePage;

// Runs on its own thread, started by MousePage::StartApply with applying set.
// Model, file and control work goes to the UI thread through sent calls; the
// device transfers stay here. The last thing it does is clear applying and
// send WM_ApplyWorkerEnded (1) to the main window.
void ApplyMouseThread(MousePage* page);
