# Sourced by test.sh and wine-run.sh: makes the Wine prefix the Windows programs run in.

# Dialog and message-box fonts that a fresh prefix lacks; Japanese text needs a CJK font.
WINE_FONT_REPLACEMENTS=("MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "MS UI Gothic" "MS Sans Serif")
WINE_CJK_FONT="IPAPGothic"

wine_reg_add() {
  WINEDEBUG=-all timeout "$WINE_PREFIX_TIMEOUT" wine reg add "$@" /f >/dev/null
}

# A prefix is made in well under a minute even on a loaded machine; a set-up that hangs (a
# dialog waiting on the invisible display) fails instead of holding the whole run.
WINE_PREFIX_TIMEOUT=${WINE_PREFIX_TIMEOUT:-600}

# init_wine_prefix: fills the empty directory $WINEPREFIX; needs $DISPLAY.
init_wine_prefix() {
  # No Mono or Gecko: their installers would wait for a click on the invisible display.
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" timeout "$WINE_PREFIX_TIMEOUT" wineboot --init
  local font
  for font in "${WINE_FONT_REPLACEMENTS[@]}"; do
    wine_reg_add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ /d "$WINE_CJK_FONT"
  done
  # The test displays run no window manager: Wine would wait two seconds for one each time a
  # window is hidden. run.sh turns this back on for the user's own display.
  wine_reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
  # A crashing program prints its backtrace and exits instead of waiting on a crash dialog.
  wine_reg_add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  WINEDEBUG=-all timeout "$WINE_PREFIX_TIMEOUT" wineserver -w
}
