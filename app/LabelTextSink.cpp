#include "LabelTextSink.h"

#include "GuiThread.h"
#include "WxText.h"

void CLabelTextSink::SetWindowText(const CString& text) {
  RunOnGuiThread([&] {
    if (m_label) m_label->SetLabel(ToWx(text));
  });
}
