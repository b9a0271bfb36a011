// What an import of a .msg file into a mailbox folder appends, as the import leaves the message:
// its stamp header, then the EML writer's form of the message without its store identifiers,
// marked read and sent and stamped; and the internal date it is appended with.
#pragma once
#include <cstdint>
#include <string>

namespace imaptest {

// The bytes appended for the file with this stamp, MIME boundaries numbered (WithoutBoundaries).
std::string ImportedForm(const std::string& msgPath, const std::u16string& stamp);

// The message's delivery time, else its submit time, in seconds since 1970.
int64_t ImportedDate(const std::string& msgPath);

// MIME boundaries are random: each distinct one becomes "BOUNDARY<n>".
std::string WithoutBoundaries(std::string text);

}  // namespace imaptest
