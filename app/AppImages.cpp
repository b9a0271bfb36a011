#include "AppImages.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>

#include <cstring>

namespace {

wxBitmap Art(const wxArtID& id, int size) { return wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(size, size)); }

// A bold character in a colour, centred on a transparent square of the given width.
wxBitmap Glyph(const wxString& text, const wxColour& colour, int width, int height) {
  wxImage image(width, height);
  image.InitAlpha();
  memset(image.GetAlpha(), 0, size_t(width * height));
  wxBitmap bitmap(image);
  {
    wxMemoryDC dc(bitmap);
    wxFont font(wxFontInfo(height - 4).Bold());
    dc.SetFont(font);
    dc.SetTextForeground(colour);
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, (width - extent.x) / 2, (height - extent.y) / 2);
  }
  return bitmap;
}

}  // namespace

void FillFolderTreeImages(wxImageList& images) {
  images.Create(16, 16, true, 3);
  images.Add(Art(wxART_HARDDISK, 16));
  images.Add(Art(wxART_FOLDER, 16));
  images.Add(Art(wxART_FOLDER_OPEN, 16));
}

void FillItemHeaderImages(wxImageList& images) {
  images.Create(12, 16, true, 3);
  images.Add(Glyph("@", *wxBLACK, 12, 16));
  images.Add(Glyph("!", *wxBLACK, 12, 16));
  images.Add(Glyph("+", *wxBLACK, 12, 16));
}

void FillItemRowImages(wxImageList& images) {
  images.Create(16, 16, true, 19);
  const wxBitmap blank = Glyph("", *wxBLACK, 16, 16);
  for (int i = 0; i < 19; ++i) images.Add(blank);
  images.Replace(1, Art(wxART_NORMAL_FILE, 16));
  images.Replace(2, Glyph("!", *wxRED, 16, 16));
  images.Replace(3, Glyph("v", *wxBLUE, 16, 16));
  images.Replace(5, Glyph("+", wxColour(90, 90, 90), 16, 16));
  images.Replace(7, Art(wxART_TIP, 16));
  images.Replace(10, Art(wxART_REPORT_VIEW, 16));
  images.Replace(11, Art(wxART_EDIT, 16));
  images.Replace(14, Art(wxART_TICK_MARK, 16));
  images.Replace(17, Art(wxART_HELP_BOOK, 16));
  images.Replace(18, Art(wxART_LIST_VIEW, 16));
}
