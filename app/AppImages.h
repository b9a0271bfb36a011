// The program's small images, built from the desktop theme's icons and a few drawn glyphs, with
// the indexes the panes use.
#pragma once
#include <wx/imaglist.h>

// Folder tree: 0 the root, 1 an intermediate level, 2 an added folder.
void FillFolderTreeImages(wxImageList& images);
// Item list header: 0 item type, 1 importance, 2 attachment (12 pixels wide).
void FillItemHeaderImages(wxImageList& images);
// Item list rows (19 images): 2 high importance, 3 low importance, 5 attachment, and the item
// types 1 note, 7 appointment, 10 activity, 11 sticky note, 14 task, 17 contact, 18 list.
void FillItemRowImages(wxImageList& images);
