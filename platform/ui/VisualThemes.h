// The kit's visual themes: theme numbers registered against the commands that choose them, the
// current theme, how each one looks, and its keeping between runs in the workspace value
// "ApplicationLook" of the settings store.
#pragma once
#include <wx/colour.h>

#include <vector>

#include "WinTypes.h"

struct ST_THEME_LOOK {
  wxColour primary;    // ribbon and pane background
  wxColour secondary;  // highlights (hovered and pressed buttons)
  wxColour tertiary;   // ribbon text and borders
  bool bFlat = false;  // the flat drawing style of the 2013 and 2016 themes
};

// The look of a theme number; unknown numbers look like the default theme.
ST_THEME_LOOK GetThemeLook(int theme);
// The accent colour of the accent index (0 blue, 2 green); others give the blue of index 0.
wxColour GetAccentColour(int accentIndex);

class CVisualThemes {
 public:
  // Registers a theme against the command that chooses it; later registrations of the same
  // command replace earlier ones. Applying at registration is not offered: themes apply when set.
  void Register(int theme, UINT command);
  // The theme of a command; -1 when the command chooses none.
  int ThemeOfCommand(UINT command) const;
  void SetTheme(int theme) { m_current = theme; }
  int GetTheme() const { return m_current; }

  // Restores the theme kept by the last run, when it is one of the registered ones.
  void LoadState();
  // Keeps the current theme for the next run.
  void SaveState() const;

 private:
  struct Entry {
    int theme;
    UINT command;
  };
  std::vector<Entry> m_entries;
  int m_current = -1;
};
