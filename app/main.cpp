// The viewer's entry point; everything else lives in the app library.
#include "app/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prevInstance, PWSTR commandLine, int show) {
  return RunViewer(instance, prevInstance, commandLine, show);
}
