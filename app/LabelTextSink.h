// A label as a walk's text sink: the text is set on the GUI thread while the walk waits; a label
// whose window has gone is left alone.
#pragma once
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "TextSink.h"

class CLabelTextSink : public ITextSink {
 public:
  explicit CLabelTextSink(wxStaticText* label) : m_label(label) {}
  void SetWindowText(const CString& text) override;

 private:
  wxWeakRef<wxStaticText> m_label;
};
