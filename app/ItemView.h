// The client area of the main window: the item list of the selected folder, one row per message
// file, with the caption shown in the main window's caption bar.
#pragma once
#include <wx/imaglist.h>
#include <wx/panel.h>

#include "CString.h"
#include "ReportGrid.h"

// Columns of the item list.
enum : int {
  ITEM_LIST_IMPORTANCE = 0,
  ITEM_LIST_ICON = 1,
  ITEM_LIST_ATTACHMENT = 2,
  ITEM_LIST_FROM = 3,
  ITEM_LIST_SUBJECT = 4,
  ITEM_LIST_DATE = 5,
  ITEM_LIST_TO = 6,
  ITEM_LIST_ATTACHMENTS = 9,
  ITEM_LIST_FILE_NAME = 10,
  ITEM_LIST_COLUMNS = 11,
};

// The grid; reports the first selected row to the main window when a mouse button or key is
// released and the row has changed (a release leaving no row selected is always reported).
class CFwItemList : public CReportGrid {
 public:
  explicit CFwItemList(wxWindow* parent);
  int GetFirstSelectedRowIndex() const { return GetFirstSelectedRow(); }
  // Forgets the row last reported (the rows were replaced).
  void ForgetReportedRow() { m_lastReportedRow = -1; }
  // The cell's text; "" for a cell outside the grid.
  CString GetCellText(int row, int column) const;

 protected:
  // The date column sorts by time: its text is month first.
  wxString GetSortKey(int row, int column) const override;
  // A row index reported before the sort names another message now.
  void OnRowsReordered() override { m_lastReportedRow = -1; }

 private:
  void ReportSelection(bool alwaysWhenNone);
  int m_lastReportedRow = -1;
};

class CFwItemView : public wxPanel {
 public:
  explicit CFwItemView(wxWindow* parent);

  // Sets the caption to the folder text + " (Item Count = " + number of rows + ")".
  void SetFolderCaption(const CString& folderText);
  // Shows the caption in the main window's caption bar; an empty text shows the kept one.
  void SetCaption(const CString& text);
  const CString& GetCaption() const { return m_strCaption; }
  CFwItemList* GetList() const { return m_pList; }

 private:
  CString m_strCaption = u"Item List";
  wxImageList m_headerImages;
  wxImageList m_rowImages;
  CFwItemList* m_pList = nullptr;
};
