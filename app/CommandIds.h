// Command numbers of the ribbon, the application menu and the "Style" menu.
#pragma once

enum CommandId : int {
  ID_MAIN_BUTTON = 32910,
  ID_ADD_FOLDERS = 32771,
  ID_CLOSE_FOLDERS = 32790,
  ID_FOLDER_PROPERTY = 32792,
  ID_EXPORT_EML = 32784,
  ID_EXPORT_PST = 32785,
  ID_EXPORT_EXCHANGE = 32786,
  ID_EXPORT_OFFICE365 = 32787,
  ID_EXPORT_PROFILE = 32788,
  ID_APP_EXIT = 57665,
  ID_APP_ABOUT = 32776,
  ID_HELP_FILE = 32777,
  ID_HOME_PAGE = 32778,
  ID_VISUAL_STYLE = 106,
};

// The themes of the "Style" menu: theme number, command and menu text, in registration order.
// The last one is registered without a menu item.
struct ST_THEME_CHOICE {
  int nTheme;
  int nCommand;
  const char16_t* pszMenuText;  // null: no menu item
};
inline constexpr ST_THEME_CHOICE kThemeChoices[] = {
    {5, 32831, u"Office 2007 &Blue Theme"},       {6, 32832, u"Office 2007 B&lack Theme"},
    {7, 32833, u"Office 2007 &Silver Theme"},     {8, 32834, u"Office 2007 &Aqua Theme"},
    {13, 32937, u"Office 2010 Bl&ue Theme"},      {14, 32938, u"Office 2010 Blac&k Theme"},
    {15, 32939, u"Office 2010 Sil&ver Theme"},    {12, 32940, u"Windows &7/8/10 Theme"},
    {19, 32941, u"Office 2013 &White Theme"},     {20, 32942, u"Office 2013 &Light Gray Theme"},
    {21, 32947, u"Office 2013 &Dark Gray Theme"}, {25, 32948, u"Office 2016 &Colorful"},
    {26, 32949, u"Office 2016 &Dark Gray Theme"}, {27, 32950, u"Office 2016 &White Theme"},
    {28, 32951, u"Office 2016 &Blac&k Gray Theme"}, {9999, 32952, nullptr},
};
inline constexpr int kDefaultTheme = 5;
