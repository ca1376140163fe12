// The calling thread's message queue, as the codec driver uses it.
#pragma once
#include <cstdint>

constexpr uint32_t kQuitMessage = 0x0012;   // the system's quit message number
constexpr uint32_t kFirstUserMessage = 0x0400;

struct QueueMessage {
  void* window;       // target window, null for a thread message
  uint32_t message;
  uintptr_t wParam;   // the exit code for the quit message
  intptr_t lParam;
  uint32_t time;
  int32_t pointX, pointY;
};

// Removes the next message of any window of the thread without waiting; false when none.
bool TakeMessage(QueueMessage* out);
// Translates and dispatches a message taken by TakeMessage.
void DispatchQueuedMessage(const QueueMessage& msg);
// Blocks until a message is waiting or the time has passed, so that a paused run does not
// spin the processor.
void WaitForMessage(uint32_t milliseconds);
// The identifier of a registered message by name, the same for the same name; 0 on failure.
uint32_t RegisterMessageName(const char* name);
// Posts the quit message with an exit code to the calling thread.
void PostQuit(int exitCode);
// Posts a message to the calling thread's own queue (used by tests).
bool PostToOwnThread(uint32_t message, uintptr_t wParam, intptr_t lParam);

// Portable build only: the function that receives dispatched messages of this thread
// (there are no windows to send them to). Null drops them.
using DispatchHook = void (*)(const QueueMessage& msg);
void SetDispatchHook(DispatchHook hook);
