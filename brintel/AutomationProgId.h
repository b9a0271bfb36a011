// The ProgID by which the automation library's session object is created.
#pragma once

namespace brintel {
inline constexpr char16_t kAutomationSessionProgId[] = u"Redemption.RDOSession";
}
