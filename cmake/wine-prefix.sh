# Sourced by test.sh and wine-run.sh: makes the Wine prefix the Windows programs run in.

# Dialog and message-box fonts that a fresh prefix lacks; Japanese text needs a CJK font.
WINE_FONT_REPLACEMENTS=("MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "MS UI Gothic" "MS Sans Serif")
WINE_CJK_FONT="IPAGothic"

# init_wine_prefix: fills the empty directory $WINEPREFIX; needs $DISPLAY.
init_wine_prefix() {
  # No Mono or Gecko: their installers would wait for a click on the invisible display.
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init
  local font
  for font in "${WINE_FONT_REPLACEMENTS[@]}"; do
    WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\Fonts\Replacements' \
      /v "$font" /t REG_SZ /d "$WINE_CJK_FONT" /f >/dev/null
  done
  WINEDEBUG=-all wineserver -w
}
