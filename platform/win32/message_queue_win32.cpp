#include "platform/message_queue.h"

#include <windows.h>

namespace {
MSG toMsg(const QueueMessage& m) {
  MSG msg{};
  msg.hwnd = static_cast<HWND>(m.window);
  msg.message = m.message;
  msg.wParam = static_cast<WPARAM>(m.wParam);
  msg.lParam = static_cast<LPARAM>(m.lParam);
  msg.time = m.time;
  msg.pt.x = m.pointX;
  msg.pt.y = m.pointY;
  return msg;
}
}

bool TakeMessage(QueueMessage* out) {
  MSG msg;
  if (!out || !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  *out = QueueMessage{msg.hwnd, msg.message, static_cast<uintptr_t>(msg.wParam), static_cast<intptr_t>(msg.lParam),
                      static_cast<uint32_t>(msg.time), static_cast<int32_t>(msg.pt.x), static_cast<int32_t>(msg.pt.y)};
  return true;
}

void DispatchQueuedMessage(const QueueMessage& m) {
  MSG msg = toMsg(m);
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void WaitForMessage(uint32_t milliseconds) {
  // MWMO_INPUTAVAILABLE: also wake for messages that were already waiting before the call.
  MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

uint32_t RegisterMessageName(const char* name) {
  if (!name || !*name) return 0;
  return RegisterWindowMessageA(name);
}

void PostQuit(int exitCode) { PostQuitMessage(exitCode); }

bool PostToOwnThread(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A thread has no queue until it first asks for a message; a post before that would fail.
  MSG probe;
  PeekMessageW(&probe, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  return PostThreadMessageW(GetCurrentThreadId(), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != 0;
}

void SetDispatchHook(DispatchHook) {}
