// Header values with parameters, such as Content-Disposition: attachment; filename="...".
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mapi::eml {

using MimeParameter = std::pair<std::string, std::string>;  // name, UTF-8 value

// The raw value (as FoldHeaderValue returns it) of header `headerName`: `token` followed by the
// parameters, folded within 78 columns. Values that are not plain ASCII are written in the
// RFC 2231 form (name*=UTF-8''...), in numbered sections when long; a section never splits a
// character, which readers that decode section by section would garble.
std::string HeaderWithParameters(std::string_view headerName, std::string_view token,
                                 const std::vector<MimeParameter>& parameters);

}  // namespace mapi::eml
