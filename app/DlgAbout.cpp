#include "DlgAbout.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "ComErrorTexts.h"
#include "MakerAddresses.h"
#include "WxText.h"

CDlgAbout::CDlgAbout(wxWindow* parent) : wxDialog(parent, 160, "About", wxDefaultPosition, wxSize(480, 300)) {
  SetTitle("About ");
  const CString web = GetHomePageAddress();
  const CString support = GetSupportEmailAddress();
  const CString sales = GetSalesEmailAddress();

  new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_HARDDISK, wxART_OTHER, wxSize(64, 64)),
                     wxPoint(40, 24));
  new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_OTHER, wxSize(48, 48)),
                     wxPoint(48, 170));
  auto* product = new wxStaticText(this, 2095, "Drevik Parvello", wxPoint(170, 20));
  auto* version = new wxStaticText(this, 2096, "Version: 21.6", wxPoint(170, 48));
  auto* notice = new wxStaticText(this, 2097, wxString::FromUTF8("Copyright \xC2\xA9 Drevik Vantrel. All rights reserved."),
                                  wxPoint(170, 72));
  for (wxStaticText* label : {product, version, notice}) label->SetFont(GetFont());
  product->SetFont(GetFont().Bold().Larger());
  new wxHyperlinkCtrl(this, 2092, ToWx(web), ToWx(web), wxPoint(170, 100));
  new wxHyperlinkCtrl(this, 2093, ToWx(support), "mailto:" + ToWx(support), wxPoint(170, 120));
  new wxHyperlinkCtrl(this, 2094, ToWx(sales), "mailto:" + ToWx(sales), wxPoint(170, 200));
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  SetClientSize(480, 300);
  ok->Move(GetClientSize().x - ok->GetSize().x - 12, GetClientSize().y - ok->GetSize().y - 10);
  Bind(wxEVT_PAINT, &CDlgAbout::OnPaint, this);
}

void CDlgAbout::DrawSeparators(wxDC& dc, const wxSize& client) {
  const auto [first, second] = SeparatorRows(client.y);
  dc.DrawLine(170, first, client.x, first);
  dc.DrawLine(170, second, client.x, second);
}

void CDlgAbout::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  DrawSeparators(dc, GetClientSize());
}
