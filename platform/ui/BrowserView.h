// The browser control of the preview over wxWebView (WebKitGTK), locked down for mail content:
// page scripts and on* handlers do not run, nothing is loaded from the network (a content policy
// allows only local files and data: addresses), the page never navigates by itself, a link opens
// in the desktop's browser only when the user clicks it, and there is no context menu.
#pragma once
#include <wx/panel.h>

#include <functional>

#include "CString.h"

class wxWebView;

class CBrowserView : public wxPanel {
 public:
  CBrowserView(wxWindow* parent, wxWindowID id);
  ~CBrowserView() override;

  // Reads and shows an HTML file. The text is decoded here (UTF-16LE, the form the program writes,
  // or UTF-8, told apart by byte-order mark and zero bytes), because WebKit cannot guess UTF-16
  // without a mark; relative links resolve against the file's folder. False when unreadable.
  bool ShowFile(const CString& path);
  void ShowBlank();
  // The file shown last; "" for the blank page.
  const CString& GetShownFile() const { return m_shownFile; }
  wxWebView* GetWebView() const { return m_view; }

  // What decides a navigation: the program's own loads pass, a user's click on a link opens it
  // outside, everything else is refused.
  enum class Navigation { Load, OpenOutside, Refuse };
  static Navigation Decide(bool ownLoadPending, bool linkClickedByUser, const wxString& url);

  // What opens a link outside: the desktop's browser (or mail program); tests put an observer in.
  using OutsideOpener = std::function<void(const wxString& url)>;
  static OutsideOpener SetOutsideOpener(OutsideOpener opener);

 private:
  void LoadOwnPage(const wxString& html, const wxString& baseUrl);
  static int OnDecidePolicy(void* view, void* decision, int type, void* self);
  // A link that asks for a window of its own (target="_blank"): the web view turns it into this
  // event instead of a navigation.
  void OnNewWindow(class wxWebViewEvent& event);
  static void OpenOutside(const wxString& url);

  wxWebView* m_view = nullptr;
  bool m_ownLoadPending = false;
  CString m_shownFile;
};

// The text of an HTML file as written by the program (UTF-16LE, with or without byte-order mark)
// or as UTF-8.
wxString DecodeHtmlFile(const std::string& bytes);
