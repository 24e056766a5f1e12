// The MIME type of a page file: from its content's signature, else from its extension.
#pragma once

#include <string>
#include <string_view>

namespace velmo::detail {

// The type the content's leading bytes show, or empty when they show none (text included).
std::string_view sniff_content_type(std::string_view content);

// The type chosen for a served file: ".svg" keys are SVG whatever they hold; then the content's
// signature; then the extension, with "text/html" for any other or none.
std::string content_type_for(std::string_view key, std::string_view content);

}  // namespace velmo::detail
