// Handing work to the main window's UI thread: posted and sent window
// messages, the window's timers and the quit message. One hidden window owns
// all hand-overs; worker threads never touch window handles themselves.
// Backends: win/UiThreadWin.cpp; tests use a recording fake.
#pragma once

#include <cstdint>

namespace qx::platform {

class IUiThread {
public:
    virtual ~IUiThread() = default;

    // Queues `message` for the main window and returns at once. Any thread.
    // False when there is no window or the queue refused the message.
    virtual bool Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Delivers `message` to the main window and waits until its handler
    // returned; gives the handler's result (0 when there is no window). Any
    // thread, but never one that the UI thread itself waits for.
    virtual std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Starts timer `id` of the main window with `periodMs`; a timer of the
    // same id that is still pending starts over. UI thread.
    virtual void SetTimer(unsigned id, unsigned periodMs) = 0;
    // Stops timer `id`; nothing happens when it is not set. UI thread.
    virtual void KillTimer(unsigned id) = 0;
    // Queues the quit message with `exitCode`, which ends the modal loop of
    // the main window. UI thread.
    virtual void PostQuit(int exitCode) = 0;
};

}  // namespace qx::platform
