/*
 * Implements windows, message queues, timers and loops on plain threads. A window belongs to the
 * thread that created it, and its handler is called on that thread. Messages sent or posted from
 * elsewhere go into the owner's ThreadState, which wakes it, and its loop takes them out through
 * DispatchNext. When nothing is pending, WaitForWork blocks on a condition variable, or in poll()
 * once the thread has outside event sources. Changes of window state are recorded in the registry
 * first and then passed to the window system, if one is set.
 */
#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/WindowSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// One lock guards the whole layer: windows, queues and timers. Handlers are never
// called with it held, so they may re-enter the layer freely.

namespace {

struct ThreadState;

// An outside event source of a thread's loop; `serial` tells a source that was
// removed and replaced (same fd) from the one a copy was taken of.
struct LoopSource {
    int fd = -1;
    std::uint64_t serial = 0;
    std::function<int()> dispatch;
    std::function<LoopWait()> wait;   // null: readable, no deadline
};

// A call in flight between two threads. Sender and receiver share it; `done` and `result` are
// written and read under the registry lock.
struct SentMessage {
    UINT_PTR target = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> fn;              // RunOnWindowThread instead of a message
    std::shared_ptr<ThreadState> sender;   // woken when done
    bool done = false;
    LRESULT result = 0;
};

// Move-only because of `text`, so the payload has one owner from posting until the handler has
// returned or the message is dropped.
struct PostedMessage {
    UINT_PTR target = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::unique_ptr<std::string> text;     // owned payload of PostTextMessage
};

struct ThreadState {
    // Runs when the last reference goes. A SentMessage keeps its sender's state alive, so a late
    // Wake still finds an open descriptor.
    ~ThreadState() {
        if (wakeFd >= 0) ::close(wakeFd);
    }
    // Signals both channels, because a thread with sources still waits on the condition variable
    // inside SendAcross. Callers hold the registry lock, so a wake cannot slip in between a
    // waiter's check and its wait.
    void Wake() {
        cv.notify_all();
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }
    std::condition_variable cv;
    // A thread whose loop also waits on an outside source (the window system's
    // connection) waits in poll(): wakeFd stands in for the condition variable.
    int wakeFd = -1;
    std::vector<LoopSource> sources;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<PostedMessage> posted;
    bool alive = true;
    bool quit = false;
    int quitCode = 0;
};

struct Timer {
    std::uint32_t interval = 0;
    std::uint64_t due = 0;
};

struct WindowRec {
    UINT_PTR id = 0;
    IMessageHandler* handler = nullptr;
    std::shared_ptr<ThreadState> thread;
    std::wstring className;
    std::wstring title;
    HWND owner = nullptr;
    bool visible = false;
    bool minimized = false;
    bool enabled = true;
    bool topmost = false;
    bool destroying = false;
    double opacity = 1.0;
    RECT rect{};
    std::uint64_t zStamp = 0;
    std::map<UINT_PTR, Timer> timers;
};

struct Registry {
    std::mutex mutex;
    std::map<UINT_PTR, std::shared_ptr<WindowRec>> windows;
    std::vector<std::weak_ptr<ThreadState>> threads;
    // Handles are ids that are never reused, so a stale handle is always dead.
    UINT_PTR nextId = 0x10000;
    std::uint64_t nextZ = 0;
    // Id of the foreground window, 0 when there is none.
    UINT_PTR foreground = 0;
    RECT workArea{0, 0, 1920, 1080};
};

// Atomic, so it can be read without the registry lock. Null means no window system is attached,
// and changes then stay in the registry.
std::atomic<platform::WindowSystem*> g_windowSystem{nullptr};

// The window system is told of every change after the registry lock is dropped,
// since it reads window state back through this layer.
platform::WindowSystem* System() { return g_windowSystem.load(); }

void WakeAllThreads();

// Leaked on purpose: threads that outlive main may still touch it during exit.
Registry& Reg() {
    static Registry* reg = [] {
        auto* r = new Registry;
        platform::SetClockAdvanceListener([] { WakeAllThreads(); });
        return r;
    }();
    return *reg;
}

using Lock = std::unique_lock<std::mutex>;

// Wakes the live threads and drops entries of ended ones on the way, which keeps the list from
// growing as threads come and go.
void WakeAllThreadsLocked(Registry& reg) {
    auto& threads = reg.threads;
    threads.erase(std::remove_if(threads.begin(), threads.end(),
                                 [](const std::weak_ptr<ThreadState>& w) { return w.expired(); }),
                  threads.end());
    for (auto& w : threads) {
        if (auto ts = w.lock()) ts->Wake();
    }
}

void WakeAllThreads() {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    WakeAllThreadsLocked(reg);
}

void EndThread(const std::shared_ptr<ThreadState>& ts);

// The calling thread's queue; on thread exit its windows and messages go away and
// senders waiting on it are released.
struct ThreadHolder {
    std::shared_ptr<ThreadState> state;
    ~ThreadHolder() {
        if (state) EndThread(state);
    }
};

// Its destructor is what triggers EndThread when a thread that used this layer exits.
thread_local ThreadHolder t_holder;

// Call with the registry lock held.
const std::shared_ptr<ThreadState>& CurrentThreadLocked(Registry& reg) {
    if (!t_holder.state) {
        t_holder.state = std::make_shared<ThreadState>();
        reg.threads.push_back(t_holder.state);
    }
    return t_holder.state;
}

// Removes the thread's windows without sending them WM_DESTROY or WM_NCDESTROY. Senders still
// waiting get result 0; without that they would block for good. `alive` turns false under the same
// lock that SendAcross and Post check it under, so nothing is queued afterwards.
void EndThread(const std::shared_ptr<ThreadState>& ts) {
    auto& reg = Reg();
    // Declared outside the locked block so that the dropped payloads are freed after the lock is
    // released.
    std::deque<PostedMessage> dropped;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        ts->alive = false;
        for (auto it = reg.windows.begin(); it != reg.windows.end();) {
            if (it->second->thread == ts) {
                if (reg.foreground == it->first) reg.foreground = 0;
                it = reg.windows.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& m : ts->sent) {
            m->done = true;
            m->result = 0;
            m->sender->Wake();
        }
        ts->sent.clear();
        dropped.swap(ts->posted);
        WakeAllThreadsLocked(reg);
    }
}

UINT_PTR IdOf(HWND hwnd) { return reinterpret_cast<UINT_PTR>(hwnd); }
HWND HandleOf(UINT_PTR id) { return reinterpret_cast<HWND>(id); }

// The pointer is good only while the lock is held. After the lock was dropped around a handler the
// record may be gone and has to be looked up again.
WindowRec* FindLocked(Registry& reg, HWND hwnd) {
    if (!hwnd) return nullptr;
    auto it = reg.windows.find(IdOf(hwnd));
    return it == reg.windows.end() ? nullptr : it->second.get();
}

IMessageHandler* HandlerLocked(Registry& reg, UINT_PTR id) {
    auto it = reg.windows.find(id);
    return it == reg.windows.end() ? nullptr : it->second->handler;
}

// Runs one sent message on the owner thread. Called with the lock held; drops it
// around the handler.
void HandleSent(Registry& reg, Lock& lk, const std::shared_ptr<SentMessage>& m) {
    LRESULT result = 0;
    if (m->fn) {
        // A function whose window died while it was queued is skipped; its sender still gets
        // released, with result 0.
        bool live = reg.windows.count(m->target) != 0;
        if (live) {
            lk.unlock();
            m->fn();
            lk.lock();
        }
    } else if (IMessageHandler* h = HandlerLocked(reg, m->target)) {
        lk.unlock();
        result = h->HandleWindowMessage(HandleOf(m->target), m->msg, m->wParam, m->lParam);
        lk.lock();
    }
    m->result = result;
    m->done = true;
    m->sender->Wake();
}

// Handles one message only, so that callers recheck their own condition after each. The entry
// leaves the queue before its handler runs; a nested loop inside the handler therefore goes on
// with the next one.
bool DispatchOneSent(Registry& reg, Lock& lk, ThreadState& ts) {
    if (ts.sent.empty()) return false;
    auto m = ts.sent.front();
    ts.sent.pop_front();
    HandleSent(reg, lk, m);
    return true;
}

using FiredSet = std::set<std::pair<UINT_PTR, UINT_PTR>>;

// The earliest due timer of this thread's windows, skipping those in `skip`.
bool TakeDueTimer(Registry& reg, const std::shared_ptr<ThreadState>& ts, const FiredSet* skip,
                  UINT_PTR& window, UINT_PTR& timerId) {
    const std::uint64_t now = platform::GetClock().NowMs();
    Timer* best = nullptr;
    for (auto& [id, rec] : reg.windows) {
        if (rec->thread != ts || rec->destroying) continue;
        for (auto& [tid, timer] : rec->timers) {
            if (timer.due > now) continue;
            if (skip && skip->count({id, tid})) continue;
            if (!best || timer.due < best->due) {
                best = &timer;
                window = id;
                timerId = tid;
            }
        }
    }
    if (!best) return false;
    // Overdue periods collapse into one WM_TIMER.
    best->due = now + best->interval;
    return true;
}

// Handles the next pending item of the calling thread: sent messages first, then
// posted ones, then (when nothing else waits and no quit is pending) a due timer.
bool DispatchNext(Registry& reg, Lock& lk, const std::shared_ptr<ThreadState>& ts, FiredSet* fired,
                  bool timersDespiteQuit) {
    if (DispatchOneSent(reg, lk, *ts)) return true;
    if (!ts->posted.empty()) {
        PostedMessage m = std::move(ts->posted.front());
        ts->posted.pop_front();
        if (IMessageHandler* h = HandlerLocked(reg, m.target)) {
            // For a text message wParam is a pointer into the payload. It ends with the handler
            // call, so a handler that needs the text later must copy it.
            WPARAM wp = m.text ? reinterpret_cast<WPARAM>(m.text->c_str()) : m.wParam;
            lk.unlock();
            h->HandleWindowMessage(HandleOf(m.target), m.msg, wp, m.lParam);
            m.text.reset();
            lk.lock();
        }
        return true;
    }
    // Sent and posted messages are still handled after a quit, but timers are held back; a
    // repeating timer could otherwise delay the end of the loop.
    if (ts->quit && !timersDespiteQuit) return false;
    UINT_PTR window = 0, timerId = 0;
    if (TakeDueTimer(reg, ts, fired, window, timerId)) {
        if (fired) fired->insert({window, timerId});
        if (IMessageHandler* h = HandlerLocked(reg, window)) {
            lk.unlock();
            h->HandleWindowMessage(HandleOf(window), WM_TIMER, static_cast<WPARAM>(timerId), 0);
            lk.lock();
        }
        return true;
    }
    return false;
}

// Calls a source's dispatch unless it was removed meanwhile (a handler of an
// earlier source may have ended the object behind it).
int DispatchSource(Lock& lk, const std::shared_ptr<ThreadState>& ts, const LoopSource& source) {
    const bool live = std::any_of(ts->sources.begin(), ts->sources.end(),
                                  [&](const LoopSource& s) { return s.serial == source.serial; });
    if (!live) return 0;
    lk.unlock();
    const int n = source.dispatch();
    lk.lock();
    return n;
}

// Blocks until something may have arrived: a message, a clock change, a timer
// falling due on the real clock, an outside source's traffic or deadline.
void WaitOnSource(Lock& lk, const std::shared_ptr<ThreadState>& ts, int timeoutMs) {
    // Events the sources have already read are handled before waiting; a handler
    // may run a nested loop, which comes back here.
    const std::vector<LoopSource> sources = ts->sources;
    bool any = false;
    // The call stands left of the ||, so each source is dispatched even when an earlier one had
    // events. If one did, waiting is skipped, as its handlers may have queued messages.
    for (const LoopSource& source : sources) any = DispatchSource(lk, ts, source) > 0 || any;
    if (any) return;
    const int wakeFd = ts->wakeFd;
    std::vector<pollfd> fds{{wakeFd, POLLIN, 0}};
    // A Wake between this unlock and poll() is not lost: the eventfd keeps its count and poll()
    // returns at once.
    lk.unlock();
    for (const LoopSource& source : sources) {
        LoopWait w;
        if (source.wait) w = source.wait();
        fds.push_back({source.fd, w.events, 0});
        // The nearest deadline wins and -1 means none. With 500 ms from the timers and 200 ms from
        // a source the wait is 200 ms.
        if (w.timeoutMs >= 0 && (timeoutMs < 0 || w.timeoutMs < timeoutMs)) timeoutMs = w.timeoutMs;
    }
    ::poll(fds.data(), fds.size(), timeoutMs);
    // Reading resets the counter to zero; left in place, it would make the following polls return
    // immediately.
    if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(wakeFd, &count, sizeof count);
    }
    lk.lock();
    // A source is dispatched when its fd has news, or when it keeps a deadline
    // of its own (which may have passed).
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Slot 0 is the wake descriptor, so source i sits at i + 1.
        if (fds[i + 1].revents != 0 || sources[i].wait) DispatchSource(lk, ts, sources[i]);
    }
}

// May return early or without cause, so callers loop and check again. Called with the lock held,
// which is released while blocked and held again on return.
void WaitForWork(Registry& reg, Lock& lk, const std::shared_ptr<ThreadState>& ts) {
    std::uint64_t next = UINT64_MAX;
    for (auto& [id, rec] : reg.windows) {
        if (rec->thread != ts || rec->destroying) continue;
        for (auto& [tid, timer] : rec->timers) next = std::min(next, timer.due);
    }
    platform::Clock& clock = platform::GetClock();
    if (!ts->sources.empty()) {
        int timeout = -1;
        // Under a virtual clock real time says nothing about when a timer is due, so there is no
        // timeout and a clock change has to wake the thread.
        if (next != UINT64_MAX && !dynamic_cast<platform::VirtualClock*>(&clock)) {
            const std::uint64_t now = clock.NowMs();
            // The cap of 60000 ms keeps the value within an int. A timer due in 90 s is simply
            // waited for in two rounds.
            timeout = next <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(next - now, 60000));
        }
        WaitOnSource(lk, ts, timeout);
        return;
    }
    // Virtual time moves only through Advance/SleepMs/SetClock, which all wake us.
    if (next == UINT64_MAX || dynamic_cast<platform::VirtualClock*>(&clock)) {
        ts->cv.wait(lk);
        return;
    }
    const std::uint64_t now = clock.NowMs();
    if (next <= now) return;
    ts->cv.wait_for(lk, std::chrono::milliseconds(next - now));
}

// Runs fn or a message on the owner thread of `target` and waits, handling
// messages sent to us meanwhile so that two threads sending to each other do
// not deadlock.
LRESULT SendAcross(Registry& reg, Lock& lk, WindowRec& rec, std::shared_ptr<SentMessage> m) {
    const auto& self = CurrentThreadLocked(reg);
    // A thread that has ended would never answer.
    if (!rec.thread->alive) return 0;
    m->sender = self;
    rec.thread->sent.push_back(m);
    rec.thread->Wake();
    // The message is marked done by the receiver or by EndThread. Only sent messages are handled
    // while waiting; posted ones and timers stay queued, so a sender does not run unrelated work
    // in the middle of a call.
    while (!m->done) {
        if (DispatchOneSent(reg, lk, *self)) continue;
        self->cv.wait(lk);
    }
    return m->result;
}

bool IsOwnerLocked(Registry& reg, const WindowRec& rec) {
    return rec.thread == CurrentThreadLocked(reg);
}

// Applies f to a live window's record under the lock.
template <typename F>
bool WithWindow(HWND hwnd, F&& f) {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    WindowRec* rec = FindLocked(reg, hwnd);
    if (!rec) return false;
    f(reg, *rec);
    return true;
}

void RaiseLocked(Registry& reg, WindowRec& rec) { rec.zStamp = ++reg.nextZ; }

// Topmost band first, then the most recently raised.
bool AboveInZOrder(const WindowRec& a, const WindowRec& b) {
    // A topmost window with stamp 3 is above an ordinary one with stamp 9; between two of the same
    // band the higher stamp wins.
    if (a.topmost != b.topmost) return a.topmost;
    return a.zStamp > b.zStamp;
}

template <typename Pred>
HWND FindTopLocked(Registry& reg, Pred&& pred) {
    WindowRec* best = nullptr;
    for (auto& [id, rec] : reg.windows) {
        if (rec->destroying || !pred(*rec)) continue;
        if (!best || AboveInZOrder(*rec, *best)) best = rec.get();
    }
    return best ? HandleOf(best->id) : nullptr;
}

} // namespace

// The window is registered before WM_CREATE, so the handler can already use the handle. WM_CREATE
// is sent with the lock released and its result is ignored. Only the handler pointer is kept: the
// handler has to outlive the window or be detached.
HWND CreatePlatformWindow(IMessageHandler* handler, const std::wstring& className,
                          const std::wstring& title, HWND owner) {
    if (!handler) return nullptr;
    auto& reg = Reg();
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto rec = std::make_shared<WindowRec>();
        rec->id = reg.nextId++;
        rec->handler = handler;
        rec->thread = CurrentThreadLocked(reg);
        rec->className = className;
        rec->title = title;
        rec->owner = owner;
        RaiseLocked(reg, *rec);
        hwnd = HandleOf(rec->id);
        reg.windows.emplace(rec->id, std::move(rec));
    }
    handler->HandleWindowMessage(hwnd, WM_CREATE, 0, 0);
    return hwnd;
}

// Ends a window in a fixed order: owned windows, WM_DESTROY, removal of the record, WM_NCDESTROY.
// Returns false for a dead handle or when destruction is already under way, so a handler calling
// it again from WM_DESTROY does not recurse.
bool DestroyWindow(HWND hwnd) {
    auto& reg = Reg();
    Lock lk(reg.mutex);
    WindowRec* rec = FindLocked(reg, hwnd);
    if (!rec || rec->destroying) return false;
    if (!IsOwnerLocked(reg, *rec)) {
        // Destruction runs on the owner thread, like every other message.
        auto m = std::make_shared<SentMessage>();
        m->target = rec->id;
        bool result = false;
        // Capturing `result` by reference works because SendAcross does not return before the
        // function has run or been dropped.
        m->fn = [hwnd, &result] { result = DestroyWindow(hwnd); };
        SendAcross(reg, lk, *rec, m);
        return result;
    }
    rec->destroying = true;
    rec->timers.clear();
    const UINT_PTR id = rec->id;
    // Owned windows (boxes, pop-ups) end with their owner, before it.
    std::vector<HWND> owned;
    for (const auto& [oid, w] : reg.windows) {
        if (w->owner == hwnd && !w->destroying) owned.push_back(HandleOf(oid));
    }
    if (!owned.empty()) {
        lk.unlock();
        for (HWND o : owned) DestroyWindow(o);
        lk.lock();
        // The lock was released while the owned windows went, so the old pointer may dangle.
        rec = FindLocked(reg, hwnd);
        if (!rec) return true;
    }
    IMessageHandler* handler = rec->handler;
    if (handler) {
        lk.unlock();
        handler->HandleWindowMessage(hwnd, WM_DESTROY, 0, 0);
        lk.lock();
    }
    // The record is gone before WM_NCDESTROY, so a handler that deletes itself
    // there can never be reached again.
    std::shared_ptr<WindowRec> keep;
    auto it = reg.windows.find(id);
    if (it != reg.windows.end()) {
        keep = it->second;
        handler = keep->handler;   // it may have been detached meanwhile
        reg.windows.erase(it);
    } else {
        handler = nullptr;
    }
    if (reg.foreground == id) reg.foreground = 0;
    std::deque<PostedMessage> dropped;
    // The owner check above has created t_holder.state, and the window's messages can only be in
    // this thread's queue.
    auto& posted = t_holder.state->posted;
    for (auto p = posted.begin(); p != posted.end();) {
        if (p->target == id) {
            dropped.push_back(std::move(*p));
            p = posted.erase(p);
        } else {
            ++p;
        }
    }
    WakeAllThreadsLocked(reg);   // modal loops waiting for this window
    lk.unlock();
    dropped.clear();
    // Detached before WM_NCDESTROY, in which the handler may delete itself.
    if (auto* ws = System()) ws->Detach(hwnd);
    if (handler) handler->HandleWindowMessage(hwnd, WM_NCDESTROY, 0, 0);
    return true;
}

bool IsWindow(HWND hwnd) {
    return WithWindow(hwnd, [](Registry&, WindowRec&) {});
}

// From now on messages to the window are consumed without a call, while the window itself stays. A
// handler call already running is not waited for.
void DetachWindowHandler(HWND hwnd) {
    WithWindow(hwnd, [](Registry&, WindowRec& rec) { rec.handler = nullptr; });
}

// On the owner's thread the handler is called directly, ahead of anything queued; from another
// thread the caller blocks until the owner has handled it. A dead window, a detached handler or an
// ended thread gives 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& reg = Reg();
    Lock lk(reg.mutex);
    WindowRec* rec = FindLocked(reg, hwnd);
    if (!rec) return 0;
    if (IsOwnerLocked(reg, *rec)) {
        IMessageHandler* handler = rec->handler;
        lk.unlock();
        return handler ? handler->HandleWindowMessage(hwnd, msg, wParam, lParam) : 0;
    }
    auto m = std::make_shared<SentMessage>();
    m->target = rec->id;
    m->msg = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    return SendAcross(reg, lk, *rec, std::move(m));
}

namespace {

// True means queued, not handled: the message is still dropped if the window dies first.
bool Post(HWND hwnd, PostedMessage m) {
    auto& reg = Reg();
    // Declared before the lock, so a refused payload is freed after the lock is released.
    std::unique_ptr<std::string> dropped;
    std::lock_guard<std::mutex> lock(reg.mutex);
    WindowRec* rec = FindLocked(reg, hwnd);
    if (!rec || !rec->thread->alive) {
        dropped = std::move(m.text);
        return false;
    }
    m.target = rec->id;
    rec->thread->posted.push_back(std::move(m));
    rec->thread->Wake();
    return true;
}

} // namespace

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PostedMessage m;
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    return Post(hwnd, std::move(m));
}

bool PostTextMessage(HWND hwnd, UINT msg, const std::string& text, LPARAM lParam) {
    PostedMessage m;
    m.msg = msg;
    m.lParam = lParam;
    m.text = std::make_unique<std::string>(text);
    return Post(hwnd, std::move(m));
}

// Setting an id that exists replaces its interval and restarts the period. The owner is woken
// because it may be sleeping towards a later due time. Fails for a window being destroyed, whose
// timers have been cleared.
bool SetTimer(HWND hwnd, UINT_PTR id, std::uint32_t elapseMs) {
    // A zero period would fire on every idle pass.
    const std::uint32_t interval = std::max<std::uint32_t>(elapseMs, 1);
    const std::uint64_t now = platform::GetClock().NowMs();
    bool set = false;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) {
        if (rec.destroying) return;
        rec.timers[id] = Timer{interval, now + interval};
        rec.thread->Wake();
        set = true;
    });
    return set;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    bool found = false;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { found = rec.timers.erase(id) != 0; });
    return found;
}

bool HasTimer(HWND hwnd, UINT_PTR id) {
    bool found = false;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { found = rec.timers.count(id) != 0; });
    return found;
}

int RunMessageLoop() {
    auto& reg = Reg();
    Lock lk(reg.mutex);
    auto ts = CurrentThreadLocked(reg);
    for (;;) {
        if (DispatchNext(reg, lk, ts, nullptr, false)) continue;
        if (ts->quit) {
            // Cleared so that the thread can run another loop afterwards.
            ts->quit = false;
            return ts->quitCode;
        }
        WaitForWork(reg, lk, ts);
    }
}

// Applies to the calling thread only. The loop ends after its sent and posted messages have been
// handled.
void PostQuitMessage(int exitCode) {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto& ts = CurrentThreadLocked(reg);
    ts->quit = true;
    ts->quitCode = exitCode;
    ts->Wake();
}

bool RunModalLoop(HWND hwnd) {
    auto& reg = Reg();
    Lock lk(reg.mutex);
    auto ts = CurrentThreadLocked(reg);
    for (;;) {
        // Checked before each dispatch, so the loop stops as soon as the window is gone and leaves
        // later messages to the outer loop. DestroyWindow wakes the threads for this check, also
        // when the window belongs to another one.
        if (!FindLocked(reg, hwnd)) return true;
        if (DispatchNext(reg, lk, ts, nullptr, false)) continue;
        // The quit stays set, so the outer loop sees it next.
        if (ts->quit) return false;
        WaitForWork(reg, lk, ts);
    }
}

// Handles what is pending and returns the count without waiting. A pending quit neither stops it
// nor is cleared by it.
int PumpMessages() {
    auto& reg = Reg();
    Lock lk(reg.mutex);
    auto ts = CurrentThreadLocked(reg);
    // Each timer fires at most once per pump, so a slow handler on the real clock
    // cannot keep us here.
    FiredSet fired;
    int handled = 0;
    for (;;) {
        while (DispatchNext(reg, lk, ts, &fired, true)) ++handled;
        int events = 0;
        // A copy, because handlers may add or remove sources; DispatchSource skips those removed
        // in the meantime.
        const std::vector<LoopSource> sources = ts->sources;
        for (const LoopSource& source : sources) events += DispatchSource(lk, ts, source);
        // Another round follows when a source had events, since their handlers may have queued
        // messages.
        if (events == 0) break;
        handled += events;
    }
    return handled;
}

bool QuitPosted(int* exitCode) {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto& ts = CurrentThreadLocked(reg);
    if (ts->quit && exitCode) *exitCode = ts->quitCode;
    return ts->quit;
}

void ResetQuit() {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    CurrentThreadLocked(reg)->quit = false;
}

HWND FindWindowByTitle(const std::wstring& title) {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return FindTopLocked(reg, [&](const WindowRec& r) { return r.title == title; });
}

HWND FindWindowByClass(const std::wstring& className) {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return FindTopLocked(reg, [&](const WindowRec& r) { return r.className == className; });
}

std::wstring GetWindowTitle(HWND hwnd) {
    std::wstring title;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { title = rec.title; });
    return title;
}

void SetWindowTitle(HWND hwnd, const std::wstring& title) {
    if (WithWindow(hwnd, [&](Registry&, WindowRec& rec) { rec.title = title; })) {
        if (auto* ws = System()) ws->OnTitle(hwnd, title);
    }
}

std::wstring GetWindowClass(HWND hwnd) {
    std::wstring name;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { name = rec.className; });
    return name;
}

HWND GetOwnerWindow(HWND hwnd) {
    HWND owner = nullptr;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { owner = rec.owner; });
    return owner;
}

// Showing or hiding leaves the minimized flag as it was; restore and minimize set it, and both
// make the window visible. The final state is copied out under the lock, so the window system gets
// a matching pair. Returns whether the window exists, not its earlier visibility.
bool ShowWindow(HWND hwnd, int showCmd) {
    bool visible = false, minimized = false;
    const bool ok = WithWindow(hwnd, [&](Registry&, WindowRec& rec) {
        switch (showCmd) {
        case SW_HIDE: rec.visible = false; break;
        case SW_SHOW: rec.visible = true; break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            rec.visible = true;
            rec.minimized = false;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            rec.visible = true;
            rec.minimized = true;
            break;
        default: rec.visible = true; break;
        }
        visible = rec.visible;
        minimized = rec.minimized;
    });
    if (ok) {
        if (auto* ws = System()) ws->OnShow(hwnd, visible, minimized);
    }
    return ok;
}

bool IsWindowVisible(HWND hwnd) {
    bool v = false;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { v = rec.visible; });
    return v;
}

bool IsIconic(HWND hwnd) {
    bool v = false;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { v = rec.minimized; });
    return v;
}

bool EnableWindow(HWND hwnd, bool enable) {
    return WithWindow(hwnd, [&](Registry&, WindowRec& rec) { rec.enabled = enable; });
}

bool IsWindowEnabled(HWND hwnd) {
    bool v = false;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { v = rec.enabled; });
    return v;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return false;
    return WithWindow(hwnd, [&](Registry&, WindowRec& rec) { *rect = rec.rect; });
}

bool MoveWindow(HWND hwnd, long x, long y, long width, long height) {
    // Turns a size into edges: x = 10 and width = 300 give right = 310.
    const RECT rect{x, y, x + width, y + height};
    const bool ok = WithWindow(hwnd, [&](Registry&, WindowRec& rec) { rec.rect = rect; });
    if (ok) {
        if (auto* ws = System()) ws->OnMove(hwnd, rect);
    }
    return ok;
}

namespace {
void TellRaised(HWND hwnd, bool activate) {
    // Calls IsWindowTopmost, which takes the lock, so this may only run after the caller's own
    // lock is gone.
    if (auto* ws = System()) ws->OnRaise(hwnd, IsWindowTopmost(hwnd), activate);
}
} // namespace

bool BringWindowToTop(HWND hwnd) {
    if (!WithWindow(hwnd, [](Registry& reg, WindowRec& rec) { RaiseLocked(reg, rec); })) return false;
    TellRaised(hwnd, false);
    return true;
}

bool SetWindowTopmost(HWND hwnd, bool topmost) {
    // Either way the window ends at the top of its band.
    if (!WithWindow(hwnd, [&](Registry& reg, WindowRec& rec) {
            rec.topmost = topmost;
            RaiseLocked(reg, rec);
        }))
        return false;
    TellRaised(hwnd, false);
    return true;
}

bool IsWindowTopmost(HWND hwnd) {
    bool v = false;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { v = rec.topmost; });
    return v;
}

HWND GetTopWindow() {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return FindTopLocked(reg, [](const WindowRec& r) { return r.visible; });
}

bool SetForegroundWindow(HWND hwnd) {
    if (!WithWindow(hwnd, [](Registry& reg, WindowRec& rec) {
            reg.foreground = rec.id;
            RaiseLocked(reg, rec);
        }))
        return false;
    TellRaised(hwnd, true);
    return true;
}

HWND GetForegroundWindow() {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // A stale id counts as no foreground window.
    return reg.windows.count(reg.foreground) ? HandleOf(reg.foreground) : nullptr;
}

RECT GetWorkArea() {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return reg.workArea;
}

void SetWorkArea(const RECT& rect) {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.workArea = rect;
}

// Runs fn synchronously, so it may refer to the caller's locals. If the window is gone, or goes
// before its thread gets to it, fn is not run and the caller is not told.
void RunOnWindowThread(HWND hwnd, const std::function<void()>& fn) {
    auto& reg = Reg();
    Lock lk(reg.mutex);
    WindowRec* rec = FindLocked(reg, hwnd);
    if (!rec) return;
    if (IsOwnerLocked(reg, *rec)) {
        lk.unlock();
        fn();
        return;
    }
    auto m = std::make_shared<SentMessage>();
    m->target = rec->id;
    m->fn = fn;
    SendAcross(reg, lk, *rec, std::move(m));
}

bool IsWindowThread(HWND hwnd) {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    WindowRec* rec = FindLocked(reg, hwnd);
    return rec && IsOwnerLocked(reg, *rec);
}

bool SetWindowOpacity(HWND hwnd, double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (!WithWindow(hwnd, [&](Registry&, WindowRec& rec) { rec.opacity = opacity; })) return false;
    if (auto* ws = System()) ws->OnOpacity(hwnd, opacity);
    return true;
}

double GetWindowOpacity(HWND hwnd) {
    double v = 0;
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { v = rec.opacity; });
    return v;
}

void SetLoopEventSource(int fd, std::function<int()> dispatch) {
    SetLoopEventSource(fd, std::move(dispatch), nullptr);
}

// Adds, replaces or removes a source of the calling thread's loop. A null dispatch removes the
// entry for fd and a negative fd removes the thread's whole list. The descriptor stays the
// caller's and should be unregistered before it is closed.
void SetLoopEventSource(int fd, std::function<int()> dispatch, std::function<LoopWait()> wait) {
    static std::atomic<std::uint64_t> serials{0};
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto& ts = CurrentThreadLocked(reg);
    auto& list = ts->sources;
    list.erase(std::remove_if(list.begin(), list.end(), [fd](const LoopSource& s) { return fd < 0 || s.fd == fd; }),
               list.end());
    if (!dispatch || fd < 0) return;
    // Created with the first source and kept after the last is removed; whether poll() is used
    // depends on the list of sources, not on this descriptor.
    if (ts->wakeFd < 0) ts->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    list.push_back(LoopSource{fd, ++serials, std::move(dispatch), std::move(wait)});
}

// For changes that come from the window system. Like the two functions after it, it only updates
// the record and does not call the system back, which would echo the change to where it came from.
void NoteWindowRectFromSystem(HWND hwnd, const RECT& rect) {
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) { rec.rect = rect; });
}

void NoteWindowStateFromSystem(HWND hwnd, bool visible, bool minimized) {
    WithWindow(hwnd, [&](Registry&, WindowRec& rec) {
        rec.visible = visible;
        rec.minimized = minimized;
    });
}

void NoteForegroundFromSystem(HWND hwnd) {
    WithWindow(hwnd, [](Registry& reg, WindowRec& rec) {
        reg.foreground = rec.id;
        RaiseLocked(reg, rec);
    });
}

namespace platform {
WindowSystem* GetWindowSystem() { return g_windowSystem.load(); }
void SetWindowSystem(WindowSystem* system) { g_windowSystem = system; }
} // namespace platform
