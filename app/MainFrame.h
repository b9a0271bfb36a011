// The main window: ribbon, caption bar, item list, the "MSG Folders" and "Item Preview" panes and
// the status bar. Owns the scratch PST session through which messages are read and converted,
// finishes start-up when WM_FW_FINISHED arrives, and carries out the ribbon's commands.
#pragma once
#include <wx/aui/aui.h>
#include <wx/frame.h>

#include <vector>

#include "CString.h"
#include "PSTSession.h"
#include "VisualThemes.h"
#include "WinTypes.h"

class wxRibbonBar;
class CCaptionBar;
class CFwFolderView;
class CFwFoldersTree;
class CFwItemView;
class CFwPreviewView;
class wxTreeItemId;

class CMainFrame : public wxFrame {
 public:
  CMainFrame();
  ~CMainFrame() override;

  void ApplyThemeToFrame(int theme);
  void OnStartup();
  void OnFolderSelected(const wxTreeItemId& item, const CString& text);
  void OnItemSelected(int row);  // -1: no row selected
  void SetCaptionText(const CString& text);
  void ExportFolders(int exportType);

  // Carries out a ribbon or menu command.
  void OnCommand(int command);
  // Whether the command is enabled now.
  bool IsCommandEnabled(int command) const;

  // The frame's window in the thread layer, which receives its window messages.
  HWND GetSafeHwnd() const { return m_hWnd; }
  CPSTSession& GetSession() { return m_session; }
  CFwFoldersTree* GetFoldersTree() const;
  CFwItemView* GetItemView() const { return m_pItemView; }
  CFwPreviewView* GetPreviewView() const { return m_pPreviewView; }
  CCaptionBar* GetCaptionBar() const { return m_pCaptionBar; }
  wxAuiManager& GetDockManager() { return m_dockManager; }
  bool IsStartupDone() const { return m_bStartupDone; }

 private:
  void CreateRibbon(wxWindow* parent);
  wxWindow* CreateTabRowButtons(wxWindow* parent);
  void CreatePanes(wxWindow* dockHost);
  void ShowThemeMenu(wxWindow* button);
  void ShowDefaultPreview();
  void OnClose(wxCloseEvent& event);
  void OnAdd();
  void OnHelp();
  void OnHomePage();

  HWND m_hWnd = NULL_HWND;
  CPSTSession m_session;
  wxAuiManager m_dockManager;
  wxRibbonBar* m_pRibbon = nullptr;
  CCaptionBar* m_pCaptionBar = nullptr;
  CFwFolderView* m_pFolderView = nullptr;
  CFwItemView* m_pItemView = nullptr;
  CFwPreviewView* m_pPreviewView = nullptr;
  bool m_bStartupDone = false;
};

// What start-up shows when no private temporary folder can be made (error: the failing call's).
CString TempFolderFailureText(DWORD error);

// Cuts the Attachments column text into the attachment names.
void SplitAttachmentNames(const CString& text, std::vector<CString>& names);
