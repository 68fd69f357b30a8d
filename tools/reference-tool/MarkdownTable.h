#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Orvek::Reference {

/// A Markdown table built row by row; cells are escaped for the table ("|" and line breaks).
class MarkdownTable {
public:
    explicit MarkdownTable(std::initializer_list<std::string_view> headings);

    void Row(std::initializer_list<std::string_view> cells);
    /// The table's text, ending in a blank line; empty when it has no row.
    std::string Text() const;

private:
    std::size_t m_Columns;
    std::string m_Text;
    bool m_HasRows = false;
};

/// The link target of a heading of plain words: lower case, spaces as "-".
std::string Anchor(std::string_view heading);

/// text as inline code: `text`, with a wider fence when it holds a backtick.
std::string Code(std::string_view text);

} // namespace Orvek::Reference
