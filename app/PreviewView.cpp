/*
 * Fills a pane with one of two stacked pages, chosen by m_bShowDefault. A message is shown in two
 * steps: ShowItemHeader hands its texts to SetHeader, which keeps them and fills the attachment
 * list, then ShowPage with a file path reveals the message page and calls Navigate, which writes
 * the kept texts into the labels and loads the file. ShowItemHeader must come first, or the labels
 * repeat the texts of the message before. m_bHeaderHidden ties the header methods to
 * LayoutBrowser, which starts the browser lower while the header is shown.
 */
#include "PreviewView.h"

#include <wx/artprov.h>
#include <wx/dirctrl.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/statbmp.h>

#include "AppMessages.h"
#include "FileHelpers.h"
#include "FileSystem.h"
#include "WxText.h"

namespace {

constexpr int kMargin = 7;
constexpr int kTopMargin = 14;
// Must match the rows in LayoutHeader: the attachment list ends at 60 + 22 = 82, which is
// kTopMargin + kHeaderHeight, so the browser begins right below it.
constexpr int kHeaderHeight = 68;
const wxColour kCaptionBlue(0, 0, 255);
const wxColour kDarkCaptionBlue(170, 200, 255);  // the captions' blue on a dark pane
// ApplyColours uses the result of GetHeaderLabel for these ids without a null test, so each id
// listed here has to be one that GetHeaderLabel knows.
constexpr int kCaptionIds[] = {1003, 1005, 1007, 1009};

wxStaticText* Label(wxWindow* parent, int id, const char* text, bool blue) {
  // Without auto-resize a label keeps the width LayoutHeader gave it when its text changes, and a
  // text too long for that width ends in an ellipsis instead of running into its neighbour.
  auto* label = new wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  if (blue) label->SetForegroundColour(kCaptionBlue);
  return label;
}

// The desktop's icon for the file's kind; a name without an extension gets the plain file icon
// (the icon table cannot look up an empty extension).
int SmallIconOf(const CString& name) {
  const wxString extension = wxFileName(ToWx(name)).GetExt().Lower();
  return extension.empty() ? int(wxFileIconsTable::file) : wxTheFileIconsTable->GetIconID(extension);
}

}  // namespace

CDlgItemPriview::CDlgItemPriview(wxWindow* parent) : wxPanel(parent, 141) {
  // The position in this list is the control id minus 1002. GetHeaderLabel and LayoutHeader both
  // index by it, so a label added or moved here changes what they reach.
  m_header = {Label(this, 1002, "Static", false), Label(this, 1003, "Date", true),
              Label(this, 1004, "Static", false), Label(this, 1005, "Sent:", true),
              Label(this, 1006, "Static", false), Label(this, 1007, "To:", true),
              Label(this, 1008, "Static", false)};
  m_header[0]->SetFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS).FaceName("Arial").Bold());
  m_pAttachmentCaption = Label(this, 1009, "Attachment", true);
  m_pAttachments = new wxListCtrl(this, 1010, wxDefaultPosition, wxDefaultSize, wxLC_LIST | wxBORDER_NONE);
  m_pAttachments->SetImageList(wxTheFileIconsTable->GetSmallImageList(), wxIMAGE_LIST_SMALL);
  m_pBrowser = new CBrowserView(this, 1011);
  ShowHeaderControls(false);
  // LayoutBrowser uses the labels, the list and the browser, so size events are ignored until the
  // constructor has made them all and sets m_bInitialised as its last step.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    if (m_bInitialised) LayoutBrowser();
  });
  m_bInitialised = true;
}

// Maps a control id to its label: 1006 gives index 4, the sender. The attachment caption lives
// outside m_header and is answered first; an id outside the range, such as 1001 (index -1), gives
// null.
wxStaticText* CDlgItemPriview::GetHeaderLabel(int controlId) const {
  if (controlId == 1009) return m_pAttachmentCaption;
  const int index = controlId - 1002;
  return index >= 0 && index < int(m_header.size()) ? m_header[size_t(index)] : nullptr;
}

// The attachment list changes at once, while the four header texts wait in members until Navigate.
// Clearing m_bHeaderHidden at the end makes the LayoutBrowser call in Navigate leave room for the
// header.
void CDlgItemPriview::SetHeader(const CString& subject, const CString& sender, const CString& recipients,
                                const CString& date, const std::vector<CString>& names) {
  m_pAttachments->DeleteAllItems();
  m_strSubject = subject;
  m_strSender = sender;
  m_strRecipients = recipients;
  m_strDate = date;
  m_names = names;
  for (size_t i = 0; i < m_names.size(); ++i)
    m_pAttachments->InsertItem(long(i), ToWx(m_names[i]), SmallIconOf(m_names[i]));
  for (wxStaticText* label : m_header) label->Show();
  const bool withNames = !m_names.empty();
  if (!withNames) m_pAttachments->DeleteAllItems();
  m_pAttachmentCaption->Show(withNames);
  m_pAttachments->Show(withNames);
  m_bHeaderHidden = false;
}

void CDlgItemPriview::Navigate(const CString& path) {
  // Layout comes first because SetHeader or ShowHeaderControls may have changed m_bHeaderHidden
  // without moving the browser.
  LayoutBrowser();
  // SetLabelText shows an ampersand in a subject or name as it is; SetLabel would take it for a
  // mnemonic mark.
  GetHeaderLabel(1002)->SetLabelText(ToWx(m_strSubject));
  GetHeaderLabel(1006)->SetLabelText(ToWx(m_strSender));
  GetHeaderLabel(1004)->SetLabelText(ToWx(m_strDate));
  GetHeaderLabel(1008)->SetLabelText(ToWx(m_strRecipients));
  // A message without a page (no body, or a conversion that failed) shows an empty page, never
  // the body of the message shown before.
  if (m_pBrowser && !m_pBrowser->ShowFile(path)) m_pBrowser->ShowBlank();
}

// Places captions and values in fixed rows, the second row split in halves. With a client width of
// 414, width is 400 and half 200: the sender gets 130 from x 77, and the date gets 130 from x 277,
// ending at 407, the right margin.
void CDlgItemPriview::LayoutHeader() {
  const int width = GetClientSize().x - 2 * kMargin;
  const int half = width / 2;
  const int captionWidth = 70;
  m_header[0]->SetSize(kMargin, 2, width, 22);                                           // subject
  m_header[3]->SetSize(kMargin, 26, captionWidth, 18);                                   // "Sent:"
  m_header[4]->SetSize(kMargin + captionWidth, 26, half - captionWidth, 18);             // sender
  m_header[1]->SetSize(kMargin + half, 26, captionWidth, 18);                            // "Date"
  m_header[2]->SetSize(kMargin + half + captionWidth, 26, width - half - captionWidth, 18);  // date
  m_header[5]->SetSize(kMargin, 44, captionWidth, 18);                                   // "To:"
  m_header[6]->SetSize(kMargin + captionWidth, 44, width - captionWidth, 18);            // recipients
  m_pAttachmentCaption->SetSize(kMargin, 62, captionWidth, 18);
  m_pAttachments->SetSize(kMargin + captionWidth, 60, width - captionWidth, 22);
}

void CDlgItemPriview::LayoutBrowser() {
  LayoutHeader();
  const wxSize client = GetClientSize();
  // The browser starts at 14 when the header is hidden and at 82 when it is shown. A pane smaller
  // than the margins would give negative sizes, which are held at 0.
  const int top = kTopMargin + (m_bHeaderHidden ? 0 : kHeaderHeight);
  m_pBrowser->SetSize(kMargin, top, std::max(0, client.x - 2 * kMargin), std::max(0, client.y - top - kMargin));
}

// Shows or hides the header without moving the browser; the new m_bHeaderHidden takes effect at
// the next LayoutBrowser. The attachment caption and list appear only when there are names to
// show.
void CDlgItemPriview::ShowHeaderControls(bool show) {
  for (wxStaticText* label : m_header) label->Show(show);
  const bool withNames = show && !m_names.empty();
  if (!withNames) m_pAttachments->DeleteAllItems();
  m_pAttachmentCaption->Show(withNames);
  m_pAttachments->Show(withNames);
  m_bHeaderHidden = !show;
}

CString CDlgItemPriview::PreparePreviewFolder() {
  const CString temp = GetTempFolderPath();
  // With an empty temporary path the folder name would start at the file system's root, and the
  // deletion below would act there.
  if (temp.IsEmpty()) return CString();
  const CString folder = temp + PATH_SEPARATOR + u"KetrimPreview";
  DeleteFolderTree(folder);
  return EnsureFolderPath(folder);
}

CDlgDefultPriview::CDlgDefultPriview(wxWindow* parent) : wxPanel(parent, 180) {
  SetBackgroundColour(*wxWHITE);
  auto* icon = new wxStaticBitmap(this, 128, wxArtProvider::GetBitmap(wxART_HARDDISK, wxART_OTHER, wxSize(48, 48)));
  auto* product = new wxStaticText(this, 2095, wxString::FromUTF8("Drevik Parvello"));
  product->SetFont(wxFontInfo(19).Family(wxFONTFAMILY_SWISS).FaceName("Tahoma").Bold().Italic());
  auto* publisher = new wxStaticText(this, 1096, "Drevik Vantrel Software");
  publisher->SetFont(wxFontInfo(26).Family(wxFONTFAMILY_SWISS).FaceName("Tahoma").Bold());
  const wxString descriptionText =
      "Export MSG items into PST file, Exchange Server mailbox, Office365 mailbox, or more email services which can "
      "be configured on Microsoft Outlook. You can save MSG items into EML also";
  auto* description = new wxStaticText(this, 1097, descriptionText);
  description->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(publisher, 0, wxBOTTOM, 4);
  texts->Add(product, 0, wxBOTTOM, 8);
  texts->Add(description, 0, wxEXPAND);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(icon, 0, wxALL, 16);
  row->Add(texts, 1, wxALL | wxEXPAND, 16);
  SetSizer(row);
  // The description is wrapped to the width beside the icon once the pane has a size that leaves
  // room for it, and again on every resize (from its own text, so that it can also widen).
  constexpr int kMargins = 4 * 16;
  Bind(wxEVT_SIZE, [this, icon, description, descriptionText, kMargins](wxSizeEvent&) {
    // What is left beside the icon and the 16 pixels on both sides of icon and texts: a pane 700
    // wide with an icon 48 wide gives 700 - 48 - 64 = 588.
    const int width = GetClientSize().x - icon->GetSize().x - kMargins;
    if (width < description->GetCharWidth() * 10) return;  // still tiny: nothing is laid out yet
    description->SetLabel(descriptionText);
    description->Wrap(width);
    // The size event is not skipped, so the sizer is not run by default handling; this call places
    // the children, after wrapping has settled the description's height.
    Layout();
  });
}

// Both pages fill the whole pane and are resized together, the hidden one included, so switching
// between them needs no layout of its own.
CFwPreviewView::CFwPreviewView(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  m_pItemPage = new CDlgItemPriview(this);
  m_pDefaultPage = new CDlgDefultPriview(this);
  ShowChosenPage();
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    m_pItemPage->SetSize(0, 0, size.x, size.y);
    m_pDefaultPage->SetSize(0, 0, size.x, size.y);
    ShowChosenPage();
  });
}

void CFwPreviewView::ShowItemHeader(const CString& subject, const CString& sender, const CString& recipients,
                                    const CString& date, const std::vector<CString>& names) {
  m_pItemPage->SetHeader(subject, sender, recipients, date, names);
}

// The flag is set and the page made visible before Navigate runs. An empty path leaves the message
// page's contents untouched behind the default page.
void CFwPreviewView::ShowPage(const CString& path) {
  m_bShowDefault = path.IsEmpty();
  ShowChosenPage();
  if (!m_bShowDefault) m_pItemPage->Navigate(path);
}

void CFwPreviewView::ShowDefaultPage() {
  m_bShowDefault = true;
  ShowChosenPage();
}

void CFwPreviewView::ApplyColours(const ST_PANE_COLOURS& colours) {
  ApplyPaneColours(this, colours);
  // A valid background colour is what marks a dark theme here. The adjustments for light themes
  // and captions follow the general colouring so that they have the last word.
  const bool dark = colours.background.IsOk();
  if (!dark) m_pDefaultPage->SetBackgroundColour(*wxWHITE);
  for (int id : kCaptionIds) m_pItemPage->GetHeaderLabel(id)->SetForegroundColour(dark ? kDarkCaptionBlue : kCaptionBlue);
  Refresh();
}

// Both calls take their value from the same flag, one of them negated, so exactly one page is
// visible afterwards.
void CFwPreviewView::ShowChosenPage() {
  m_pDefaultPage->Show(m_bShowDefault);
  m_pItemPage->Show(!m_bShowDefault);
}
