// The viewer's one global record; every room of app/ reaches it through viewer_state.h.
#include "app/viewer_state.h"

ViewerState g_viewer;
