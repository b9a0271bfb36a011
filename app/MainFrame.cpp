#include "MainFrame.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <unistd.h>

#include "AppMessages.h"
#include "CaptionBar.h"
#include "CommandIds.h"
#include "DlgAbout.h"
#include "DlgExportMBOXItem.h"
#include "DlgItemProgress.h"
#include "SearchEMLFolders.h"
#include "FenwoldApp.h"
#include "FileHelpers.h"
#include "FileSystem.h"
#include "FolderView.h"
#include "ItemView.h"
#include "KitSettings.h"
#include "MessageWindow.h"
#include "PreviewView.h"
#include "MakerAddresses.h"
#include "PaneColours.h"
#include "ReportGridControl.h"
#include "SpecialFolders.h"
#include "SystemError.h"
#include "WxText.h"

namespace {

const char16_t kWorkspace[] = u"Workspace";
const char16_t kPerspective[] = u"Perspective";

struct RibbonButton {
  int command;
  const char* text;
  wxArtID art;
};

wxBitmap LargeArt(const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(32, 32)); }

bool UsesGreenAccent(int theme) {
  return theme == 19 || theme == 20 || theme == 21 || (theme >= 25 && theme <= 28);
}

}  // namespace

CMainFrame::CMainFrame() : wxFrame(nullptr, wxID_ANY, ToWx(kAppTitle), wxDefaultPosition, wxSize(1280, 860)) {
  m_hWnd = CreateMessageWindow([this](UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_FW_FINISHED) OnStartup();
    return 0;
  });

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  CreateRibbon(this);
  top->Add(m_pRibbon, 1, wxEXPAND);
  top->Add(CreateTabRowButtons(this), 0, wxALIGN_TOP | wxTOP | wxRIGHT, 2);

  auto* dockHost = new wxPanel(this);
  CreatePanes(dockHost);

  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  frameSizer->Add(top, 0, wxEXPAND);
  frameSizer->Add(dockHost, 1, wxEXPAND);
  SetSizer(frameSizer);
  CreateStatusBar(1);

  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) { OnCommand(event.GetId()); });

  // AUI panes collapse unless the frame is laid out before the manager's first update.
  Layout();
  const CString perspective = GetProfileString(kWorkspace, kPerspective, u"");
  if (!perspective.IsEmpty()) m_dockManager.LoadPerspective(ToWx(perspective), false);
  m_dockManager.Update();

  m_pItemView->SetCaption(u"");
  CVisualThemes& themes = AfxGetApp()->GetVisualThemes();
  themes.LoadState();
  ApplyThemeToFrame(themes.GetTheme());
}

CMainFrame::~CMainFrame() {
  m_dockManager.UnInit();
  DestroyWindow(m_hWnd);
}

void CMainFrame::CreateRibbon(wxWindow* parent) {
  m_pRibbon = new wxRibbonBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS |
                                  wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS);
  // wxRibbonBar has no application button: a first tab that opens the application menu stands in.
  auto* mainButton = new wxRibbonPage(m_pRibbon, wxID_ANY, "Main Menu");
  mainButton->SetToolTip("Main Button");
  auto* page = new wxRibbonPage(m_pRibbon, wxID_ANY, "Parvello");

  const std::vector<std::pair<const char*, std::vector<RibbonButton>>> panels = {
      {"Actions",
       {{ID_ADD_FOLDERS, "Add", wxART_NEW_DIR}, {ID_CLOSE_FOLDERS, "Close", wxART_DELETE},
        {ID_FOLDER_PROPERTY, "Property", wxART_REPORT_VIEW}}},
      {"Export MSG In",
       {{ID_EXPORT_EML, "EML", wxART_NORMAL_FILE}, {ID_EXPORT_PST, "Outlook PST", wxART_HARDDISK},
        {ID_EXPORT_EXCHANGE, "Exchange Server", wxART_GO_FORWARD}, {ID_EXPORT_OFFICE365, "Office365", wxART_GO_UP},
        {ID_EXPORT_PROFILE, "Outlook Profile", wxART_GO_HOME}}},
      {"Exit", {{ID_APP_EXIT, "Exit", wxART_QUIT}}},
  };
  for (const auto& [name, buttons] : panels) {
    auto* panel = new wxRibbonPanel(page, wxID_ANY, name, LargeArt(buttons.front().art), wxDefaultPosition,
                                    wxDefaultSize, wxRIBBON_PANEL_NO_AUTO_MINIMISE);
    auto* bar = new wxRibbonButtonBar(panel);
    for (const RibbonButton& button : buttons) {
      bar->AddButton(button.command, button.text, LargeArt(button.art));
      Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(IsCommandEnabled(event.GetId())); },
           button.command);
    }
  }
  m_pRibbon->Bind(wxEVT_RIBBONBAR_PAGE_CHANGING, [this, mainButton](wxRibbonBarEvent& event) {
    if (event.GetPage() != mainButton) return;
    event.Veto();
    wxMenu menu;
    menu.Append(ID_ADD_FOLDERS, "Add");
    menu.AppendSeparator();
    menu.Append(ID_APP_EXIT, "Exit");
    const int chosen = m_pRibbon->GetPopupMenuSelectionFromUser(menu, wxPoint(0, m_pRibbon->GetSize().y / 3));
    if (chosen != wxID_NONE) OnCommand(chosen);
  });
  m_pRibbon->Realize();
  m_pRibbon->SetActivePage(page);
}

wxWindow* CMainFrame::CreateTabRowButtons(wxWindow* parent) {
  auto* row = new wxPanel(parent);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<int, const char*> buttons[] = {
      {ID_APP_ABOUT, "About"}, {ID_HELP_FILE, "Help"}, {ID_HOME_PAGE, "Home Page"}, {ID_VISUAL_STYLE, "Style"}};
  for (const auto& [command, text] : buttons) {
    auto* button = new wxButton(row, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    if (command == ID_VISUAL_STYLE) {
      button->SetToolTip("Modify Visual Style\nChoose one of the following looks:\r\nBlue, Black, Silver or Aqua");
      button->Bind(wxEVT_BUTTON, [this, button](wxCommandEvent&) { ShowThemeMenu(button); });
    } else {
      button->Bind(wxEVT_BUTTON, [this, command](wxCommandEvent&) { OnCommand(command); });
    }
    sizer->Add(button, 0, wxLEFT, 2);
  }
  row->SetSizer(sizer);
  return row;
}

void CMainFrame::ShowThemeMenu(wxWindow* button) {
  wxMenu menu;
  const int current = AfxGetApp()->GetVisualThemes().GetTheme();
  for (const ST_THEME_CHOICE& choice : kThemeChoices) {
    if (!choice.pszMenuText) continue;
    menu.AppendRadioItem(choice.nCommand, ToWx(choice.pszMenuText))->Check(choice.nTheme == current);
  }
  // GTK places a pop-up menu by its top-left corner, so it opens below the button, which sits at
  // the right end of the tab row.
  const int chosen = button->GetPopupMenuSelectionFromUser(menu, wxPoint(0, button->GetSize().y));
  if (chosen != wxID_NONE) AfxGetApp()->OnThemeCommand(chosen);
}

void CMainFrame::CreatePanes(wxWindow* dockHost) {
  m_dockManager.SetManagedWindow(dockHost);

  auto* client = new wxPanel(dockHost);
  m_pCaptionBar = new CCaptionBar(client, 10);
  m_pItemView = new CFwItemView(client);
  auto* clientSizer = new wxBoxSizer(wxVERTICAL);
  clientSizer->Add(m_pCaptionBar, 0, wxEXPAND);
  clientSizer->Add(m_pItemView, 1, wxEXPAND);
  client->SetSizer(clientSizer);

  m_pFolderView = new CFwFolderView(dockHost);
  m_pPreviewView = new CFwPreviewView(dockHost);
  m_dockManager.AddPane(client, wxAuiPaneInfo().Name("items").CenterPane().MinSize(300, 150));
  m_dockManager.AddPane(m_pFolderView, wxAuiPaneInfo()
                                           .Name("folders")
                                           .Caption("MSG Folders")
                                           .Left()
                                           .BestSize(200, 200)
                                           .MinSize(120, 120)
                                           .Gripper()
                                           .CloseButton(false));
  m_dockManager.AddPane(m_pPreviewView, wxAuiPaneInfo()
                                            .Name("preview")
                                            .Caption("Item Preview")
                                            .Bottom()
                                            .BestSize(300, 300)
                                            .MinSize(200, 150)
                                            .Gripper()
                                            .CloseButton(false)
                                            .Dockable(true));
}

CFwFoldersTree* CMainFrame::GetFoldersTree() const { return m_pFolderView->GetTree(); }

void CMainFrame::ApplyThemeToFrame(int theme) {
  SetTitle(ToWx(kAppTitle));
  const ST_THEME_LOOK look = GetThemeLook(theme);
  const wxColour accent = GetAccentColour(UsesGreenAccent(theme) ? 2 : 0);
  m_pCaptionBar->SetFlatStyle(look.bFlat && wxDisplayDepth() > 8, look.primary, accent);
  m_pRibbon->GetArtProvider()->SetColourScheme(look.primary, look.secondary, look.tertiary);
  m_pRibbon->Refresh();
  wxAuiDockArt* art = m_dockManager.GetArtProvider();
  art->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, look.primary);
  art->SetColour(wxAUI_DOCKART_SASH_COLOUR, look.primary);
  art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, accent);
  art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, look.primary);
  art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, look.tertiary);
  art->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, look.bFlat ? wxAUI_GRADIENT_NONE : wxAUI_GRADIENT_VERTICAL);
  ColourRibbonLabels(m_pRibbon->GetArtProvider(), look.tertiary);
  m_pRibbon->Refresh();
  const ST_PANE_COLOURS panes = GetPaneColours(look);
  ApplyPaneColours(m_pFolderView, panes);
  ApplyPaneColours(m_pItemView, panes);
  ApplyPaneColours(GetStatusBar(), panes);
  m_pPreviewView->ApplyColours(panes);
  m_dockManager.Update();
}


void CMainFrame::ShowDefaultPreview() {
  m_pPreviewView->ShowDefaultPage();
  m_pPreviewView->ShowPage(u"");
}

CString TempFolderFailureText(DWORD error) {
  CString reason = GetSystemErrorText(error);
  reason.TrimRight(u"\r\n");
  CString text = u"No private temporary folder can be made in \"<<FOLDER>>\" (<<REASON>>), so messages cannot be "
                 u"read or previewed. Set TMPDIR to a folder of your own and start the program again.";
  text.Replace(u"<<FOLDER>>", GetTempBaseFolder());
  text.Replace(u"<<REASON>>", reason.IsEmpty() ? CString(u"unknown error") : reason);
  return text;
}

void CMainFrame::OnStartup() {
  ShowDefaultPreview();
  SetTitle(ToWx(kAppTitle));
  CString errorText;
  const CString scratchPath = GetScratchPstPath();
  if (scratchPath.IsEmpty()) AfxMessageBox(TempFolderFailureText(GetLastError()));
  else if (!m_session.OpenTempPST(scratchPath, errorText) && !errorText.IsEmpty()) AfxMessageBox(errorText);
  GetFoldersTree()->Expand(GetFoldersTree()->GetRootItem());
  m_bStartupDone = true;
  OnCommand(ID_ADD_FOLDERS);
}

bool CMainFrame::IsCommandEnabled(int command) const {
  CFwFoldersTree* tree = GetFoldersTree();
  switch (command) {
    case ID_EXPORT_EML:
    case ID_EXPORT_PST:
    case ID_EXPORT_EXCHANGE:
    case ID_EXPORT_OFFICE365:
    case ID_EXPORT_PROFILE:
      return tree->HasCheckedFolder();
    case ID_CLOSE_FOLDERS:
    case ID_FOLDER_PROPERTY:
      return tree->GetChildrenCount(tree->GetRootItem(), false) >= 1;
    default:
      return true;
  }
}

void CMainFrame::OnCommand(int command) {
  if (AfxGetApp()->GetVisualThemes().ThemeOfCommand(UINT(command)) >= 0) {
    AfxGetApp()->OnThemeCommand(command);
    return;
  }
  switch (command) {
    case ID_ADD_FOLDERS: OnAdd(); break;
    case ID_EXPORT_EML: ExportFolders(0); break;
    case ID_EXPORT_PST: ExportFolders(1); break;
    case ID_EXPORT_EXCHANGE: ExportFolders(2); break;
    case ID_EXPORT_OFFICE365: ExportFolders(3); break;
    case ID_EXPORT_PROFILE: ExportFolders(4); break;
    case ID_CLOSE_FOLDERS: GetFoldersTree()->CloseFolders(); break;
    case ID_FOLDER_PROPERTY: GetFoldersTree()->ShowFolderProperties(); break;
    case ID_APP_ABOUT: {
      CDlgAbout about(this);
      about.ShowModal();
      break;
    }
    case ID_HELP_FILE: OnHelp(); break;
    case ID_HOME_PAGE: OnHomePage(); break;
    case ID_APP_EXIT: Close(); break;
    default: break;
  }
}

void CMainFrame::OnAdd() {
  CSearchEMLFolders dialog(this);
  dialog.m_pTreeFolders = &GetFoldersTree()->GetFolderList();
  if (dialog.ShowModal() == wxID_OK) GetFoldersTree()->AddFolders(dialog.GetResult());
}

void CMainFrame::ExportFolders(int exportType) {
  int count = 0;
  const FolderInfoList& checked = GetFoldersTree()->CollectCheckedFolders(count);
  if (count < 1) {
    AfxMessageBox(u"Please select at least one MSG Files folder from the folder list.");
    return;
  }
  CDlgExportMBOXItem dialog(this, exportType, &m_session, checked);
  dialog.ShowModal();
}

void CMainFrame::OnFolderSelected(const wxTreeItemId& item, const CString& text) {
  CFwItemList* list = m_pItemView->GetList();
  list->RemoveAllRows();
  list->ForgetReportedRow();
  ShowDefaultPreview();
  if (!item.IsOk()) return;
  const ST_MSG_ITEM_FOLDER_INFO* folder = GetFoldersTree()->FindFolderRecord(item);
  if (!folder || folder->strFolderPath.IsEmpty()) return;
  CReportGridControl grid(list);
  CDlgItemProgress progress(this, &m_session);
  progress.m_strFolderPath = folder->strFolderPath;
  progress.m_pItemGrid = &grid;
  progress.ShowModal();
  m_pItemView->SetFolderCaption(text);
  list->ForceRefresh();
}

void CMainFrame::OnItemSelected(int row) {
  if (row < 0) {
    ShowDefaultPreview();
    return;
  }
  const CString folder = CDlgItemPriview::PreparePreviewFolder();
  const CString htmlPath = folder + PATH_SEPARATOR + CreateGuidString() + u".html";
  const CFwItemList* list = m_pItemView->GetList();
  std::vector<CString> names;
  SplitAttachmentNames(list->GetCellText(row, ITEM_LIST_ATTACHMENTS), names);
  m_pPreviewView->ShowItemHeader(list->GetCellText(row, ITEM_LIST_SUBJECT), list->GetCellText(row, ITEM_LIST_FROM),
                                 list->GetCellText(row, ITEM_LIST_TO), list->GetCellText(row, ITEM_LIST_DATE), names);
  CString errorText;
  if (folder.IsEmpty()) return;
  m_session.ConvertMsgToHtml(list->GetCellText(row, ITEM_LIST_FILE_NAME), htmlPath, errorText);
  // Shown also when the conversion failed: the page is then empty under the new header.
  m_pPreviewView->ShowPage(htmlPath);
}

void CMainFrame::SetCaptionText(const CString& text) { m_pCaptionBar->SetText(ToWx(text)); }

void CMainFrame::OnHelp() {
  const CString path = GetApplicationFolder() + PATH_SEPARATOR + u"DrevikParvello.html";
  if (access(path.ToUtf8().c_str(), R_OK) != 0) {
    AfxMessageBox(u"Help file not found please reinstall the software.");
    return;
  }
  wxLaunchDefaultBrowser("file://" + ToWx(path));
}

void CMainFrame::OnHomePage() {
  wxLaunchDefaultBrowser(ToWx(GetHomePageAddress()));
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  if (event.CanVeto() && !AskConfirmation(u"Are you sure you want to close the application?")) {
    event.Veto();
    return;
  }
  WriteProfileString(kWorkspace, kPerspective, FromWx(m_dockManager.SavePerspective()));
  Destroy();
}

void SplitAttachmentNames(const CString& text, std::vector<CString>& names) {
  auto add = [&names](CString piece) {
    piece.Trim();
    piece.Trim(u',');
    piece.Trim();
    piece.Trim(u'"');
    if (!piece.IsEmpty()) names.push_back(piece);
  };
  CString rest = text;
  for (int comma = rest.Find(u','); comma > 0; comma = rest.Find(u',')) {
    add(rest.Left(comma));
    rest = rest.Mid(comma + 1);
  }
  add(rest);
}
