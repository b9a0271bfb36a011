// The column sets of the tables the format defines (as Outlook lays out new tables), with
// their text columns in the form's string type.
#pragma once
#include <vector>

#include "PropTypes.h"

namespace mapi::pst {

std::vector<PropTag> HierarchyColumns(bool unicode);
std::vector<PropTag> ContentsColumns(bool unicode);
std::vector<PropTag> RecipientColumns(bool unicode);
std::vector<PropTag> AttachmentColumns(bool unicode);

}  // namespace mapi::pst
