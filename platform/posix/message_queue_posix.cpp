// A per-thread queue that behaves like the Win32 one where the driver relies on it:
// posted messages come back in order, and the quit message is a flag that is delivered
// only once the posted messages are gone.
#include "platform/message_queue.h"
#include "platform/ticks.h"

#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <time.h>

namespace {
struct ThreadQueue {
  std::deque<QueueMessage> posted;
  bool quitPending = false;
  int quitCode = 0;
  DispatchHook hook = nullptr;
};
thread_local ThreadQueue queue;

std::mutex namesLock;
std::map<std::string, uint32_t> names;
uint32_t nextName = 0xC000;   // registered messages live in 0xC000..0xFFFF
}

bool TakeMessage(QueueMessage* out) {
  if (!queue.posted.empty()) {
    *out = queue.posted.front();
    queue.posted.pop_front();
    return true;
  }
  if (queue.quitPending) {
    queue.quitPending = false;
    *out = QueueMessage{nullptr, kQuitMessage, static_cast<uintptr_t>(queue.quitCode), 0, TickCount(), 0, 0};
    return true;
  }
  return false;
}

void DispatchQueuedMessage(const QueueMessage& msg) {
  if (queue.hook) queue.hook(msg);
}

void WaitForMessage(uint32_t milliseconds) {
  if (!queue.posted.empty() || queue.quitPending) return;
  // Only the thread itself posts to its queue, so nothing can arrive while it sleeps.
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint32_t RegisterMessageName(const char* name) {
  if (!name || !*name) return 0;
  // Names are told apart without regard to letter case, as the system does.
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::lock_guard<std::mutex> guard(namesLock);
  auto found = names.find(key);
  if (found != names.end()) return found->second;
  if (nextName > 0xFFFF) return 0;
  return names[key] = nextName++;
}

void PostQuit(int exitCode) {
  queue.quitPending = true;
  queue.quitCode = exitCode;
}

bool PostToOwnThread(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  queue.posted.push_back(QueueMessage{nullptr, message, wParam, lParam, TickCount(), 0, 0});
  return true;
}

void SetDispatchHook(DispatchHook hook) { queue.hook = hook; }
