#include "VisualThemes.h"

#include <algorithm>

#include "KitSettings.h"

namespace {

const char16_t kThemeEntry[] = u"ApplicationLook";

struct ThemeRow {
  int theme;
  ST_THEME_LOOK look;
};

// Colours in the spirit of the desktop suites the theme names refer to.
const ThemeRow kLooks[] = {
    {5, {{194, 216, 241}, {255, 223, 114}, {21, 66, 139}, false}},     // 2007 blue
    {6, {{83, 83, 83}, {255, 213, 77}, {255, 255, 255}, false}},       // 2007 black
    {7, {{208, 212, 221}, {255, 223, 114}, {70, 70, 70}, false}},      // 2007 silver
    {8, {{181, 222, 226}, {255, 223, 114}, {24, 80, 96}, false}},      // 2007 aqua
    {13, {{207, 221, 238}, {252, 225, 135}, {30, 57, 91}, false}},     // 2010 blue
    {14, {{113, 113, 113}, {252, 225, 135}, {240, 240, 240}, false}},  // 2010 black
    {15, {{233, 237, 241}, {252, 225, 135}, {59, 59, 59}, false}},     // 2010 silver
    {12, {{233, 236, 241}, {205, 230, 247}, {30, 30, 30}, false}},     // Windows 7/8/10
    {19, {{250, 250, 250}, {205, 230, 247}, {68, 68, 68}, true}},      // 2013 white
    {20, {{241, 241, 241}, {205, 230, 247}, {68, 68, 68}, true}},      // 2013 light gray
    {21, {{198, 198, 198}, {205, 230, 247}, {38, 38, 38}, true}},      // 2013 dark gray
    {25, {{43, 87, 154}, {62, 109, 181}, {255, 255, 255}, true}},      // 2016 colourful
    {26, {{102, 102, 102}, {150, 150, 150}, {255, 255, 255}, true}},   // 2016 dark gray
    {27, {{245, 245, 245}, {197, 197, 197}, {38, 38, 38}, true}},      // 2016 white
    {28, {{55, 55, 55}, {90, 90, 90}, {240, 240, 240}, true}},         // 2016 black gray
};

}  // namespace

ST_THEME_LOOK GetThemeLook(int theme) {
  for (const ThemeRow& row : kLooks)
    if (row.theme == theme) return row.look;
  return kLooks[0].look;
}

wxColour GetAccentColour(int accentIndex) {
  return accentIndex == 2 ? wxColour(51, 153, 51) : wxColour(0, 122, 204);
}

void CVisualThemes::Register(int theme, UINT command) {
  auto same = [command](const Entry& e) { return e.command == command; };
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), same), m_entries.end());
  m_entries.push_back({theme, command});
}

int CVisualThemes::ThemeOfCommand(UINT command) const {
  for (const Entry& e : m_entries)
    if (e.command == command) return e.theme;
  return -1;
}

void CVisualThemes::LoadState() {
  const int kept = GetProfileInt(u"", kThemeEntry, m_current);
  auto registered = [kept](const Entry& e) { return e.theme == kept; };
  if (std::any_of(m_entries.begin(), m_entries.end(), registered)) m_current = kept;
}

void CVisualThemes::SaveState() const { WriteProfileInt(u"", kThemeEntry, m_current); }
