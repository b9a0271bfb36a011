// The "Item Preview" pane: either the default page (the program's name and what it does) or the
// selected message: a header with subject, sender, date, recipients and attachment names above
// the message body in the browser control.
#pragma once
#include "PaneColours.h"
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <vector>

#include "BrowserView.h"
#include "CString.h"

// The message page.
class CDlgItemPriview : public wxPanel {
 public:
  explicit CDlgItemPriview(wxWindow* parent);

  // Keeps the header texts and names for the next Navigate and fills the attachment list.
  void SetHeader(const CString& subject, const CString& sender, const CString& recipients, const CString& date,
                 const std::vector<CString>& names);
  // Shows the kept header texts and the HTML file.
  void Navigate(const CString& path);
  void LayoutBrowser();
  void ShowHeaderControls(bool show);

  // The preview folder "KetrimPreview" in the private temporary folder, emptied and created
  // again; "" when it cannot be created.
  static CString PreparePreviewFolder();

  CBrowserView* GetBrowser() const { return m_pBrowser; }
  wxListCtrl* GetAttachmentList() const { return m_pAttachments; }
  wxStaticText* GetHeaderLabel(int controlId) const;
  bool IsHeaderHidden() const { return m_bHeaderHidden; }

 private:
  void LayoutHeader();

  CString m_strSubject, m_strSender, m_strRecipients, m_strDate;
  std::vector<CString> m_names;
  std::vector<wxStaticText*> m_header;  // controls 1002 to 1008, in that order
  wxStaticText* m_pAttachmentCaption = nullptr;
  wxListCtrl* m_pAttachments = nullptr;
  CBrowserView* m_pBrowser = nullptr;
  bool m_bInitialised = false;
  bool m_bHeaderHidden = true;
};

// The default page.
class CDlgDefultPriview : public wxPanel {
 public:
  explicit CDlgDefultPriview(wxWindow* parent);
};

class CFwPreviewView : public wxPanel {
 public:
  explicit CFwPreviewView(wxWindow* parent);

  void ShowItemHeader(const CString& subject, const CString& sender, const CString& recipients, const CString& date,
                      const std::vector<CString>& names);
  // An empty path shows the default page; otherwise the message page with the file.
  void ShowPage(const CString& path);
  // The default page, as the frame shows it before asking for an empty page.
  void ShowDefaultPage();
  bool IsDefaultShown() const { return m_bShowDefault; }
  CDlgItemPriview* GetItemPage() const { return m_pItemPage; }
  // Colours both pages for a theme; the welcome page stays white and the header captions blue in
  // light themes.
  void ApplyColours(const ST_PANE_COLOURS& colours);

 private:
  void ShowChosenPage();

  CDlgItemPriview* m_pItemPage = nullptr;
  CDlgDefultPriview* m_pDefaultPage = nullptr;
  bool m_bShowDefault = true;
};
