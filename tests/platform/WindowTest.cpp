/*
 * Exercises windows, their message queues, timers and loops. A window belongs to the thread that
 * created it, and its handler runs there: a send from another thread waits until the owner serves
 * it, while a post only queues. MessageLog records what a window receives and runs the callback
 * set for a message, so tests arrange callbacks, cause traffic, pump or loop, and compare the
 * record. Timers are driven by a virtual clock, so none of these tests has to wait for real time
 * to pass. The remaining tests pin down destruction order, dead handles and window attributes.
 */
#include "platform/Window.h"

#include "platform/Clock.h"
#include "support/MessageLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::LoggedMessage;
using testsupport::MessageLog;

// Numbers above WM_USER are free for private use and cannot collide with WM_TIMER or WM_DESTROY.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;
constexpr UINT kQuit = WM_USER + 3;
constexpr UINT kItem = WM_USER + 4;
constexpr UINT kText = WM_USER + 5;

// A window owned by a thread of its own that waits in its message loop.
class LoopThread {
public:
    LoopThread() {
        std::promise<HWND> ready;
        auto hwnd = ready.get_future();
        // Set before the thread starts, so the log is not being changed while the loop thread
        // reads it.
        log_.On(kQuit, [](HWND, WPARAM, LPARAM) {
            PostQuitMessage(0);
            return 0;
        });
        // A promise can only be moved, and setting its value changes it, hence the move into a
        // mutable lambda.
        thread_ = std::thread([this, ready = std::move(ready)]() mutable {
            // Created inside the thread, because the creating thread becomes the owner and is the
            // one whose loop must run.
            HWND h = CreatePlatformWindow(&log_, L"LoopThread", L"loop thread");
            ready.set_value(h);
            RunMessageLoop();
            DestroyWindow(h);
        });
        // Blocks until the window exists, so Hwnd() is valid as soon as the constructor returns.
        hwnd_ = hwnd.get();
    }
    ~LoopThread() {
        // Sent and not called directly, because PostQuitMessage acts on the calling thread and has
        // to run on the loop thread. The join then keeps log_ alive until the window is gone.
        SendMessage(hwnd_, kQuit);
        thread_.join();
    }
    HWND Hwnd() const { return hwnd_; }
    MessageLog& Log() { return log_; }

private:
    MessageLog log_;
    std::thread thread_;
    HWND hwnd_ = nullptr;
};

TEST(Window, SameThreadSendIsDirectAndReentrant) {
    MessageLog log;
    HWND w = CreatePlatformWindow(&log, L"Reentrant", L"reentrant");
    log.On(kPing, [](HWND h, WPARAM wp, LPARAM) { return SendMessage(h, kPong, wp) + 1; });
    log.On(kPong, [](HWND, WPARAM wp, LPARAM) { return wp * 10; });

    // No loop runs here: the ping handler calls the pong handler directly, 4 * 10 gives 40, and
    // adding 1 gives 41.
    EXPECT_EQ(SendMessage(w, kPing, 4), 41);
    // The ping stands before the pong it caused, so a message is recorded before its callback
    // runs.
    EXPECT_EQ(log.Messages(), (std::vector<LoggedMessage>{{WM_CREATE, 0, 0}, {kPing, 4, 0}, {kPong, 4, 0}}));
    DestroyWindow(w);
}

TEST(Window, CrossThreadSendRunsOnTheOwnerWhileItWaitsInItsLoop) {
    MessageLog log, other;
    HWND w = CreatePlatformWindow(&log, L"CrossSend", L"cross send");
    HWND victim = CreatePlatformWindow(&other, L"CrossSend", L"destroyed from a worker");
    const auto owner = std::this_thread::get_id();
    // Atomic because a handler running on the wrong thread, the very failure looked for, would
    // write it from there.
    std::atomic<bool> handledOnOwner{true};
    auto onOwner = [&] {
        if (std::this_thread::get_id() != owner) handledOnOwner = false;
    };
    log.On(kPing, [&](HWND h, WPARAM wp, LPARAM) {
        onOwner();
        EXPECT_TRUE(IsWindowThread(h));
        return wp + 1;
    });
    log.On(kQuit, [](HWND, WPARAM code, LPARAM) {
        PostQuitMessage(static_cast<int>(code));
        return 0;
    });
    other.On(WM_DESTROY, [&](HWND, WPARAM, LPARAM) {
        onOwner();
        return 0;
    });

    bool direct = false;
    RunOnWindowThread(w, [&] { direct = true; });   // already on the owner thread
    // The flag is read straight after the call, with no pumping between, so the function must have
    // run before the call returned.
    EXPECT_TRUE(direct);

    LRESULT reply = 0;
    bool ranOnOwner = false;
    std::thread worker([&] {
        EXPECT_FALSE(IsWindowThread(w));
        // Each call here blocks until the owner has served it from its loop, so the plain locals
        // are set by the time the worker is joined.
        reply = SendMessage(w, kPing, 41);
        RunOnWindowThread(w, [&] { ranOnOwner = std::this_thread::get_id() == owner; });
        EXPECT_TRUE(DestroyWindow(victim));
        // Must be last: once the loop has ended, the owner no longer serves sends and an earlier
        // call would have nobody to answer it.
        SendMessage(w, kQuit, 5);
    });
    EXPECT_EQ(RunMessageLoop(), 5);
    worker.join();

    EXPECT_EQ(reply, 42);
    EXPECT_TRUE(ranOnOwner);
    EXPECT_TRUE(handledOnOwner);
    EXPECT_FALSE(IsWindow(victim));
    DestroyWindow(w);
}

TEST(Window, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    LoopThread remote;
    MessageLog log;
    HWND local = CreatePlatformWindow(&log, L"MutualSend", L"mutual send");
    const auto owner = std::this_thread::get_id();
    // The remote handler sends back to us while we are blocked in our own send.
    remote.Log().On(kPing, [&](HWND, WPARAM wp, LPARAM) { return SendMessage(local, kPong, wp) + 1; });
    log.On(kPong, [&](HWND, WPARAM wp, LPARAM) {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        return wp * 2;
    });

    // The remote thread sends 5 back, the local handler returns 10 and the remote one adds 1. This
    // can only finish if a thread blocked in a send still serves sends that reach it.
    EXPECT_EQ(SendMessage(remote.Hwnd(), kPing, 5), 11);
    DestroyWindow(local);
}

TEST(Window, WindowsOfAnEndedThreadAreDead) {
    MessageLog log;
    HWND w = nullptr;
    std::thread([&] {
        w = CreatePlatformWindow(&log, L"Ended", L"ended");
        PostMessage(w, kItem);   // never handled
    }).join();
    // Drops the record of the window's creation, so the final check covers only what is tried
    // after the thread has ended.
    log.Clear();

    bool ran = false;
    EXPECT_FALSE(IsWindow(w));
    // A send to a dead window returns 0 at once; waiting for an owner that has ended would never
    // finish.
    EXPECT_EQ(SendMessage(w, kPing), 0);
    EXPECT_FALSE(PostMessage(w, kItem));
    // The function is dropped and not run on the calling thread instead.
    RunOnWindowThread(w, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(Window, PostedMessagesArriveInOrderAndOwnTheirText) {
    MessageLog log;
    HWND w = CreatePlatformWindow(&log, L"Posted", L"posted");
    std::vector<std::string> texts;
    log.On(kText, [&](HWND, WPARAM wp, LPARAM) {
        // The parameter carries a pointer to text held by the queue, so the handler makes its own
        // copy.
        texts.emplace_back(reinterpret_cast<const char*>(wp));
        return 0;
    });
    std::thread([&] {
        PostMessage(w, kItem, 1);
        std::string text = "battery 87, a text longer than any small-string buffer";
        EXPECT_TRUE(PostTextMessage(w, kText, text, 9));
        text.assign(text.size(), 'x');   // the queue holds its own copy
        PostMessage(w, kItem, 2);
    }).join();
    // Posted after the worker has been joined, which fixes the order as 1, the text, 2, -1.
    PostMessage(w, kItem, -1);
    // Clears only the record; the four posted messages are still in the queue, as the next count
    // shows.
    log.Clear();

    EXPECT_EQ(PumpMessages(), 4);
    auto got = log.Messages();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (LoggedMessage{kItem, 1, 0}));
    EXPECT_EQ(got[1].msg, kText);
    EXPECT_EQ(got[1].lParam, 9);
    EXPECT_EQ(got[2], (LoggedMessage{kItem, 2, 0}));
    EXPECT_EQ(got[3], (LoggedMessage{kItem, -1, 0}));
    EXPECT_EQ(texts, std::vector<std::string>{"battery 87, a text longer than any small-string buffer"});

    // Dropped text is freed too (the leak checker of the sanitizer build sees it).
    EXPECT_TRUE(PostTextMessage(w, kText, std::string(100, 'a')));
    // Destroyed with one text still queued: that message is discarded, and the pump below finds
    // nothing.
    DestroyWindow(w);
    EXPECT_FALSE(PostTextMessage(w, kText, std::string(100, 'b')));
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(texts.size(), 1u);
}

TEST(Window, TimersFollowTheVirtualClock) {
    platform::ScopedVirtualClock clock;
    MessageLog log;
    HWND w = CreatePlatformWindow(&log, L"Timers", L"timers");
    ASSERT_TRUE(SetTimer(w, 7, 100));

    // A due timer waits until nothing else is pending.
    clock->Advance(100);
    // The timer is already due here, yet the message posted after it is delivered first.
    PostMessage(w, kItem);
    log.Clear();
    PumpMessages();
    EXPECT_EQ(log.Messages(), (std::vector<LoggedMessage>{{kItem, 0, 0}, {WM_TIMER, 7, 0}}));

    struct Step {
        const char* what;
        std::function<void()> act;
        int fires;
    };
    // The steps share one timer, so their order matters. The timer fires at 100, so 99 more is too
    // early and 1 more is due, at 200. Going on by 350 passes three periods but fires once.
    // Setting it again at 550 puts the next firing at 1050, so 400 is not enough and a further 100
    // is.
    const std::vector<Step> steps = {
        {"not due yet", [&] { clock->Advance(99); }, 0},
        {"due", [&] { clock->Advance(1); }, 1},
        {"overdue periods collapse into one", [&] { clock->Advance(350); }, 1},
        {"set again restarts with the new period", [&] { SetTimer(w, 7, 500); clock->Advance(400); }, 0},
        {"new period reached", [&] { clock->Advance(100); }, 1},
        {"a sleep moves the time too", [&] { Sleep(500); }, 1},
        {"killed", [&] { EXPECT_TRUE(KillTimer(w, 7)); clock->Advance(1000); }, 0},
        {"killing a missing timer is harmless", [&] {
             EXPECT_FALSE(KillTimer(w, 7));
             EXPECT_FALSE(KillTimer(w, 99));
             clock->Advance(1000);
         }, 0},
    };
    for (const auto& step : steps) {
        log.Clear();
        step.act();
        PumpMessages();
        EXPECT_EQ(log.Count(WM_TIMER), step.fires) << step.what;
    }

    SetTimer(w, 8, 10);
    DestroyWindow(w);
    // Destroying the window removes its timers, and a dead window accepts no new one.
    EXPECT_FALSE(HasTimer(w, 8));
    EXPECT_FALSE(SetTimer(w, 8, 10));
}

TEST(Window, TimerSetFromAnotherThreadWakesTheWaitingLoop) {
    platform::ScopedVirtualClock clock;
    MessageLog log;
    HWND w = CreatePlatformWindow(&log, L"TimerWake", L"timer wake");
    const auto owner = std::this_thread::get_id();
    log.On(WM_TIMER, [&](HWND h, WPARAM id, LPARAM) {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        // Stops the repeating timer at its first firing, so the record holds exactly one WM_TIMER.
        KillTimer(h, id);
        PostQuitMessage(static_cast<int>(id));
        return 0;
    });

    // Keeps the worker alive until the loop has returned.
    std::promise<void> loopEnded;
    std::thread worker([&, ended = loopEnded.get_future()] {
        ASSERT_TRUE(SetTimer(w, 3, 20000));
        // Returns once the owner has gone back to waiting, timer known.
        SendMessage(w, kPing);
        // One short of the period, then the last one: 19999 + 1 reaches 20000, and only the second
        // step makes the timer due.
        clock->Advance(19999);
        clock->Advance(1);
        ended.wait();   // our thread's end must not be what wakes the owner
    });
    EXPECT_EQ(RunMessageLoop(), 3);
    loopEnded.set_value();
    worker.join();
    EXPECT_EQ(log.WParams(WM_TIMER), std::vector<WPARAM>{3});
    DestroyWindow(w);
}

TEST(Window, ModalLoopDispatchesEverythingUntilItsWindowIsDestroyed) {
    platform::ScopedVirtualClock clock;
    MessageLog main, dialog;
    HWND mainWnd = CreatePlatformWindow(&main, L"ModalMain", L"modal main");
    HWND dialogWnd = CreatePlatformWindow(&dialog, L"ModalDialog", L"modal dialog", mainWnd);
    // The dialog goes away once a posted message, a timer and a sent message of
    // the main window have all been handled inside the modal loop.
    std::atomic<int> events{0};
    auto handled = [&] {
        // Whichever event comes third closes the dialog, because the order of the timer and the
        // worker's send is not fixed.
        if (++events == 3) DestroyWindow(dialogWnd);
        return 0;
    };
    main.On(kItem, [&](HWND, WPARAM, LPARAM) {
        // Moving the clock from inside the handler makes the timer due only while the modal loop
        // is already running.
        clock->Advance(1000);
        return handled();
    });
    main.On(WM_TIMER, [&](HWND, WPARAM, LPARAM) { return handled(); });
    main.On(kPing, [&](HWND, WPARAM, LPARAM) { return handled(); });
    SetTimer(mainWnd, 1, 1000);
    PostMessage(mainWnd, kItem);
    // The send may start before the modal loop does; it then waits until that loop serves it.
    std::thread worker([&] { SendMessage(mainWnd, kPing); });

    // True means that the loop ended because its window was destroyed; the next test gets false
    // for a quit.
    EXPECT_TRUE(RunModalLoop(dialogWnd));
    worker.join();
    EXPECT_FALSE(IsWindow(dialogWnd));
    EXPECT_EQ(dialog.Count(WM_DESTROY), 1);
    EXPECT_EQ(main.Count(WM_TIMER), 1);
    EXPECT_TRUE(IsWindow(mainWnd));
    DestroyWindow(mainWnd);
}

TEST(Window, QuitInsideAModalLoopEndsItAndReachesTheOuterLoop) {
    MessageLog main, dialog;
    HWND mainWnd = CreatePlatformWindow(&main, L"QuitMain", L"quit main");
    bool modalResult = true, dialogAliveAfter = false;
    dialog.On(kItem, [](HWND, WPARAM, LPARAM) {
        PostQuitMessage(3);
        return 0;
    });
    main.On(kItem, [&](HWND h, WPARAM, LPARAM) {
        HWND d = CreatePlatformWindow(&dialog, L"QuitDialog", L"quit dialog", h);
        PostMessage(d, kItem);
        // Runs inside a handler called by the outer loop. The quit ends this inner loop but leaves
        // the dialog alive, so the caller has to destroy it.
        modalResult = RunModalLoop(d);
        dialogAliveAfter = IsWindow(d);
        DestroyWindow(d);
        return 0;
    });
    PostMessage(mainWnd, kItem);

    // The same quit, with code 3, then ends the outer loop, which uses it up: QuitPosted is false
    // afterwards.
    EXPECT_EQ(RunMessageLoop(), 3);
    EXPECT_FALSE(modalResult);
    EXPECT_TRUE(dialogAliveAfter);
    EXPECT_FALSE(QuitPosted());

    // Pumping by hand keeps a quit for the loop that comes later.
    PostQuitMessage(4);
    PostMessage(mainWnd, kPing);
    // Only the ping is counted; the quit posted before it stays pending.
    EXPECT_EQ(PumpMessages(), 1);
    int code = 0;
    // Asking for the code does not use the quit up, as the loop below still returns 4.
    EXPECT_TRUE(QuitPosted(&code));
    EXPECT_EQ(code, 4);
    EXPECT_EQ(RunMessageLoop(), 4);
    DestroyWindow(mainWnd);
}

// Deletes itself on its last message, as window objects of the program do.
class SelfDeleting : public IMessageHandler {
public:
    // Both results live with the caller, so they can be read after the object has deleted itself.
    SelfDeleting(std::vector<UINT>& seen, bool& deleted) : seen_(seen), deleted_(deleted) {}
    ~SelfDeleting() override { deleted_ = true; }
    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM) override {
        seen_.push_back(msg);
        if (msg == WM_DESTROY) {
            EXPECT_FALSE(DestroyWindow(hwnd));   // re-entrant: harmless
        }
        // The message is recorded before this point, and nothing after the delete touches a
        // member.
        if (msg == WM_NCDESTROY) delete this;
        return 0;
    }

private:
    std::vector<UINT>& seen_;
    bool& deleted_;
};

TEST(Window, HandlerMayDeleteItselfOnNcDestroy) {
    std::vector<UINT> seen;
    bool deleted = false;
    // Allocated with new and never deleted here: the object frees itself while the window is being
    // destroyed.
    HWND w = CreatePlatformWindow(new SelfDeleting(seen, deleted), L"SelfDeleting", L"self deleting");
    // A message and a timer are left pending on purpose; neither may reach the object once it is
    // gone.
    PostMessage(w, kItem);
    SetTimer(w, 1, 1);

    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));

    // Nothing reaches the deleted object afterwards.
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(SendMessage(w, kPing), 0);
    EXPECT_FALSE(PostMessage(w, kItem));
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Window, DeadHandlesAreNeverReused) {
    MessageLog log;
    HWND dead = CreatePlatformWindow(&log, L"Reuse", L"reuse");
    DestroyWindow(dead);
    std::set<HWND> fresh;
    // Each window is destroyed before the next is created, which gives a freed handle every chance
    // to come back. A set of 200 entries shows that the new handles differ among themselves too.
    for (int i = 0; i < 200; ++i) {
        HWND w = CreatePlatformWindow(&log, L"Reuse", L"reuse");
        fresh.insert(w);
        DestroyWindow(w);
    }
    EXPECT_EQ(fresh.count(dead), 0u);
    EXPECT_EQ(fresh.size(), 200u);
    EXPECT_FALSE(IsWindow(dead));
    EXPECT_EQ(FindWindowByClass(L"Reuse"), nullptr);
}

TEST(Window, AttributesAreRecordedPerWindow) {
    MessageLog log;
    HWND a = CreatePlatformWindow(&log, L"AttrA", L"Alpha");
    HWND b = CreatePlatformWindow(&log, L"AttrB", L"Beta", a);

    EXPECT_EQ(FindWindowByTitle(L"Alpha"), a);
    EXPECT_EQ(FindWindowByClass(L"AttrB"), b);
    EXPECT_EQ(FindWindowByTitle(L"alpha"), nullptr);   // exact match
    EXPECT_EQ(GetOwnerWindow(b), a);
    SetWindowTitle(a, L"Gamma");
    EXPECT_EQ(FindWindowByTitle(L"Alpha"), nullptr);
    EXPECT_EQ(GetWindowTitle(a), L"Gamma");
    EXPECT_EQ(GetWindowClass(a), L"AttrA");

    EXPECT_FALSE(IsWindowVisible(a));
    ShowWindow(a, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(a));
    ShowWindow(a, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(a));
    ShowWindow(a, SW_RESTORE);   // shows a hidden window and un-minimises it
    EXPECT_TRUE(IsWindowVisible(a));
    EXPECT_FALSE(IsIconic(a));

    ShowWindow(b, SW_SHOW);
    EXPECT_EQ(GetTopWindow(), b);
    BringWindowToTop(a);
    EXPECT_EQ(GetTopWindow(), a);
    SetWindowTopmost(b, true);
    // Raising a does not put it above b while b is topmost.
    BringWindowToTop(a);
    EXPECT_EQ(GetTopWindow(), b);   // topmost stays above
    SetWindowTopmost(b, false);     // "raise": still first among the others
    EXPECT_EQ(GetTopWindow(), b);
    EXPECT_FALSE(IsWindowTopmost(b));

    EXPECT_TRUE(MoveWindow(b, 10, 20, 300, 200));
    RECT r;
    ASSERT_TRUE(GetWindowRect(b, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.Height(), 200);
    EnableWindow(a, false);
    EXPECT_FALSE(IsWindowEnabled(a));

    SetForegroundWindow(a);
    EXPECT_EQ(GetForegroundWindow(), a);
    // Window b was created with a as its owner and ends with it. The foreground then becomes empty
    // and does not pass to another window.
    DestroyWindow(a);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_FALSE(GetWindowRect(a, &r));
    // The expected work area is 1920 by 1080.
    EXPECT_EQ(GetWorkArea().Width(), 1920);
    EXPECT_EQ(GetWorkArea().Height(), 1080);
    DestroyWindow(b);
}

} // namespace

namespace {

TEST(Window, OwnedWindowsEndWithTheirOwnerBeforeIt) {
    std::vector<std::string> order;
    MessageLog ownerLog, boxLog, innerLog;
    // The owner notes its WM_DESTROY and the others their WM_NCDESTROY. The order therefore shows
    // that owned windows have had their last message before the owner's destruction message
    // arrives.
    ownerLog.On(WM_DESTROY, [&](HWND, WPARAM, LPARAM) { order.push_back("owner"); return 0; });
    boxLog.On(WM_NCDESTROY, [&](HWND, WPARAM, LPARAM) { order.push_back("box"); return 0; });
    innerLog.On(WM_NCDESTROY, [&](HWND, WPARAM, LPARAM) { order.push_back("inner"); return 0; });
    HWND owner = CreatePlatformWindow(&ownerLog, L"Owner", L"owner");
    HWND box = CreatePlatformWindow(&boxLog, L"Box", L"box", owner);
    HWND inner = CreatePlatformWindow(&innerLog, L"Inner", L"inner", box);
    // Has no owner, so it must survive. It shares innerLog, so destroying it would add another
    // "inner"; that is why the order is compared first.
    HWND other = CreatePlatformWindow(&innerLog, L"Other", L"other");

    DestroyWindow(owner);

    EXPECT_FALSE(IsWindow(box));
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_TRUE(IsWindow(other));
    // The chain ends from the innermost window outwards: inner belongs to box, and box to owner.
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "box", "owner"}));
    DestroyWindow(other);
}

} // namespace
