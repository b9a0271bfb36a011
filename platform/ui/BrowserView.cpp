#include "BrowserView.h"

#include <webkit2/webkit2.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <fstream>
#include <sstream>

#include "WxText.h"

namespace {

// Placed before the page: the HTML parser moves it into the page's head, where WebKit enforces it.
const char kContentPolicy[] =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src file: data:; style-src 'unsafe-inline' file: data:; font-src file: data:\">";

bool IsOutsideLink(const wxString& url) {
  const wxString lower = url.Lower();
  return lower.StartsWith("http://") || lower.StartsWith("https://") || lower.StartsWith("mailto:");
}

CBrowserView::OutsideOpener& OutsideOpenerSlot() {
  static CBrowserView::OutsideOpener opener;  // GUI thread only
  return opener;
}

}  // namespace

wxString DecodeHtmlFile(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return wxString::FromUTF8(bytes.substr(3));
  size_t start = 0;
  bool utf16 = bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0;
  if (utf16) start = 2;
  else utf16 = bytes.size() >= 2 && bytes.find('\0') != std::string::npos;
  if (!utf16) return wxString::FromUTF8(bytes);
  std::u16string units((bytes.size() - start) / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t(uint8_t(bytes[start + 2 * i]) | (uint8_t(bytes[start + 2 * i + 1]) << 8));
  return ToWx(CString(std::move(units)));
}

CBrowserView::CBrowserView(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  m_ownLoadPending = true;
  m_view = wxWebView::New(this, wxID_ANY, "about:blank");
  m_view->EnableContextMenu(false);
  m_view->EnableHistory(false);
  auto* native = WEBKIT_WEB_VIEW(m_view->GetNativeBackend());
  webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(native), FALSE);
  g_signal_connect(native, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  m_view->Bind(wxEVT_WEBVIEW_NEWWINDOW, &CBrowserView::OnNewWindow, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_view, 1, wxEXPAND);
  SetSizer(sizer);
}

CBrowserView::~CBrowserView() {
  g_signal_handlers_disconnect_by_data(m_view->GetNativeBackend(), this);
}

bool CBrowserView::ShowFile(const CString& path) {
  std::ifstream file(path.ToUtf8(), std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  const wxString folder = wxFileName(ToWx(path)).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
  LoadOwnPage(DecodeHtmlFile(bytes.str()), wxFileName::DirName(folder).GetFullPath().Prepend("file://"));
  m_shownFile = path;
  return true;
}

void CBrowserView::ShowBlank() {
  LoadOwnPage(wxString(), "about:blank");
  m_shownFile.Empty();
}

void CBrowserView::LoadOwnPage(const wxString& html, const wxString& baseUrl) {
  m_ownLoadPending = true;
  m_view->SetPage(wxString::FromUTF8(kContentPolicy) + html, baseUrl);
}

CBrowserView::Navigation CBrowserView::Decide(bool ownLoadPending, bool linkClickedByUser, const wxString& url) {
  if (ownLoadPending && !linkClickedByUser) return Navigation::Load;
  if (linkClickedByUser && IsOutsideLink(url)) return Navigation::OpenOutside;
  return Navigation::Refuse;
}

int CBrowserView::OnDecidePolicy(void*, void* decision, int type, void* data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<CBrowserView*>(data);
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const wxString url = wxString::FromUTF8(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                       webkit_navigation_action_is_user_gesture(action);
  const Navigation choice = Decide(self->m_ownLoadPending, clicked, url);
  if (choice == Navigation::Load) {
    self->m_ownLoadPending = false;
    return FALSE;  // WebKit's default: go ahead
  }
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  if (choice == Navigation::OpenOutside) OpenOutside(url);
  return TRUE;
}

void CBrowserView::OnNewWindow(wxWebViewEvent& event) {
  // The web view does not say what asked for the window; with page scripts off only the user can:
  // a click on a link (or a form's button) that names a new window.
  if (Decide(false, true, event.GetURL()) == Navigation::OpenOutside) OpenOutside(event.GetURL());
}

CBrowserView::OutsideOpener CBrowserView::SetOutsideOpener(OutsideOpener opener) {
  OutsideOpener previous = std::move(OutsideOpenerSlot());
  OutsideOpenerSlot() = std::move(opener);
  return previous;
}

void CBrowserView::OpenOutside(const wxString& url) {
  if (OutsideOpenerSlot()) OutsideOpenerSlot()(url);
  else wxLaunchDefaultBrowser(url);
}
